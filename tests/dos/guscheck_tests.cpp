// GUSCHECK.COM on the DOS machine, for what is DOS's own: the memory DOS
// gives it, its clock on exact, fast and slow machines and on a BIOS
// without the wait, a full disk, output to a file or the console, Ctrl-C
// in the march, and the instructions the march takes a port access. (Every
// row of gus-check's own tests runs on both builds in another rig.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ChildProcess.h"
#include "DosMachine.h"
#include "DosMemory.h"
#include "QuietCard.h"
#include "ScratchDir.h"
#include "VoiceStop.h"

namespace dos_test {
namespace {

using dos_harness::TimerMode;

constexpr const char* kCard = "dram=256";

dos_harness::Run check(std::vector<std::string> words) {
    static const test_support::ScratchDir dir;
    dos_harness::Run run;
    run.image = GUSCHECK_COM_IMAGE;
    run.words = std::move(words);
    run.directory = dir.path();
    run.inputFile = "";
    run.cardKeys = kCard;
    return run;
}

// Where the zeroed data end, from the link map.
uint32_t imageEnd() { return test_support::imageEndIn(GUSCHECK_COM_MAP); }

// The figures of the rate check's two lines, "N Hz at V voices (expected E)".
struct RateLine {
    long hz = 0, voices = 0, expected = 0;
};

std::vector<RateLine> rateLines(const std::string& out) {
    std::vector<RateLine> lines;
    static const std::regex line("([0-9]+) Hz at ([0-9]+) voices \\(expected ([0-9]+)\\)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        lines.push_back({std::stol((*it)[1]), std::stol((*it)[2]), std::stol((*it)[3])});
    return lines;
}

// gus-check on Linux, on the same card on its virtual clock.
test_support::Ending linuxCheck(const std::vector<std::string>& args) {
    test_support::ChildOptions options;
    options.program = GUS_CHECK_EXECUTABLE;
    options.args = args;
    options.env = {{"SONDREL_CARD", test_support::kQuietCard + "," + kCard}};
    options.underTest = true;
    test_support::ChildProcess child(options);
    return child.finish();
}

// ---- The memory DOS gives ----

struct MemoryCase {
    std::string title;
    uint32_t (*block)();
    bool runs;
};

void PrintTo(const MemoryCase& row, std::ostream* os) { *os << row.title; }

class GuscheckMemory : public testing::TestWithParam<MemoryCase> {};

// SP starts 2 bytes below the memory's end: the zeroed data and the stack
// must fit below it.
TEST_P(GuscheckMemory, StartsOnlyWhereItsStackFits) {
    ASSERT_NE(imageEnd(), 0u);
    dos_harness::Run run = check({"/LIST"});
    run.memoryBytes = GetParam().block();
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    if (GetParam().runs) {
        EXPECT_EQ(ending.status, 0);
        EXPECT_EQ(ending.err, "");
        EXPECT_NE(ending.out.find("march"), std::string::npos);
    } else {
        EXPECT_EQ(ending.status, 8);
        EXPECT_EQ(ending.out, "");
        EXPECT_EQ(ending.err, "Not enough memory.\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, GuscheckMemory,
    testing::ValuesIn(std::vector<MemoryCase>{
        {"TheImageOnly",
         [] { return static_cast<uint32_t>(std::filesystem::file_size(GUSCHECK_COM_IMAGE)) + 0x100 + 16; }, false},
        {"TheZeroedDataOnly", [] { return imageEnd() + 16; }, false},
        {"OneByteShortOfTheStack", [] { return imageEnd() + GUSCHECK_STACK_BYTES + 1; }, false},
        {"ExactlyTheStack", [] { return imageEnd() + GUSCHECK_STACK_BYTES + 2; }, true},
        {"The64KSegment", [] { return uint32_t{0x10000}; }, true},
    }),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.title; });

TEST(GuscheckProcessor, NeedsA386) {
    dos_harness::Run run = check({});
    run.processor = dos_harness::Processor::I286;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 8);
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(ending.err, "GUSCHECK needs a 386 or later.\r\n");
}

// The most the stack held in any run here, against the room the start-up
// keeps for it: 512 bytes of it spare, for the interrupts of DOS, the BIOS
// and the drivers, which run on the program's stack.
TEST(GuscheckStack, Keeps512BytesOfItsRoomSpare) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{}, {"/JSON"}, {"/?"}, {"/NOSUCH"}, {"/ONLY=voices", "/JSON"}}) {
        const dos_harness::Ending ending = dos_harness::runProgram(check(words));
        EXPECT_EQ(ending.failure, "");
        EXPECT_LE(ending.stackBytes + 512, GUSCHECK_STACK_BYTES) << testing::PrintToString(words);
        RecordProperty("stack_bytes", static_cast<int>(ending.stackBytes));
    }
}

