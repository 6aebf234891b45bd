// Standard output that cannot take the program's text: a pipe whose reader
// has gone (as in `sondrel -d | head`) ends the run quietly; a full device
// is an error the user must hear of.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Diagnostic.h"
#include "QuietCard.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

bool crashed(const Ending& end) {
    return end.signal == SIGSEGV || end.signal == SIGABRT || end.signal == SIGBUS || end.signal == SIGILL ||
           end.signal == SIGFPE;
}

class BrokenOutput : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BrokenOutput, ClosedPipeEndsTheRunQuietly) {
    ChildOptions launch = diagnostic();
    launch.args = GetParam();
    launch.output = ChildOptions::Output::ClosedPipe;
    ChildProcess child(launch);
    const Ending end = child.finish(20s);
    ASSERT_FALSE(end.hung);
    EXPECT_FALSE(crashed(end)) << "signal " << end.signal;
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(end.signal == SIGPIPE || end.status != 0) << "a run whose output was lost reported success";
}

TEST_P(BrokenOutput, FullDeviceIsOneLineOnStandardErrorAndAFailure) {
    ChildOptions launch = diagnostic();
    launch.args = GetParam();
    launch.output = ChildOptions::Output::File;
    launch.outputPath = "/dev/full";
    ChildProcess child(launch);
    const Ending end = child.finish(20s);
    ASSERT_FALSE(end.hung);
    EXPECT_FALSE(crashed(end)) << "signal " << end.signal;
    EXPECT_NE(end.status, 0);
    ASSERT_FALSE(end.err.empty()) << "no word of the lost output on standard error";
    EXPECT_EQ(end.err.find('\n'), end.err.size() - 1) << "not one line: " << end.err;
}

// -d with no keys to come: the dump stops at once, with its own failure.
INSTANTIATE_TEST_SUITE_P(Runs, BrokenOutput,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-t", "-z"},
                                           std::vector<std::string>{"-d"}),
                         [](const auto& info) {
                             std::string name = "Args";
                             for (const auto& a : info.param) name += a.substr(1);
                             return info.param.empty() ? std::string("NoArgs") : name;
                         });

// Started without some of its standard descriptors, the program must not
// hand them to its trace or its WAV capture: its text would go into them.
struct ClosedDescriptors {
    const char* name;
    const char* redirection;  // for the shell
    int status;
    bool lostOutputLine;  // "cannot write standard output" on standard error
};

void PrintTo(const ClosedDescriptors& c, std::ostream* out) { *out << c.name; }

class StartedWithout : public ::testing::TestWithParam<ClosedDescriptors> {};

bool wholeTrace(const std::string& text) {
    static const std::regex line("(inb |outb|inw |outw) 0x[0-9a-f]{3} 0x([0-9a-f]{2}|[0-9a-f]{4})");
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string one; std::getline(lines, one); ++count)
        if (!std::regex_match(one, line)) return false;
    return count > 0 && text.back() == '\n';
}

TEST_P(StartedWithout, KeepsItsTextOutOfTheTraceAndTheCapture) {
    const ClosedDescriptors& c = GetParam();
    ScratchDir scratch;
    ChildOptions launch = diagnostic();
    launch.program = "/bin/sh";
    launch.args = {"-c", std::string("exec \"$0\" -t -d ") + c.redirection, SONDREL_EXECUTABLE};
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",dram=256,trace=" + scratch.file("run.trace") +
                                       ",wav=" + scratch.file("run.wav")}};
    ChildProcess child(launch);
    const Ending end = child.finish(20s);
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, c.status) << test_support::describe(end);
    if (c.lostOutputLine) {
        EXPECT_EQ(end.err.find('\n'), end.err.size() - 1) << "not one line: " << end.err;
        EXPECT_NE(end.err.find("cannot write standard output"), std::string::npos) << end.err;
    }
    EXPECT_TRUE(wholeTrace(test_support::readFile(scratch.file("run.trace")))) << "the trace holds other text";
    const std::string wav = test_support::readFile(scratch.file("run.wav"));
    EXPECT_EQ(wav.rfind("RIFF", 0), 0u);
    EXPECT_EQ(wav.find("SONDREL"), std::string::npos) << "the program's text is in the capture";
    EXPECT_EQ(wav.find("sondrel:"), std::string::npos) << "the program's error line is in the capture";
}

// The dump stops at once (no key can come), status 2; without standard
// output the lost output makes it 8.
INSTANTIATE_TEST_SUITE_P(Descriptors, StartedWithout,
                         ::testing::Values(ClosedDescriptors{"Output", ">&-", 8, true},
                                           ClosedDescriptors{"OutputAndErrors", ">&- 2>&-", 8, false},
                                           ClosedDescriptors{"Input", "<&-", 2, false},
                                           ClosedDescriptors{"All", "<&- >&- 2>&-", 8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace robustness_test
