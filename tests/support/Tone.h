// Tones for the sound tests, and measurements of what was played: sample
// data with a sine in it, and the pitch, level and shape of captured sound.
// The card's tests and the tests of the program's sound share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// ---- Sample data, as raw sample files and the card's memory hold it ----

// count samples of a sine of period samples (which may be fractional) from
// phase 0, 8-bit signed.
std::vector<uint8_t> sine8(std::size_t count, double period, double amplitude = 100);
// The same in 16-bit signed samples, low byte first.
std::vector<uint8_t> sine16(std::size_t count, double period, double amplitude = 20000);

// ---- Measurements on a signal ----

// Left plus right, halved, of interleaved stereo frames.
std::vector<double> mono(const std::vector<int16_t>& frames);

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

// ---- The same on one whole channel of 16-bit samples ----

// The tone's frequency in Hz (cyclesPerFrame over every sample).
double toneFrequency(const std::vector<int16_t>& samples, double sampleRate);
// The largest magnitude.
int peak(const std::vector<int16_t>& samples);
// Root mean square level.
double rms(const std::vector<int16_t>& samples);
// 20 log10(a / b).
double decibels(double a, double b);

}  // namespace test_support
