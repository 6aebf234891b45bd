// The rate check's figures from what it measured, in integers only (the DOS
// machine may have no floating-point unit): apart so that a test can hold
// them against the same formula in floating point.
#pragma once

#include <cstdint>

namespace check {

struct RateFigures {
    int32_t hz;          // the measured rate, rounded to the nearest Hz
    int32_t expectedHz;  // 617400 / voices, rounded to the nearest Hz
    bool within;         // the measured rate within 0.5 % of 617400 / voices (unrounded, both)
};

// advance: how much further the voice (four samples a frame) went over the
// longer interval than over the shorter, in 1/16 samples; microseconds: how
// much longer that interval lasted.
RateFigures rateFigures(uint32_t advance, uint32_t microseconds, unsigned voices);

}  // namespace check
