/*
 * Reverses each byte pair in place.
 */
#include "SwapBytePairs.h"

#include <utility>

namespace platform {

void swapBytePairs(uint8_t* block, std::size_t count) {
    // With count 3, byte 2 stays put.
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(block[i], block[i + 1]);
}

}  // namespace platform