// ---- The clock the checks trust ----

struct ClockCase {
    std::string title;
    int32_t clockPpm;
    TimerMode mode;
    bool biosWait;
    uint32_t biosWaitStep;
};

void PrintTo(const ClockCase& row, std::ostream* os) { *os << row.title; }

dos_harness::Ending rateOn(const ClockCase& row) {
    dos_harness::Run run = check({"/ONLY=rate"});
    run.clockPpm = row.clockPpm;
    run.timerMode = row.mode;
    run.biosWait = row.biosWait;
    run.biosWaitStep = row.biosWaitStep;
    return dos_harness::runProgram(run);
}

class GuscheckExactClock : public testing::TestWithParam<ClockCase> {};

// Every wait is exactly its length, so the rate check sees what the Linux
// build sees on the card's virtual clock, figure for figure.
TEST_P(GuscheckExactClock, RateAsOnLinux) {
    const dos_harness::Ending ending = rateOn(GetParam());
    ASSERT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 0) << ending.out;
    const test_support::Ending onLinux = linuxCheck({"--only=rate"});
    ASSERT_EQ(onLinux.status, 0) << test_support::describe(onLinux);
    const std::vector<RateLine> dos = rateLines(ending.out), linux = rateLines(onLinux.out);
    ASSERT_EQ(dos.size(), 2u) << ending.out;
    ASSERT_EQ(linux.size(), 2u) << onLinux.out;
    for (std::size_t i = 0; i < dos.size(); i++) {
        EXPECT_EQ(dos[i].hz, linux[i].hz);
        EXPECT_EQ(dos[i].expected, linux[i].expected);
        EXPECT_NEAR(dos[i].hz, dos[i].expected, dos[i].expected * 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(Timers, GuscheckExactClock,
                         testing::ValuesIn(std::vector<ClockCase>{
                             {"Mode3", 0, TimerMode::SquareWave, true, 0},
                             {"Mode2", 0, TimerMode::RateGenerator, true, 0},
                         }),
                         [](const testing::TestParamInfo<ClockCase>& info) { return info.param.title; });

struct OffClockCase {
    ClockCase machine;
    double off;  // the rate the check reports, against the card's: 1 - clockPpm / 1e6, about
    bool passes;
};

void PrintTo(const OffClockCase& row, std::ostream* os) { *os << row.machine.title; }

class GuscheckClock : public testing::TestWithParam<OffClockCase> {};

// A clock 2 % fast makes the card look 2 % slow, and the check fails with
// the rate it measured; a BIOS without the wait, or one that waits in steps
// of its own clock, changes nothing the check can see.
TEST_P(GuscheckClock, RateAsTheMachineMeasuresIt) {
    const OffClockCase& row = GetParam();
    const dos_harness::Ending ending = rateOn(row.machine);
    ASSERT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, row.passes ? 0 : 2) << ending.out;
    EXPECT_NE(ending.out.find(row.passes ? "rate       PASS" : "rate       FAIL"), std::string::npos) << ending.out;
    const std::vector<RateLine> lines = rateLines(ending.out);
    ASSERT_EQ(lines.size(), 2u) << ending.out;
    for (const RateLine& line : lines) {
        const double ratio = static_cast<double>(line.hz) / static_cast<double>(line.expected);
        EXPECT_NEAR(ratio, row.off, 0.004) << line.hz << " Hz, " << line.expected << " expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, GuscheckClock,
                         testing::ValuesIn(std::vector<OffClockCase>{
                             {{"Fast2Percent", 20000, TimerMode::SquareWave, true, 0}, 0.98, false},
                             {{"Slow2Percent", -20000, TimerMode::SquareWave, true, 0}, 1.02, false},
                             {{"Fast2PercentMode2", 20000, TimerMode::RateGenerator, true, 0}, 0.98, false},
                             {{"NoBiosWait", 0, TimerMode::SquareWave, false, 0}, 1.0, true},
                             {{"NoBiosWaitSlow", -20000, TimerMode::SquareWave, false, 0}, 1.02, false},
                             {{"BiosStepsOf976us", 0, TimerMode::SquareWave, true, 976}, 1.0, true},
                         }),
                         [](const testing::TestParamInfo<OffClockCase>& info) { return info.param.machine.title; });

// ---- Standard output ----

// A disk that holds 10 bytes: what fits is written, and the run ends with
// the platform's status.
TEST(GuscheckOutput, AFullDiskEndsWithThePlatformStatus) {
    dos_harness::Run run = check({"/ONLY=detect"});
    run.outputRoom = 10;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 8);
    EXPECT_EQ(ending.out.size(), 10u);
    EXPECT_EQ(ending.err, "GUSCHECK: cannot write standard output\r\n");
}

// The writes of the console's output that are the progress line: each one
// begins with a carriage return and holds no line end.
std::string lessTheProgress(const dos_harness::Ending& ending, std::size_t& progressWrites) {
    std::string kept;
    progressWrites = 0;
    std::size_t from = 0;
    for (std::size_t to : ending.outputWrites) {
        const std::string write = ending.out.substr(from, to - from);
        from = to;
        if (!write.empty() && write[0] == '\r' && write.find('\n') == std::string::npos)
            progressWrites++;
        else
            kept += write;
    }
    return kept;
}

// Into a file the progress line never shows; at the console it does, in
// writes of its own, and the rest is byte for byte the file's.
TEST(GuscheckOutput, AFileHasTheConsolesBytesLessTheProgress) {
    dos_harness::Run run = check({"/MARCH"});
    const dos_harness::Ending toFile = dos_harness::runProgram(run);
    run.outputToConsole = true;
    const dos_harness::Ending toConsole = dos_harness::runProgram(run);
    ASSERT_EQ(toFile.failure, "");
    ASSERT_EQ(toConsole.failure, "");
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toConsole.status, 0);
    std::size_t progressWrites = 0;
    EXPECT_EQ(lessTheProgress(toConsole, progressWrites), toFile.out);
    EXPECT_GT(progressWrites, 10u);
    EXPECT_EQ(std::regex_search(toFile.out, std::regex("\r[^\n]")), false);
    EXPECT_NE(toConsole.out.find("\rmarch: "), std::string::npos);
}

