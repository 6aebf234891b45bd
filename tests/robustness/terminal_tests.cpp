// On a terminal the keyboard is raw while the program runs; however the run
// ends (a key, a failure status, a signal from the keyboard or from another
// process, a broken output) the terminal must get its own settings back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "Diagnostic.h"
#include "Hints.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

bool havePseudoTerminals() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    close(master);
    return true;
}

#define NEED_PSEUDO_TERMINALS() \
    if (!havePseudoTerminals()) GTEST_SKIP() << "no pseudo-terminals here"

bool raw(const termios& mode) { return !(mode.c_lflag & ICANON) && !(mode.c_lflag & ECHO); }

// The diagnostic with args on a pseudo-terminal, in scratch, which holds a
// looping sample to play.
ChildOptions onTerminal(const ScratchDir& scratch, const std::vector<std::string>& args) {
    scratch.write("tone.raw", std::string(4096, '\x40'));
    ChildOptions launch = diagnostic();
    launch.args = args;
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Terminal;
    return launch;
}

// A looping sample plays until a key; the dump waits at each full page.
struct Stage {
    const char* name;
    std::vector<std::string> args;
    std::string waitFor;
};

void PrintTo(const Stage& c, std::ostream* out) { *out << c.name; }

const Stage kPlaying{"Playing", {"tone.raw"}, "pos 0x"};
const Stage kDumping{"Dumping", {"-d"}, "  228:"};  // the last line of the first page

struct Interruption {
    const char* name;
    int signal;
    bool fromKeyboard;  // typed as the terminal's interrupt character
};

void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class InterruptedOnTerminal : public ::testing::TestWithParam<std::tuple<Stage, Interruption>> {};

TEST_P(InterruptedOnTerminal, LeavesTheTerminalAsItWas) {
    NEED_PSEUDO_TERMINALS();
    const auto& [stage, interruption] = GetParam();
    ScratchDir scratch;
    ChildProcess child(onTerminal(scratch, stage.args));
    const termios before = child.startingTerminalSettings();

    ASSERT_TRUE(child.waitFor(stage.waitFor));
    ASSERT_TRUE(raw(child.terminalSettings())) << "the keyboard is not raw while the program runs";
    if (interruption.fromKeyboard)
        child.send(std::string(1, static_cast<char>(before.c_cc[VINTR])));
    else
        child.signal(interruption.signal);
    const Ending end = child.finish(20s);

    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.signal, interruption.signal) << "status " << end.status;
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(sameTerminalMode(child.terminalSettings(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedOnTerminal,
    ::testing::Combine(::testing::Values(kPlaying, kDumping),
                       ::testing::Values(Interruption{"CtrlC", SIGINT, true}, Interruption{"Sigint", SIGINT, false},
                                         Interruption{"Sigterm", SIGTERM, false},
                                         Interruption{"Sighup", SIGHUP, false})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

struct Ordinary {
    const char* name;
    std::vector<std::string> args;
    std::string waitFor;  // then the keys are typed
    std::string keys;
    int status;
    std::string err = "";  // the whole error stream
};

void PrintTo(const Ordinary& c, std::ostream* out) { *out << c.name; }

class EndedOnTerminal : public ::testing::TestWithParam<Ordinary> {};

TEST_P(EndedOnTerminal, LeavesTheTerminalAsItWas) {
    NEED_PSEUDO_TERMINALS();
    const Ordinary& run = GetParam();
    ScratchDir scratch;
    ChildProcess child(onTerminal(scratch, run.args));
    const termios before = child.startingTerminalSettings();
    if (!run.waitFor.empty()) {
        ASSERT_TRUE(child.waitFor(run.waitFor));
        child.send(run.keys);
    }
    const Ending end = child.finish(20s);
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, run.status);
    EXPECT_EQ(end.err, run.err);
    EXPECT_TRUE(sameTerminalMode(child.terminalSettings(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndedOnTerminal,
    ::testing::Values(Ordinary{"KeyStopsPlayback", {"tone.raw"}, "pos 0x", "k", 0},
                      // One key resumes the paused dump, the second stops it: status 2.
                      Ordinary{"KeysStopTheDump", {"-d"}, "  228:", "kk", 2},
                      Ordinary{"OpenFailure", {"missing.raw"}, "", "", 3, test_support::openHint("missing.raw")},
                      Ordinary{"InvalidArgument", {"-q"}, "", "", 1, test_support::usageHint()}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader of the output goes away while the keyboard is raw: the program
// ends on the broken pipe, and the terminal is given back all the same.
TEST(BrokenOutputOnTerminal, LeavesTheTerminalAsItWas) {
    NEED_PSEUDO_TERMINALS();
    ChildOptions launch = diagnostic();
    launch.args = {"-t", "-z"};
    launch.input = ChildOptions::Input::Terminal;
    launch.output = ChildOptions::Output::ClosedPipe;
    ChildProcess child(launch);
    const termios before = child.startingTerminalSettings();
    const Ending end = child.finish(20s);
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(sameTerminalMode(child.terminalSettings(), before));
}

}  // namespace
}  // namespace robustness_test
