// The PC's clocks as GUSCHECK.COM reads them: the timer chip's channel 0,
// which the BIOS leaves counting 1193182 Hz down from a reload of 65536 for
// its 18.2 Hz tick, and the BIOS's count of those ticks.
//
// The waits of the check are measured on the timer: the BIOS's own wait
// (int 15h AH=86h) is only as exact as the BIOS makes it, and some have none.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr uint32_t kTimerHz = 1193182;

// Waits at least milliseconds by the timer (to within one of its ticks, the
// closest it can tell) and returns the length it measured, in microseconds;
// a length within one tick of milliseconds * 1000 is returned as exactly
// that. At most an hour. The BIOS waits in pieces of at most 20 ms, read
// against the timer before and after each; a piece that ends short (a BIOS
// that waits in steps of its own clock) is followed by waits of what
// remains, and where the BIOS has no wait the timer is polled instead.
uint32_t timedWait(uint32_t milliseconds);

// Milliseconds from the BIOS's tick count, in steps of 55 ms; only forward,
// through midnight too.
uint32_t biosMilliseconds();

}  // namespace dos