// ---- Ctrl-C in the march ----

struct BreakCase {
    std::string title;
    bool console;
};

void PrintTo(const BreakCase& row, std::ostream* os) { *os << row.title; }

class GuscheckBreak : public testing::TestWithParam<BreakCase> {};

// At the console DOS sees the Ctrl-C at the next write of the progress
// line; into a file nothing is written until the end, and the march's
// break point (a keyboard check every 1/256 of its work) is the only way
// in: the Ctrl-C comes half-way through the march's port accesses.
TEST_P(GuscheckBreak, EndsTheMarchWithTheCardSilent) {
    dos_harness::Run run = check({"/ONLY=march"});
    run.outputToConsole = GetParam().console;
    run.inputFile.reset();
    uint64_t before = 0;
    {
        const dos_harness::Ending whole = dos_harness::runProgram(run);
        ASSERT_EQ(whole.status, 0);
        before = whole.cardAccesses;
    }
    if (GetParam().console)
        run.keys = {{"\rmarch: ", "\x03"}};
    else
        run.keys = {{"", "\x03", false, before / 2}};
    std::vector<Access> accesses;
    run.onPortAccess = [&](platform::TraceOp op, uint16_t port, uint16_t value) {
        accesses.push_back({op, port, value});
    };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 130);
    EXPECT_EQ(ending.err, "GUSCHECK: interrupted by Ctrl-C or Ctrl-Break\r\n");
    EXPECT_LT(ending.cardAccesses, before);
    EXPECT_EQ(ending.runningVoices, 0u);
    EXPECT_EQ(checkStopOfEveryVoice(accesses), "");
    // What was printed before the break went out, whole lines, and no march.
    std::size_t progressWrites = 0;
    const std::string out = lessTheProgress(ending, progressWrites);
    EXPECT_NE(out.find("GUS card at 0x220"), std::string::npos) << out;
    EXPECT_EQ(out.find("march "), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, GuscheckBreak,
                         testing::ValuesIn(std::vector<BreakCase>{{"AtTheConsole", true}, {"IntoAFile", false}}),
                         [](const testing::TestParamInfo<BreakCase>& info) { return info.param.title; });

// ---- The DOS spelling of the options ----

