// The platform's one exit status, beside the diagnostic's own 1 to 7: a
// SONDREL_CARD setting that cannot be had (at the start, before main), or
// output, a capture or a trace that could not be written (at the end, after
// main); on DOS, a processor or a memory too small to start, or output that
// could not be written. Each failure is one line on standard error.
//
// Pulls in nothing, so that any part of either platform can name it.
#pragma once

namespace platform {

inline constexpr int kPlatformFailureStatus = 8;

}  // namespace platform
