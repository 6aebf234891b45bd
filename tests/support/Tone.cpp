/*
 * Makes sine samples as raw bytes and measures the pitch, level and shape of signals held as
 * doubles. Both generators take their values from sineValue and differ in how they pack them. The
 * measurements work on a half-open span of frames, which soundingSpan can find first; both pitch
 * measures start from risingCrossings. The peak and pitch of 16-bit samples widen the whole
 * channel with signalOf and go through the span versions, while rms sums the samples directly.
 */
#include "Tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace test_support {

namespace {

long sineValue(std::size_t i, double period, double amplitude) {
    // Taking i modulo the period first keeps the phase within one turn, so late samples are as
    // exact as early ones. With period 4, sample 5 has the phase pi/2, as sample 1 has.
    const double phase = 2.0 * std::numbers::pi * std::fmod(static_cast<double>(i), period) / period;
    return std::lround(amplitude * std::sin(phase));
}

std::vector<double> signalOf(const std::vector<int16_t>& samples) { return {samples.begin(), samples.end()}; }

}  // namespace

std::vector<uint8_t> sine8(std::size_t count, double period, double amplitude) {
    std::vector<uint8_t> bytes(count);
    // The step through int8_t keeps the sign as a bit pattern: -100 is stored as 0x9C.
    for (std::size_t i = 0; i < count; i++)
        bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(sineValue(i, period, amplitude)));
    return bytes;
}

std::vector<uint8_t> sine16(std::size_t count, double period, double amplitude) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * count);
    for (std::size_t i = 0; i < count; i++) {
        // Unsigned before it is split, so the shift brings in no sign bits: -2 is 0xFFFE and goes
        // out as 0xFE, 0xFF.
        const auto value = static_cast<uint16_t>(static_cast<int16_t>(sineValue(i, period, amplitude)));
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return bytes;
}

std::vector<double> mono(const std::vector<int16_t>& frames) {
    std::vector<double> result(frames.size() / 2);
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = (frames[2 * i] + static_cast<double>(frames[2 * i + 1])) / 2;
    return result;
}

Span soundingSpan(const std::vector<double>& signal, double threshold) {
    Span span;
    std::size_t i = 0;
    while (i < signal.size() && std::abs(signal[i]) <= threshold) ++i;
    // Past this line one frame is known to be loud, which is what stops the backward search before
    // it runs below index 0.
    if (i == signal.size()) return span;
    span.begin = i;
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
        // Below zero on one side and not on the other, so the divisor is never 0. With -1 at frame
        // 4 and 3 at frame 5 the crossing is at 4 + 1/4 = 4.25.
        if (signal[i - 1] < 0 && signal[i] >= 0)
            result.push_back(static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));
    }
    return result;
}

}  // namespace

double cyclesPerFrame(const std::vector<double>& signal, Span span) {
    const auto crossings = risingCrossings(signal, span);
    if (crossings.size() < 2) return 0;
    // Crossings at 10, 20 and 30 bound two cycles in 20 frames: 0.1.
    return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
}

double steadyCyclesPerFrame(const std::vector<double>& signal, Span span) {
    const auto crossings = risingCrossings(signal, span);
    if (crossings.size() < 3) return 0;
    std::vector<double> intervals;
    for (std::size_t k = 1; k < crossings.size(); ++k) intervals.push_back(crossings[k] - crossings[k - 1]);
    // nth_element reorders what it is given, so it works on a copy.
    std::vector<double> sorted = intervals;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    std::size_t kept = 0;
    for (const double interval : intervals) {
        // The median is itself one of the intervals, so at least one is kept and the sum is not 0.
        // Of 50, 50, 130 and 50 the 130 is left out, giving 3 / 150 = 0.02.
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
        // A sudden drop shows at two neighbouring values of i; the distance to the last entry
        // keeps the second from being listed.
        if (signal[i] - signal[i - 2] < -drop && (result.empty() || i - 2 - result.back() > 2)) result.push_back(i - 2);
    }
    return result;
}

double toneFrequency(const std::vector<int16_t>& samples, double sampleRate) {
    const auto signal = signalOf(samples);
    return cyclesPerFrame(signal, {0, signal.size()}) * sampleRate;
}

int peak(const std::vector<int16_t>& samples) {
    const auto signal = signalOf(samples);
    // The magnitude of -32768 is 32768, which fits an int but not an int16_t.
    return static_cast<int>(peak(signal, {0, signal.size()}));
}

double rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double decibels(double a, double b) { return 20.0 * std::log10(a / b); }

}  // namespace test_support
