// The virtual clock while a key is still to come: the playback monitor's
// waits last their real time too, so the card's time follows the time the
// one at the keyboard takes, instead of racing ahead of it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Cases.h"

namespace sondrel_test {

void PrintTo(Session::Input input, std::ostream* out) {
    *out << (input == Session::Input::Terminal ? "terminal" : "pipe");
}

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kMonitorPeriod{100};

std::size_t statusLines(const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find("pos 0x"); at != std::string::npos; at = out.find("pos 0x", at + 1)) count++;
    return count;
}

class PlaybackBeforeTheKey : public testing::TestWithParam<Session::Input> {};

// Each status line stands for 100 ms of card time; the run may show no more
// of them than the real time it waited holds (plus the pass the key cut
// short), and it does wait: a second and a half makes more than a few.
TEST_P(PlaybackBeforeTheKey, KeepsTheCardToTheRealTimeWaited) {
    Session session(inSampleDir({"piano"}), GetParam());
    ASSERT_TRUE(session.waitFor("press any key to stop.\n")) << session.output();
    const auto playing = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(milliseconds(1500));
    session.send("k");
    ASSERT_TRUE(session.waitFor("Done playing sample file piano.")) << session.output();
    const auto waited = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - playing);
    const Outcome end = session.finish();
    ASSERT_EQ(end.status, 0) << describe(end);
    const std::size_t lines = statusLines(end.out);
    EXPECT_LE(lines, static_cast<std::size_t>(waited / kMonitorPeriod) + 2) << "waited " << waited.count() << " ms";
    EXPECT_GE(lines, 3u) << "waited " << waited.count() << " ms";
}

std::string inputName(const testing::TestParamInfo<Session::Input>& info) {
    return info.param == Session::Input::Terminal ? "Terminal" : "OpenPipe";
}

INSTANTIATE_TEST_SUITE_P(KeyStillToCome, PlaybackBeforeTheKey,
                         testing::Values(Session::Input::Pipe, Session::Input::Terminal), inputName);

}  // namespace
}  // namespace sondrel_test
