// The rate check's figures in integers, against the same formula in floating
// point; and the rate it reports is the one the machine's clock measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Bench.h"
#include "CardBus.h"
#include "Checks.h"
#include "GUS.h"
#include "Progress.h"
#include "Rate.h"
#include "TestPlatform.h"

namespace check_test {
namespace {

struct Figures {
    long long hz, expected;
    bool within;
};

// The formula in floating point: advance in 1/16 samples, four samples a
// frame, over microseconds.
Figures inFloatingPoint(uint32_t advance, uint32_t microseconds, unsigned voices) {
    const double frames = advance / 16.0 / (4096 / 1024.0);
    // Over 100 ms, the formula the check had: frames * 1000 / 100.
    const double hz = microseconds == 100000 ? frames * 1000.0 / 100 : frames * 1e6 / microseconds;
    const double expected = 617400.0 / voices;
    return {std::llround(hz), std::llround(expected), !(std::fabs(hz - expected) > expected * 0.005)};
}

TEST(RateFigures, TheIntegersGiveWhatFloatingPointGives) {
    for (unsigned voices : {14u, 32u}) {
        for (uint32_t microseconds : {100000u, 99000u, 100003u, 150000u, 77777u}) {
            // From nothing to twice the advance of the card's own rate, every
            // advance over 100 ms and every seventh over the others.
            const uint32_t step = microseconds == 100000 ? 1 : 7;
            const uint32_t last = 2 * 64 * (617400 / voices) * (microseconds / 1000) / 1000;
            unsigned passes = 0, fails = 0;
            for (uint32_t advance = 0; advance <= last; advance += step) {
                const check::RateFigures got = check::rateFigures(advance, microseconds, voices);
                const Figures want = inFloatingPoint(advance, microseconds, voices);
                ASSERT_EQ(got.hz, want.hz) << advance << " over " << microseconds << " us at " << voices;
                ASSERT_EQ(got.expectedHz, want.expected) << voices;
                ASSERT_EQ(got.within, want.within) << advance << " over " << microseconds << " us at " << voices;
                (got.within ? passes : fails)++;
            }
            // Both verdicts were tried, either side of the card's rate.
            EXPECT_GT(passes, 0u);
            EXPECT_GT(fails, 0u);
        }
    }
    // No time measured is no rate, and a failure.
    EXPECT_FALSE(check::rateFigures(282240, 0, 14).within);
}

// Where the machine's clock says each wait lasted 2 % longer than asked,
// the card seems 2 % slow: the check reports what it measured, and fails.
TEST(RateFigures, TheRateReportedIsTheOneMeasured) {
    resetPlatform();
    fitCard(0x220);
    setWaitsReportedLonger(2);
    check::Progress progress(false);
    check::Bench bench(progress);
    static check::CheckResult result;
    check::detect(bench, result);
    GUSReset();
    check::banks(bench, result);
    check::rate(bench, result);
    emptyBus();
    resetPlatform();

    EXPECT_EQ(result.result, check::Result::Fail);
    ASSERT_EQ(result.findings().size(), 2u);
    for (const check::Finding& f : result.findings()) {
        const double measured = 617400.0 / *f.number("voices") / 1.02;
        EXPECT_NEAR(*f.number("hz"), measured, measured * 0.0006) << *f.number("voices");
        EXPECT_EQ(*f.number("expected_hz"), std::llround(617400.0 / *f.number("voices")));
    }
}

}  // namespace
}  // namespace check_test
