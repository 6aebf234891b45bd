/*
 * Turns captured stereo sound into one signal and measures the tone in it. Callers mix down first,
 * then find the sounding span, then pass both to the measuring functions, which read only frames
 * inside that span. Both frequency measures share one list of interpolated zero crossings. No
 * state is kept between calls.
 */
#include "ToneAnalysis.h"

#include <algorithm>
#include <cmath>

namespace audio_test {

std::vector<double> mono(const Sound& sound) {
    std::vector<double> result(sound.frames());
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = (sound.samples[2 * i] + static_cast<double>(sound.samples[2 * i + 1])) / 2;
    return result;
}

Span soundingSpan(const std::vector<double>& signal, double threshold) {
    Span span;
    std::size_t i = 0;
    while (i < signal.size() && std::abs(signal[i]) <= threshold) ++i;
    if (i == signal.size()) return span;
    span.begin = i;
    // Some frame is known to exceed the threshold here, so this backward scan needs no bounds
    // check.
    std::size_t last = signal.size() - 1;
    while (std::abs(signal[last]) <= threshold) --last;
    span.end = last + 1;
    return span;
}

namespace {

// Where the signal rises through zero, placed between frames by linear
// interpolation.
std::vector<double> risingCrossings(const std::vector<double>& signal, Span span) {
    std::vector<double> result;
    for (std::size_t i = span.begin + 1; i < span.end; ++i) {
        // One strict comparison makes a frame of exactly zero count once. Values -100 then 300
        // cross 0.25 of a frame after the first.
        if (signal[i - 1] < 0 && signal[i] >= 0)
            result.push_back(static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));
    }
    return result;
}

}  // namespace

double cyclesPerFrame(const std::vector<double>& signal, Span span) {
    const auto crossings = risingCrossings(signal, span);
    if (crossings.size() < 2) return 0;
    // Crossings enclose one cycle fewer than their count: 11 crossings over 1000 frames give 0.01.
    return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
}

double steadyCyclesPerFrame(const std::vector<double>& signal, Span span) {
    const auto crossings = risingCrossings(signal, span);
    if (crossings.size() < 3) return 0;
    std::vector<double> intervals;
    for (std::size_t k = 1; k < crossings.size(); ++k) intervals.push_back(crossings[k] - crossings[k - 1]);
    std::vector<double> sorted = intervals;
    // Reorders its input, hence the copy.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    std::size_t kept = 0;
    for (const double interval : intervals) {
        // With a median of 100, an interval of 130 is left out. The median itself passes, so sum
        // stays above zero.
        if (std::abs(interval - median) <= median / 10) {
            sum += interval;
            ++kept;
        }
    }
    return static_cast<double>(kept) / sum;
}

double peak(const std::vector<double>& signal, Span span) {
    double result = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) result = std::max(result, std::abs(signal[i]));
    return result;
}

std::vector<std::size_t> falls(const std::vector<double>& signal, Span span, double drop) {
    std::vector<std::size_t> result;
    for (std::size_t i = span.begin + 2; i < span.end; ++i) {
        // A steep fall can show at successive i; starts within two frames of the last recorded one
        // are skipped.
        if (signal[i] - signal[i - 2] < -drop && (result.empty() || i - 2 - result.back() > 2)) result.push_back(i - 2);
    }
    return result;
}

}  // namespace audio_test
