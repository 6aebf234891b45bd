// Test support: measuring what the card played.
#pragma once

#include <cstddef>
#include <vector>

#include "SoundFile.h"

namespace audio_test {

// Left plus right, halved.
std::vector<double> mono(const Sound& sound);

// The frames from the first to the last whose magnitude exceeds the
// threshold; empty (begin == end) when none does.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};
Span soundingSpan(const std::vector<double>& signal, double threshold);

// The frequency of a steady tone within the span, in cycles per frame, from
// its rising zero crossings (placed between frames by linear interpolation);
// 0 when fewer than two crossings are found.
double cyclesPerFrame(const std::vector<double>& signal, Span span);

// The same, for a tone that may be broken by gaps or jumps of phase (a live
// output that ran dry for a moment): the mean of the intervals between rising
// zero crossings, leaving out those more than a tenth away from their median;
// 0 when fewer than three crossings are found.
double steadyCyclesPerFrame(const std::vector<double>& signal, Span span);

// The largest magnitude within the span; 0 for an empty span.
double peak(const std::vector<double>& signal, Span span);

// The frames within the span at which the signal falls by more than drop
// within two frames, one per fall (the first frame of each).
std::vector<std::size_t> falls(const std::vector<double>& signal, Span span, double drop);

}  // namespace audio_test
