// Command lines no one types by hand: the words are parsed before the card
// is touched, and every one ends the run the way its first bad word says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diagnostic.h"
#include "Hints.h"

namespace robustness_test {
namespace {

struct HostileLine {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string expected;  // must appear in the output
    bool detects;          // the card is looked for
    std::string err = "";  // the whole error stream: the hint beside the message
};

void PrintTo(const HostileLine& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> repeated(const std::string& word, int times) { return std::vector<std::string>(times, word); }

std::vector<HostileLine> hostileLines() {
    const std::string longName(100000, 'n');
    const std::string longBadOption = "-x" + std::string(100000, 'y');
    const std::string longValue = "-f" + std::string(100000, '9');
    const std::string highBytes = "\xff\xfe\x80\x01.raw";
    return {
        {"VeryLongName",
         {longName},
         3,
         "Error opening sample file " + longName + ".\n",
         true,
         test_support::longNameHint()},
        {"VeryLongInvalidOption",
         {"-t", longBadOption},
         1,
         "Invalid argument " + longBadOption + "\n",
         false,
         test_support::usageHint()},
        {"VeryLongOptionValue", {longValue, "-d0"}, 0, "Kbytes of DRAM installed.", true},
        {"ThousandsOfOptions", repeated("-t0", 5000), 0, "Kbytes of DRAM installed.", true},
        {"NonAsciiName",
         {highBytes},
         3,
         "Error opening sample file " + highBytes + ".\n",
         true,
         test_support::openHint(highBytes)},
        {"NonAsciiOption", {"-\xe9"}, 1, "Invalid argument -\xe9\n", false, test_support::usageHint()},
        {"EmptyWord", {""}, 3, "Error opening sample file .\n", true, test_support::openHint(".SAM")},
        {"EmptyWordAmongOptions",
         {"-t0", "", "-z0"},
         3,
         "Error opening sample file .\n",
         true,
         test_support::openHint(".SAM")},
    };
}

class HostileCommandLine : public ::testing::TestWithParam<HostileLine> {};

TEST_P(HostileCommandLine, EndsAsItsFirstBadWordSays) {
    const HostileLine& line = GetParam();
    ScratchDir scratch;  // nothing to open in here
    ChildOptions launch = diagnostic();
    launch.args = line.args;
    launch.directory = scratch.path();
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, line.status);
    EXPECT_NE(end.out.find(line.expected), std::string::npos) << end.out.substr(0, 400);
    EXPECT_EQ(end.out.find("GUS detected") != std::string::npos, line.detects);
    EXPECT_EQ(end.err, line.err);
}

INSTANTIATE_TEST_SUITE_P(Words, HostileCommandLine, ::testing::ValuesIn(hostileLines()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileCommandLine, EveryBadBitsWordIsReportedOnce) {
    ChildOptions launch = diagnostic();
    launch.args = repeated("-b3", 3000);
    ChildProcess child(launch);
    const Ending end = child.finish();
    std::size_t reports = 0;
    for (auto at = end.out.find("Sample bits must be 8 or 16\n"); at != std::string::npos;
         at = end.out.find("Sample bits must be 8 or 16\n", at + 1))
        reports++;
    EXPECT_EQ(reports, 3000u);
}

// More names than the list holds: whatever the program does with them, it
// ends by itself with a failure status and plays nothing it cannot open.
TEST(HostileCommandLine, ThousandsOfNamesEndTheRun) {
    for (const std::string& word : {std::string("missing"), std::string("")}) {
        ScratchDir scratch;
        ChildOptions launch = diagnostic();
        launch.args = repeated(word, 4000);
        launch.directory = scratch.path();
        ChildProcess child(launch);
        const Ending end = child.finish();
        ASSERT_FALSE(end.hung);
        EXPECT_TRUE(end.status == 1 || end.status == 3) << end.status;
        EXPECT_EQ(end.out.find("Now playing"), std::string::npos);
        EXPECT_EQ(end.err, end.status == 3 ? test_support::openHint(word + ".SAM") : "");
    }
}

}  // namespace
}  // namespace robustness_test
