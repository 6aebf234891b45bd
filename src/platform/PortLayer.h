// The platform of the running program, for the few that need more than the
// port functions and the console: benchmarks and tests that reach the
// emulated card behind the port functions.
#pragma once

#include "Runtime.h"

namespace platform {

// The platform's one exit status, beside the diagnostic's own 1 to 7: a
// SONDREL_CARD setting that cannot be had (at the start, before main), or
// output, a capture or a trace that could not be written (at the end, after
// main). Each failure is one line on standard error.
inline constexpr int kPlatformFailureStatus = 8;

// The run's platform, from the start-up object's start before main to its
// end after main.
Runtime& running();

}  // namespace platform
