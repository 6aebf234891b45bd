// The measuring tools of the sound tests, on signals whose answer is known.
#include "Tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace test_support;

// Silence, tone, silence: the result has frames + 2 * silence values. The 0.3 added to the phase
// makes the tone start away from zero, so its first frame is already loud.
std::vector<double> padded(std::size_t silence, std::size_t frames, double cyclesPerFrame, double amplitude) {
    std::vector<double> signal(silence, 0.0);
    for (std::size_t i = 0; i < frames; ++i)
        signal.push_back(amplitude * std::sin(2 * std::numbers::pi * cyclesPerFrame * static_cast<double>(i) + 0.3));
    signal.resize(signal.size() + silence, 0.0);
    return signal;
}

TEST(ToneAnalysis, MeasuresTonesBetweenSilences) {
    for (const double f : {440.14 / 44100, 1000.3 / 44100, 21.5 / 44100, 0.31}) {
        const auto signal = padded(1000, 44100, f, 8000);
        const Span span = soundingSpan(signal, 200);
        // Even the slowest tone, 21.5 cycles in 44100 frames, stays under the threshold for only
        // about 16 frames around a zero, well inside the tolerance.
        EXPECT_NEAR(static_cast<double>(span.begin), 1000, 60) << f;
        EXPECT_NEAR(static_cast<double>(span.size()), 44100, 120) << f;
        EXPECT_NEAR(cyclesPerFrame(signal, span) / f, 1.0, 1e-4) << f;
    }
}

TEST(ToneAnalysis, SteadyMeasureSeesThroughGapsThatTheWholeSpanMeasureCounts) {
    const double f = 882.9 / 44100;
    auto signal = padded(0, 22050, f, 8000);
    const auto later = padded(2205, 22050, f, 8000);  // 50 ms of silence, then the tone at another phase
    // The silence at the end of the second part is left off. The gap makes one interval of over
    // 2205 frames where the period is about 50, so the steady measure drops it, while the whole
    // span comes out some 5% low.
    signal.insert(signal.end(), later.begin(), later.end() - 2205);
    const Span span = soundingSpan(signal, 200);
    EXPECT_NEAR(steadyCyclesPerFrame(signal, span) / f, 1.0, 1e-4);
    EXPECT_GT(std::abs(cyclesPerFrame(signal, span) / f - 1.0), 0.01) << "the gap went unnoticed";
    EXPECT_NEAR(peak(signal, span), 8000, 1);
}

TEST(ToneAnalysis, SilenceHasNoSpanAndNoTone) {
    // Not zero, but below the threshold, so the span stays empty and the measurements on it return
    // 0.
    const std::vector<double> signal(500, 3.0);
    const Span span = soundingSpan(signal, 200);
    EXPECT_EQ(span.size(), 0u);
    EXPECT_EQ(cyclesPerFrame(signal, span), 0.0);
    EXPECT_EQ(steadyCyclesPerFrame(signal, span), 0.0);
    EXPECT_EQ(peak(signal, span), 0.0);
}

TEST(ToneAnalysis, FindsEachFallOfASawtoothOnce) {
    std::vector<double> signal;
    // Each period climbs from -1000 to 990, so five periods have four falls between them. The
    // first low frame is 200, and the fall is named by the frame two before it, 198.
    for (int period = 0; period < 5; ++period)
        for (int i = 0; i < 200; ++i) signal.push_back(-1000 + 10.0 * i);
    const auto found = falls(signal, {0, signal.size()}, 1000);
    EXPECT_EQ(found, (std::vector<std::size_t>{198, 398, 598, 798}));
}

}  // namespace
