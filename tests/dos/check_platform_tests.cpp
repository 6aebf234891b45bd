// GUSCHECK.COM's platform on its own, beneath a probe (WAITS.COM,
// WaitProbe.cpp): its measured wait against the machine's own time, on
// machines whose timer, clock and BIOS differ; its clock of BIOS ticks;
// standard error; the break point.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "DosMachine.h"
#include "ScratchDir.h"

namespace dos_harness {

void PrintTo(TimerMode mode, std::ostream* os) { *os << (mode == TimerMode::SquareWave ? "mode 3" : "mode 2"); }

}  // namespace dos_harness

namespace dos_test {
namespace {

using dos_harness::TimerMode;

dos_harness::Run probe(std::vector<std::string> words) {
    static const test_support::ScratchDir dir;
    dos_harness::Run run;
    run.image = WAITS_COM_IMAGE;
    run.words = std::move(words);
    run.directory = dir.path();
    run.inputFile = "";
    return run;
}

// The microseconds each "N ms: M us" line of the output gives, in order.
std::vector<uint32_t> measured(const std::string& out) {
    std::vector<uint32_t> lengths;
    unsigned long ms = 0, us = 0;
    for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
        if (std::sscanf(out.c_str() + at, "%lu ms: %lu us", &ms, &us) == 2)
            lengths.push_back(static_cast<uint32_t>(us));
        if (out.find('\n', at) == std::string::npos) break;
    }
    return lengths;
}

// ---- On an exact clock: every wait is its length, to the microsecond ----

class DosExactWait : public testing::TestWithParam<TimerMode> {};

// The machine's time at the end is the sum of the waits: no wait ran a
// microsecond long, none short, and each returned its length.
TEST_P(DosExactWait, EveryWaitIsItsLength) {
    // From the machine's time 0, 20 ms are 23863.64 ticks: the timer counts
    // 23863, 19999.46 us; the lengths after start at other phases of its ticks.
    const std::vector<uint32_t> lengths{20, 0, 1, 19, 20, 21, 30, 55, 100, 120, 1000, 7, 3, 20, 11};
    std::vector<std::string> words;
    for (uint32_t ms : lengths) words.push_back(std::to_string(ms));
    dos_harness::Run run = probe(words);
    run.timerMode = GetParam();
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    ASSERT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 0);
    std::vector<uint32_t> expected;
    for (uint32_t ms : lengths) expected.push_back(ms * 1000);
    EXPECT_EQ(measured(ending.out), expected);
    EXPECT_EQ(ending.cardAccesses, 0u);
    EXPECT_EQ(ending.microseconds, std::accumulate(expected.begin(), expected.end(), uint64_t{0}));
}

INSTANTIATE_TEST_SUITE_P(Modes, DosExactWait, testing::Values(TimerMode::SquareWave, TimerMode::RateGenerator),
                         [](const testing::TestParamInfo<TimerMode>& info) {
                             return info.param == TimerMode::SquareWave ? std::string("Mode3") : std::string("Mode2");
                         });

// ---- On other machines: never shorter than asked, by the timer ----

struct MachineCase {
    std::string title;
    int32_t clockPpm = 0;
    TimerMode mode = TimerMode::SquareWave;
    bool biosWait = true;
    uint32_t biosWaitStep = 0;
    uint32_t phase = 0;  // microseconds of port reads before the wait, so that it starts between the BIOS's steps
};

void PrintTo(const MachineCase& row, std::ostream* os) { *os << row.title; }

class DosMeasuredWait : public testing::TestWithParam<std::tuple<MachineCase, uint32_t>> {};

