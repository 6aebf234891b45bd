// The byte-order swap of 16-bit sample data. One implementation,
// ByteSwap.cpp beside this header, is compiled into both platforms' builds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Exchanges the two bytes of each of the count / 2 pairs from the start of
// block, in place; an odd last byte is left alone.
void swapBytePairs(uint8_t* block, std::size_t count);

}  // namespace platform
