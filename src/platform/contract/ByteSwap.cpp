// The same code on Linux and on DOS: no C library call, so that the DOS
// image needs nothing more for it.
#include "ByteSwap.h"

namespace platform {

void swapBytePairs(uint8_t* block, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const uint8_t first = block[i];
        block[i] = block[i + 1];
        block[i + 1] = first;
    }
}

}  // namespace platform
