// The progress line, on a clock the test turns by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Progress.h"

namespace check_test {
namespace {

using namespace std::chrono_literals;

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(file_, nullptr); }
    void TearDown() override { std::fclose(file_); }

    // What the progress line has written since the last call.
    std::string written() {
        std::fflush(file_);
        std::string text;
        std::fseek(file_, static_cast<long>(read_), SEEK_SET);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        read_ += text.size();
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

    std::FILE* file_ = std::tmpfile();
    std::size_t read_ = 0;
    std::chrono::steady_clock::time_point now_{};
    check::Progress::Clock clock_ = [this] { return now_; };
};

TEST_F(ProgressLine, PercentAndTimeLeftRewrittenInPlaceThenWiped) {
    check::Progress progress(true, file_, clock_);
    progress.start("march", 1000);
    progress.update(0);
    EXPECT_EQ(written(), "\rmarch:   0% done, 0:00 left");
    // 0.5 % done in 6 s: 1194 s to go.
    now_ += 6s;
    progress.update(5);
    EXPECT_EQ(written(), "\rmarch:   0% done, 19:54 left");
    // Within a tenth of a second of the last drawing, the line stays.
    now_ += 50ms;
    progress.update(20);
    EXPECT_EQ(written(), "");
    // A shorter line ends in blanks over what the longer one left.
    now_ = std::chrono::steady_clock::time_point{} + 600s;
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
    check::Progress progress(true, file_, clock_);
    progress.start("address", 2560);
    progress.update(0);
    written();
    now_ += 10s;
    progress.update(10);
    EXPECT_EQ(written(), "");
    progress.update(11);
    EXPECT_EQ(written(), "\raddress:   0% done, 38:37 left");
}

TEST_F(ProgressLine, WritesNothingOffATerminal) {
    {
        check::Progress progress(false, file_, clock_);
        progress.start("march", 10);
        progress.update(5);
        progress.finish();
    }
    EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace check_test
