/*
 * Binary long division, one quotient bit a pass from bit 63 down: 7 / 2 gives 3 and leaves
 * remainder 1.
 */
#include "Divide.h"

namespace check {

uint64_t divide(uint64_t n, uint64_t d) {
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

}  // namespace check
