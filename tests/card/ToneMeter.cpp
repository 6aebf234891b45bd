/*
 * Measures pitch and level of captured samples in double precision, giving 0 for input too short
 * to measure.
 */
#include "ToneMeter.h"

#include <cmath>
#include <cstdlib>

namespace cardtest {

double toneFrequency(const std::vector<int16_t>& samples, double sampleRate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); i++) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0 && b >= 0) {
            // Samples of -100 at index 4 and 300 at index 5 cross at 4 + 100 / 400 = 4.25.
            const double at = static_cast<double>(i - 1) + (-a) / (b - a);
            if (crossings == 0) first = at;
            last = at;
            crossings++;
        }
    }
    if (crossings < 2) return 0.0;
    // n crossings enclose n - 1 whole periods.
    return (crossings - 1) * sampleRate / (last - first);
}

double rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

int peak(const std::vector<int16_t>& samples) {
    int most = 0;
    // Worked out as int because the magnitude of -32768 does not fit in int16_t.
    for (int16_t s : samples) most = std::max(most, std::abs(static_cast<int>(s)));
    return most;
}

double decibels(double a, double b) { return 20.0 * std::log10(a / b); }

}  // namespace cardtest
