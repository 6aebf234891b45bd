// The progress line, on a clock the test turns by hand.
#include <gtest/gtest.h>

#include <string>

#include "Progress.h"
#include "TestPlatform.h"

namespace check_test {
namespace {

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override { resetPlatform(); }
    void TearDown() override { resetPlatform(); }

    // What the progress line has written since the last call.
    static std::string written() { return takeOutput(); }
};

TEST_F(ProgressLine, PercentAndTimeLeftRewrittenInPlaceThenWiped) {
    check::Progress progress(true);
    progress.start("march", 1000);
    progress.update(0);
    EXPECT_EQ(written(), "\rmarch:   0% done, 0:00 left");
    // 0.5 % done in 6 s: 1194 s to go.
    advanceClock(6000);
    progress.update(5);
    EXPECT_EQ(written(), "\rmarch:   0% done, 19:54 left");
    // Within a tenth of a second of the last drawing, the line stays.
    advanceClock(50);
    progress.update(20);
    EXPECT_EQ(written(), "");
    // A shorter line ends in blanks over what the longer one left.
    setClockMilliseconds(600000);
    progress.update(990);
    EXPECT_EQ(written(), "\rmarch:  99% done, 0:06 left ");
    progress.finish();
    EXPECT_EQ(written(), "\r" + std::string(28, ' ') + "\r");
    progress.finish();
    EXPECT_EQ(written(), "");
}

// The clock is looked at every 1/256 of the work only: in between, however
// late, the line stays as it was.
TEST_F(ProgressLine, LooksAtTheClockEvery256thOfTheWork) {
    check::Progress progress(true);
    progress.start("address", 2560);
    progress.update(0);
    written();
    advanceClock(10000);
    progress.update(10);
    EXPECT_EQ(written(), "");
    progress.update(11);
    EXPECT_EQ(written(), "\raddress:   0% done, 38:37 left");
}

// Percent and time left in integers: exact where a fraction in floating
// point would have come out a hair low (29 of 100 steps is 29 %), and the
// seconds rounded to the nearest, a half up, with a clock that wrapped.
TEST_F(ProgressLine, PercentExactAndSecondsRounded) {
    setClockMilliseconds(0xFFFFFF00u);
    check::Progress progress(true);
    progress.start("march", 100);
    progress.update(0);
    written();
    // 29 steps in 29.5 s (the clock wraps on the way): 71 steps more at that pace, 72.2 s.
    advanceClock(29500);
    progress.update(29);
    EXPECT_EQ(written(), "\rmarch:  29% done, 1:12 left");
    // 50 steps in 51 s: 51 s to go; 80 in 102 s: 25.5 s to go, shown as 26.
    advanceClock(21500);
    progress.update(50);
    EXPECT_EQ(written(), "\rmarch:  50% done, 0:51 left");
    setClockMilliseconds(0xFFFFFF00u + 102000);
    progress.update(80);
    EXPECT_EQ(written(), "\rmarch:  80% done, 0:26 left");
}

// Off a terminal nothing is written, but a Ctrl-C still gets its chance
// at every look (every 1/256 of the work), as on a terminal.
TEST_F(ProgressLine, WritesNothingOffATerminalButStillLooksForABreak) {
    for (bool onTerminal : {false, true}) {
        SCOPED_TRACE(onTerminal);
        resetPlatform();
        {
            check::Progress progress(onTerminal);
            progress.start("march", 2559);  // a look every 10 steps
            for (uint32_t done = 0; done < 2559; done++) progress.update(done);
            progress.finish();
        }
        EXPECT_EQ(breakPoints(), 256u);
        if (!onTerminal) {
            EXPECT_EQ(written(), "");
        }
    }
}

}  // namespace
}  // namespace check_test
