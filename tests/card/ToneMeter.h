// Measurements on captured sound: the pitch of a tone from its zero
// crossings, and its level.
#pragma once

#include <cstdint>
#include <vector>

namespace cardtest {

// The tone's frequency in Hz from its rising zero crossings, each placed
// between its two frames by linear interpolation; 0 when there are fewer than
// two crossings.
double toneFrequency(const std::vector<int16_t>& samples, double sampleRate);

// Root mean square level.
double rms(const std::vector<int16_t>& samples);

// The largest magnitude.
int peak(const std::vector<int16_t>& samples);

// 20 log10(a / b).
double decibels(double a, double b);

}  // namespace cardtest
