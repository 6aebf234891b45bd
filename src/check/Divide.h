// Division of 64-bit figures by shifts and subtraction: the compiler's own
// 64-bit division calls a helper that the DOS image does not link.
#pragma once

#include <cstdint>

namespace check {

// n / d, for d != 0 (0 for d == 0), rounded down.
constexpr uint64_t divide(uint64_t n, uint64_t d) {
    if (d == 0) return 0;
    uint64_t quotient = 0, remainder = 0;
    for (int bit = 63; bit >= 0; bit--) {
        remainder = (remainder << 1) | ((n >> bit) & 1);
        if (remainder >= d) {
            remainder -= d;
            quotient |= uint64_t{1} << bit;
        }
    }
    return quotient;
}

// n / d rounded to the nearest, halves up (d < 2^63).
constexpr uint64_t divideRounded(uint64_t n, uint64_t d) { return divide(2 * n + d, 2 * d); }

}  // namespace check
