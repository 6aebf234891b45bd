#include "ToneAnalysis.h"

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
    std::size_t last = signal.size() - 1;
    while (std::abs(signal[last]) <= threshold) --last;
    span.end = last + 1;
    return span;
}

double cyclesPerFrame(const std::vector<double>& signal, Span span) {
    double first = -1;
    double last = -1;
    std::size_t crossings = 0;
    for (std::size_t i = span.begin + 1; i < span.end; ++i) {
        if (signal[i - 1] < 0 && signal[i] >= 0) {
            const double at = static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (crossings == 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : static_cast<double>(crossings - 1) / (last - first);
}

std::vector<std::size_t> falls(const std::vector<double>& signal, Span span, double drop) {
    std::vector<std::size_t> result;
    for (std::size_t i = span.begin + 2; i < span.end; ++i) {
        if (signal[i] - signal[i - 2] < -drop && (result.empty() || i - 2 - result.back() > 2)) result.push_back(i - 2);
    }
    return result;
}

}  // namespace audio_test
