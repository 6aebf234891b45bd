// Division of 64-bit figures by shifts and subtraction: the compiler's own
// 64-bit division calls a helper that the DOS image does not link.
#pragma once

#include <cstdint>

namespace check {

// n / d, for d != 0 (0 for d == 0), rounded down. Out of line (Divide.cpp),
// and kept there: one copy of the loop serves every caller.
[[gnu::noinline]] uint64_t divide(uint64_t n, uint64_t d);

// n / d rounded to the nearest, halves up (d < 2^63).
inline uint64_t divideRounded(uint64_t n, uint64_t d) { return divide(2 * n + d, 2 * d); }

}  // namespace check
