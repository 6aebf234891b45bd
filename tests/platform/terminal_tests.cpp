// The keyboard on a terminal: raw and silent for the whole run, and the
// terminal's own settings back however the run ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "Probe.h"
#include "QuietCard.h"

namespace {

using platform_test::ChildOptions;
using platform_test::ChildProcess;
using platform_test::describe;
using platform_test::Ending;

::testing::AssertionResult sameSettings(const termios& expected, const termios& actual) {
    // Goes field by field because the bytes of a termios may include padding and members that do
    // not matter here. The message shows only lflag and iflag, so if both look equal the
    // difference is in oflag, cflag or c_cc.
    if (expected.c_iflag != actual.c_iflag || expected.c_oflag != actual.c_oflag ||
        expected.c_cflag != actual.c_cflag || expected.c_lflag != actual.c_lflag ||
        std::memcmp(expected.c_cc, actual.c_cc, sizeof expected.c_cc) != 0) {
        return ::testing::AssertionFailure()
               << std::hex << "lflag 0x" << actual.c_lflag << " (was 0x" << expected.c_lflag << "), iflag 0x"
               << actual.c_iflag << " (was 0x" << expected.c_iflag << ")";
    }
    return ::testing::AssertionSuccess();
}

struct EndCase {
    const char* label;
    std::vector<std::string> afterKey;  // commands after the key was taken
    std::string key;                    // sent as the key, when no signal is sent
    int signalSent;                     // sent instead of a key
    int exitStatus;                     // expected, when the run exits
    // The value also picks the check made at the end of the test: 0 for an exit, above 0 for that
    // very signal, -1 for a crash.
    int endingSignal;                   // expected, when a signal ends it; -1: a crash, however reported
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }

class TerminalRun : public testing::TestWithParam<EndCase> {};

TEST_P(TerminalRun, IsRawWithoutEchoThenTheTerminalComesBack) {
    const EndCase& c = GetParam();
    ChildOptions launch = platform_test::probeOnTerminal();
    launch.args = {"detect", "ready", "getch"};
    launch.args.insert(launch.args.end(), c.afterKey.begin(), c.afterKey.end());
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard}};
    ChildProcess run(launch);
    const termios before = platform_test::cookedTerminal();
    // Waiting for the marker keeps the settings from being read before the program has got as far
    // as its ready command.
    ASSERT_TRUE(run.waitFor("ready\r\n")) << run.output();

    const termios during = run.terminalSettings();
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "keys wait for a line";
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "keys are echoed";
    EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C no longer ends the program";

    // The CtrlC row leaves signalSent at 0 and sends byte 3 as its key. With ISIG still on, the
    // terminal itself turns that byte into SIGINT, which is why the row expects to end by a
    // signal.
    if (c.signalSent) {
        run.signal(c.signalSent);
    } else {
        run.send(c.key);
    }
    const Ending end = run.finish();
    // Read after finish, when the program can no longer change the terminal.
    EXPECT_TRUE(sameSettings(before, run.terminalSettings())) << c.label;

    if (c.endingSignal == 0) {
        ASSERT_TRUE(end.exited) << describe(end);
        EXPECT_EQ(end.status, c.exitStatus) << describe(end);
        // The 7 skips "ready\r\n", five letters and two control characters.
        const std::string afterReady = end.out.substr(end.out.find("ready\r\n") + 7);
        // rfind with position 0 matches only at the very start. The letter x has code 120, so "key
        // 120" must come first; an echoed x would stand before it and fail the check.
        EXPECT_EQ(afterReady.rfind("key 120\r\n", 0), 0u) << "the key was echoed or lost: " << afterReady;
    } else if (c.endingSignal > 0) {
        ASSERT_FALSE(end.exited) << describe(end);
        EXPECT_EQ(end.signal, c.endingSignal) << describe(end);
    } else {
        // Only a clean exit with 0 fails, since a sanitizer may turn the crash into an exit with a
        // status of its own.
        EXPECT_FALSE(end.exited && end.status == 0) << describe(end);
    }
}

// The raise rows send x first because their command follows getch: the key has to be taken before
// the crash can happen.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalRun,
    testing::Values(EndCase{"NormalEnd", {}, "x", 0, 0, 0}, EndCase{"Exit3", {"exit=3"}, "x", 0, 3, 0},
                    EndCase{"SigInt", {}, "", SIGINT, 0, SIGINT}, EndCase{"CtrlC", {}, "\x03", 0, 0, SIGINT},
                    EndCase{"SigTerm", {}, "", SIGTERM, 0, SIGTERM}, EndCase{"SigHup", {}, "", SIGHUP, 0, SIGHUP},
                    EndCase{"SigSegv", {"raise=SEGV"}, "x", 0, 0, -1},
                    EndCase{"SigAbrt", {"raise=ABRT"}, "x", 0, 0, SIGABRT}));

TEST(TerminalSuspended, IsGivenBackAndTakenRawAgainWhenTheProgramGoesOn) {
    ChildOptions launch = platform_test::probeOnTerminal();
    launch.args = {"detect", "ready", "getch", "termstate", "getch"};
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard}};
    ChildProcess run(launch);
    ASSERT_TRUE(run.waitFor("ready\r\n")) << run.output();
    // No shell watches this program's process group, so the terminal does
    // not stop it: the suspend gives the terminal back and takes it again.
    run.signal(SIGTSTP);
    // Answers the first getch. The termstate output after it shows the mode following the suspend,
    // and the second getch holds the program until y is sent.
    run.send("x");
    ASSERT_TRUE(run.waitFor("key 120\r\nraw 1\r\n")) << run.output();
    run.send("y");
    const Ending end = run.finish();
    EXPECT_TRUE(end.exited && end.status == 0) << describe(end);
    EXPECT_TRUE(sameSettings(platform_test::cookedTerminal(), run.terminalSettings()));
}

TEST(TerminalSettingThatCannotBeHad, LeavesTheTerminalAsItWas) {
    ChildOptions launch = platform_test::probeOnTerminal();
    launch.args = {"detect"};
    launch.env = {{"SONDREL_CARD", "emulated:dram=3"}};
    ChildProcess run(launch);
    const Ending end = run.finish();
    // Status 8 is the expected refusal of this card setting; the comparison below then shows that
    // a run refused this early leaves cooked settings too.
    EXPECT_TRUE(end.exited && end.status == 8) << describe(end);
    EXPECT_TRUE(sameSettings(platform_test::cookedTerminal(), run.terminalSettings()));
}

}  // namespace