struct SpellingCase {
    std::string title;
    std::vector<std::string> dos;    // as typed at the DOS prompt
    std::vector<std::string> linux;  // the same run as gus-check's long options
};

void PrintTo(const SpellingCase& row, std::ostream* os) { *os << row.title; }

class GuscheckSpelling : public testing::TestWithParam<SpellingCase> {};

// Each DOS spelling makes the run its long options make on Linux: the same
// report, byte for byte once "\r\n" is read as "\n", and the same status.
TEST_P(GuscheckSpelling, RunsAsTheLongOptionsDo) {
    const dos_harness::Ending dos = dos_harness::runProgram(check(GetParam().dos));
    ASSERT_EQ(dos.failure, "");
    const test_support::Ending onLinux = linuxCheck(GetParam().linux);
    EXPECT_EQ(dos.status, onLinux.status);
    EXPECT_EQ(dos_harness::unixText(dos.out), onLinux.out);
    EXPECT_EQ(dos.err, "");
}

INSTANTIATE_TEST_SUITE_P(Options, GuscheckSpelling,
                         testing::ValuesIn(std::vector<SpellingCase>{
                             {"OnlyInCapitals", {"/ONLY=BANKS,Address"}, {"--only=banks,address"}},
                             {"OnlyWithItsListApart", {"/only", "voices"}, {"--only", "voices"}},
                             {"OnlyWithAColon", {"/Only:irq"}, {"--only=irq"}},
                             {"JsonInAnyCase", {"/json", "/ONLY=databus"}, {"--json", "--only=databus"}},
                             {"AbbreviatedJson", {"/J", "/O=detect"}, {"--json", "--only=detect"}},
                             {"March", {"/MARCH", "/ONLY=banks"}, {"--march", "--only=banks"}},
                             {"FullInLowerCase", {"/full", "/only=detect"}, {"--full", "--only=detect"}},
                             {"LongOptionsToo", {"--only=rate"}, {"--only=rate"}},
                         }),
                         [](const testing::TestParamInfo<SpellingCase>& info) { return info.param.title; });

// Help, version and a word that is no option, as DOS spells them.
TEST(GuscheckSpelling, HelpVersionAndRefusals) {
    const dos_harness::Ending help = dos_harness::runProgram(check({"/?"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: GUSCHECK [OPTION]...\r\n", 0), 0u) << help.out;
    for (const char* option : {"/ONLY", "/LIST", "/MARCH", "/FULL", "/JSON", "/?"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(dos_harness::runProgram(check({"/help"})).out, help.out);

    const dos_harness::Ending version = dos_harness::runProgram(check({"/Version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "GUSCHECK (SONDREL) " SONDREL_VERSION "\r\n");

    const dos_harness::Ending unknown = dos_harness::runProgram(check({"/X"}));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "GUSCHECK: invalid option '/X'\r\nTry 'GUSCHECK /?' for more information.\r\n");

    const dos_harness::Ending noCheck = dos_harness::runProgram(check({"/ONLY=banks,nosuch"}));
    EXPECT_EQ(noCheck.status, 1);
    EXPECT_EQ(noCheck.err.rfind("GUSCHECK: unknown check 'nosuch'", 0), 0u) << noCheck.err;
}

// ---- A 386's speed ----

// The march's instructions a port access, the machine's own count (the same
// on every host): the instructions and the port accesses of a run with the
// march less those of one with detect and banks alone. The image is made
// small (-Oz) to fit its segment, all but the march (-O2): 7.5 so (13.6 at -Oz).
TEST(GuscheckSpeed, TheMarchKeepsToItsBudgetAPortAccess) {
    const dos_harness::Ending setUp = dos_harness::runProgram(check({"/ONLY=detect"}));
    const dos_harness::Ending marched = dos_harness::runProgram(check({"/ONLY=march"}));
    ASSERT_EQ(setUp.status, 0);
    ASSERT_EQ(marched.status, 0);
    const uint64_t accesses = marched.cardAccesses - setUp.cardAccesses;
    ASSERT_GT(accesses, 35u * 256 * 1024);  // 35 a byte of the 256 KB
    const double perAccess = static_cast<double>(marched.instructions - setUp.instructions) / accesses;
    RecordProperty("march_instructions_per_port_access", std::to_string(perAccess));
    std::printf("the march: %.2f instructions a port access\n", perAccess);
    EXPECT_LE(perAccess, 8.0);
}

}  // namespace
}  // namespace dos_test
