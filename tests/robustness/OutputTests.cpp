// Standard output that cannot take the program's text: a pipe whose reader
// has gone (as in `sondrel -d | head`) ends the run quietly; a full device
// is an error the user must hear of.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "Diagnostic.h"

namespace robust {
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

}  // namespace
}  // namespace robust