// What the timer counts of the wait's real length (the machine's time) is
// at least the length asked, to a tick, and at most a BIOS step and what
// the clock's error makes of a 20 ms piece more; the wait returns what the
// timer counted, to a microsecond. Where the BIOS has no wait, each read of
// the timer costs a microsecond: the status and the two bytes of the last
// count are read outside the measured span.
TEST_P(DosMeasuredWait, LastsWhatTheTimerSays) {
    const auto& [row, ms] = GetParam();
    dos_harness::Run run = probe({"p" + std::to_string(row.phase), std::to_string(ms)});
    run.clockPpm = row.clockPpm;
    run.timerMode = row.mode;
    run.biosWait = row.biosWait;
    run.biosWaitStep = row.biosWaitStep;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    ASSERT_EQ(ending.failure, "");
    ASSERT_EQ(ending.status, 0);
    const std::vector<uint32_t> lengths = measured(ending.out);
    ASSERT_EQ(lengths.size(), 1u) << ending.out;
    const double real = static_cast<double>(ending.microseconds - row.phase);
    const double byTimer = real * (1 + row.clockPpm / 1e6);
    const double tick = 1e6 / 1193182;
    const double slack = row.biosWaitStep + 20000.0 * std::abs(row.clockPpm) / 1e6 + 3 * tick + 3;
    EXPECT_GE(byTimer, ms * 1000.0 - 2 * tick);
    EXPECT_LE(byTimer, ms * 1000.0 + slack);
    EXPECT_NEAR(lengths[0], byTimer - (row.biosWait ? 0 : 3), 2 * tick + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DosMeasuredWait,
    testing::Combine(testing::ValuesIn(std::vector<MachineCase>{
                         {"Fast2Percent", 20000},
                         {"Slow2Percent", -20000},
                         {"Fast500ppm", 500},
                         {"Slow500ppm", -500, TimerMode::RateGenerator},
                         {"NoBiosWait", 0, TimerMode::SquareWave, false},
                         {"NoBiosWaitSlowInOnes", -20000, TimerMode::RateGenerator, false},
                         {"BiosStepsOf976us", 0, TimerMode::SquareWave, true, 976},
                         // A wait that starts 1 us before the BIOS's step ends short, by nearly the step.
                         {"BiosStepsEndingShort", 0, TimerMode::SquareWave, true, 976, 975},
                         {"BiosStepsEndingShortFast", 20000, TimerMode::SquareWave, true, 976, 975},
                         {"BiosStepsEndingShortSlow", -20000, TimerMode::RateGenerator, true, 976, 500},
                     }),
                     testing::Values(1u, 20u, 21u, 120u, 1000u)),
    [](const testing::TestParamInfo<std::tuple<MachineCase, uint32_t>>& info) {
        return std::get<0>(info.param).title + "_" + std::to_string(std::get<1>(info.param)) + "ms";
    });

// ---- The rest of the platform ----

struct CallCase {
    std::string title;
    std::vector<std::string> words;
    bool console;
    std::string out;  // as DOS has it, "\r\n" and all
    std::string err;
    int status;
    std::vector<dos_harness::KeyStep> keys{};
};

void PrintTo(const CallCase& row, std::ostream* os) { *os << row.title; }

class DosCheckPlatform : public testing::TestWithParam<CallCase> {};

TEST_P(DosCheckPlatform, Answers) {
    const CallCase& row = GetParam();
    dos_harness::Run run = probe(row.words);
    run.outputToConsole = row.console;
    if (!row.keys.empty()) run.inputFile.reset();
    run.keys = row.keys;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.out, row.out);
    EXPECT_EQ(ending.err, row.err);
    EXPECT_EQ(ending.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DosCheckPlatform,
    testing::ValuesIn(std::vector<CallCase>{
        {"NameFromTheStartUp", {"name"}, false, "WAITS\r\n", "", 0},
        {"FileIsNoTerminal", {"terminal"}, false, "terminal 0\r\n", "", 0},
        {"ConsoleIsTheTerminal", {"terminal"}, true, "terminal 1\r\n", "", 0},
        {"ErrorInTextMode", {"error"}, false, "", "one\r\ntwo\r\n", 0},
        // The BIOS's ticks, 54.9 ms each: none in 54 ms, one in 55 ms; 18 in a second.
        {"ClockAtTheStart", {"clock"}, false, "clock 0\r\n", "", 0},
        {"ClockBeforeTheFirstTick", {"d54", "clock"}, false, "delay 54\r\nclock 0\r\n", "", 0},
        {"ClockAtTheFirstTick", {"d55", "clock"}, false, "delay 55\r\nclock 54\r\n", "", 0},
        {"ClockAfterASecond", {"1000", "clock"}, false, "1000 ms: 1000000 us\r\nclock 988\r\n", "", 0},
        {"BreakPointWithoutABreak", {"break"}, false, "on\r\n", "", 0},
        // Output to a file, so that DOS looks at the keyboard at the break
        // point only; the output shows nothing until the end, so the Ctrl-C
        // is typed during the port reads.
        {"CtrlCAtTheBreakPoint",
         {"1", "p10", "break", "2"},
         false,
         "1 ms: 1000 us\r\n",
         "WAITS: interrupted by Ctrl-C or Ctrl-Break\r\n",
         130,
         {{"", "\x03", false, 5}}},
        {"CtrlCAfterTheBreakPoint",
         {"1", "break", "p10", "2"},
         false,
         "1 ms: 1000 us\r\non\r\n2 ms: 2000 us\r\n",
         "",
         0,
         {{"", "\x03", false, 5}}},
        // A Ctrl-Break at the wait's end, before the output shows anything more.
        {"CtrlBreakAtTheWait",
         {"1", "2", "3"},
         true,
         "1 ms: 1000 us\r\n",
         "WAITS: interrupted by Ctrl-C or Ctrl-Break\r\n",
         130,
         {{"1 ms: 1000 us\n", "", true}}},
    }),
    [](const testing::TestParamInfo<CallCase>& info) { return info.param.title; });

}  // namespace
}  // namespace dos_test
