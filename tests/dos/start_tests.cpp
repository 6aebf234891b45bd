// SONDREL.COM's start and end on a real machine: the memory DOS gives it
// (under both rules for where SP starts), the processor it needs, Ctrl-C
// and Ctrl-Break, and the instructions its longest loop takes on a 386.
#include <gtest/gtest.h>

#include <filesystem>

#include "DosMachine.h"
#include "DosMemory.h"
#include "Expected.h"
#include "ScratchDir.h"
#include "VoiceStop.h"

namespace dos_harness {

void PrintTo(StackStart rule, std::ostream* os) { *os << (rule == StackStart::BlockTop ? "SpAtItsTop" : "SpAtFFFE"); }

}  // namespace dos_harness

namespace dos_test {
namespace {

using dos_harness::Processor;
using dos_harness::StackStart;
using test_support::banner;
using test_support::format;
using test_support::loaded;
using test_support::playing;
using test_support::ScratchDir;
using test_support::setUp;
using test_support::stopped;

const ScratchDir& disk() {
    static const ScratchDir dir;
    static const bool written = [] {
        std::vector<uint8_t> data(20000);
        for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + 1);
        dir.write("GUITAR.SAM", data);
        data.resize(3000);
        dir.write("SHORT.SAM", data);  // few blocks even through a buffer of a few bytes
        return true;
    }();
    (void)written;
    return dir;
}

dos_harness::Run dosRun(std::vector<std::string> words) {
    dos_harness::Run run;
    run.image = SONDREL_COM_IMAGE;
    run.words = std::move(words);
    run.directory = disk().path();
    run.inputFile = "";
    return run;
}

// ---- The memory DOS gives ----

constexpr uint32_t Paragraph = 16;
constexpr uint32_t StackBytes = 2048;

uint32_t paragraphs(uint32_t bytes) { return (bytes + Paragraph - 1) / Paragraph * Paragraph; }

// The least whole paragraphs in which the heap's largest block is at least
// largest bytes (none at all: the least in which the program starts).
uint32_t blockFor(uint32_t largest) { return paragraphs(test_support::memoryForLargestBlock(largest)); }

// What the run prints in a block of these bytes: the buffer it falls back
// to (16384 down to 1) is the largest that fits the heap below the stack.
struct MemoryOutcome {
    std::string out;
    std::string err;
    int status;
};

MemoryOutcome outcomeIn(uint32_t block, StackStart rule) {
    // SP at FFFE is moved to the last word of the block's last paragraph.
    const uint32_t top = std::min<uint32_t>(rule == StackStart::SegmentTop ? paragraphs(block) : block, 0x10000) - 2;
    if (top < test_support::imageEnd() + StackBytes) return {"", "Not enough memory.\r\n", 8};
    const uint32_t heapStart = (test_support::imageEnd() + 1) / 2 * 2;
    const uint32_t heap = top - StackBytes - heapStart;
    const uint32_t largest = heap >= 4 ? heap - 4 : 0;
    uint32_t buffer = 16384;
    while (buffer > largest) buffer >>= 1;
    if (buffer == 0) return {banner() + setUp() + "Unable to allocate data buffer.\n", "", 4};
    return {banner() + setUp() + loaded("short", 3000, buffer) + playing("short") + stopped("short"), "", 0};
}

struct MemoryCase {
    std::string title;
    uint32_t (*block)();
};

void PrintTo(const MemoryCase& row, std::ostream* os) { *os << row.title; }

class DosMemoryGiven : public testing::TestWithParam<std::tuple<MemoryCase, StackStart>> {};

// Every run ends with the status its memory allows, and the machine stops any
// run that writes a byte outside the block.
TEST_P(DosMemoryGiven, EndsAsTheMemoryAllows) {
    const auto& [row, stackStart] = GetParam();
    ASSERT_NE(test_support::imageEnd(), 0u);
    dos_harness::Run run = dosRun({"short"});
    run.memoryBytes = row.block();
    run.stackStart = stackStart;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    const MemoryOutcome expected = outcomeIn(run.memoryBytes, stackStart);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(dos_harness::unixText(ending.out), expected.out);
    EXPECT_EQ(ending.err, expected.err);
    EXPECT_EQ(ending.status, expected.status);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, DosMemoryGiven,
    testing::Combine(
        testing::ValuesIn(std::vector<MemoryCase>{
            {"TheImageOnly",
             [] { return paragraphs(static_cast<uint32_t>(std::filesystem::file_size(SONDREL_COM_IMAGE)) + 0x100); }},
            {"ZeroedDataAndHalfTheStack", [] { return paragraphs(test_support::imageEnd() + StackBytes / 2); }},
            {"JustBelowTheStack", [] { return blockFor(0) - Paragraph; }},
            // SP exactly where the stack fits, where DOS gives SP to the byte.
            {"ExactlyTheStack", [] { return test_support::imageEnd() + StackBytes + 2; }},
            {"TheStackAndNoHeap", [] { return blockFor(0); }},
            {"OneByteBuffer", [] { return blockFor(1); }},
            {"JustBelow2048", [] { return blockFor(2048) - Paragraph; }},
            {"The2048Buffer", [] { return blockFor(2048); }},
            {"JustBelow16384", [] { return blockFor(16384) - Paragraph; }},
            {"The16384Buffer", [] { return blockFor(16384); }},
            {"JustBelow64K", [] { return uint32_t{0x10000 - Paragraph}; }},
            {"The64KSegment", [] { return uint32_t{0x10000}; }},
            {"JustAbove64K", [] { return uint32_t{0x10800}; }},
            {"MoreThanTheSegment", [] { return uint32_t{0x30000}; }},
        }),
        testing::Values(StackStart::BlockTop, StackStart::SegmentTop)),
    [](const testing::TestParamInfo<std::tuple<MemoryCase, StackStart>>& info) {
        return std::get<0>(info.param).title +
               (std::get<1>(info.param) == StackStart::BlockTop ? "_SpAtItsTop" : "_SpAtFFFE");
    });

// ---- The processor ----

struct ProcessorCase {
    std::string title;
    Processor processor;
};

void PrintTo(const ProcessorCase& row, std::ostream* os) { *os << row.title; }

class DosProcessor : public testing::TestWithParam<ProcessorCase> {};

// The check runs before any 386 instruction, which would stop the machine.
TEST_P(DosProcessor, OnlyA386Runs) {
    dos_harness::Run run = dosRun({"-p"});
    run.processor = GetParam().processor;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    if (run.processor == Processor::I386) {
        EXPECT_EQ(ending.status, 0);
        EXPECT_NE(ending.out.find("GUS detected at base address 0x220."), std::string::npos);
        EXPECT_EQ(ending.err, "");
    } else {
        EXPECT_EQ(ending.status, 8);
        EXPECT_EQ(ending.out, "");
        EXPECT_EQ(ending.err, "SONDREL needs a 386 or later.\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, DosProcessor,
                         testing::ValuesIn(std::vector<ProcessorCase>{
                             {"I386", Processor::I386}, {"I286", Processor::I286}, {"I8086", Processor::I8086}}),
                         [](const testing::TestParamInfo<ProcessorCase>& info) { return info.param.title; });

// ---- Ctrl-C and Ctrl-Break ----

struct BreakCase {
    std::string title;
    std::vector<std::string> words;
    std::string cue;
    bool ctrlBreak;  // else a Ctrl-C
    uint32_t runningBefore;
    int linesAfter;  // the line ends printed after the cue, the cue's own included
};

void PrintTo(const BreakCase& row, std::ostream* os) { *os << row.title; }

class DosBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(DosBreak, EndsWithEveryVoiceStopped) {
    const BreakCase& row = GetParam();
    dos_harness::Run run = dosRun(row.words);
    run.inputFile.reset();
    run.outputToConsole = true;
    run.cardKeys = "dram=256";
    run.keys = {{row.cue, row.ctrlBreak ? "" : "\x03", row.ctrlBreak}};
    std::vector<Access> accesses;
    run.onPortAccess = [&](platform::TraceOp op, uint16_t port, uint16_t value) {
        accesses.push_back({op, port, value});
    };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 130);
    EXPECT_EQ(ending.err, "SONDREL: interrupted by Ctrl-C or Ctrl-Break\r\n");
    // It ends at the next point that looks: after the cue, whole lines only,
    // as many as were printed before that point.
    const std::string out = dos_harness::unixText(ending.out);
    const std::size_t cue = out.find(row.cue);
    ASSERT_NE(cue, std::string::npos);
    const std::string after = out.substr(cue + row.cue.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n') + std::count(after.begin(), after.end(), '\r'),
              row.linesAfter)
        << after;
    EXPECT_TRUE(after.empty() || after.back() == '\n' || after.back() == '\r') << after;
    EXPECT_EQ(ending.runningVoices, 0u);
    EXPECT_EQ(checkStopOfEveryVoice(accesses), "");
    // Voice 0 was playing: the stop set its stop pair.
    if (row.runningBefore != 0) {
        bool stopWritten = false;
        for (std::size_t i = 1; i < accesses.size(); i++)
            stopWritten = stopWritten || (accesses[i - 1].port == 0x323 && accesses[i - 1].value == 0x00 &&
                                          accesses[i].port == 0x325 && (accesses[i].value & 3) == 3);
        EXPECT_TRUE(stopWritten);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DosBreak,
                         testing::ValuesIn(std::vector<BreakCase>{
                             // Seen by DOS at the next progress line, at the end of its printf.
                             {"CtrlCInTheTest", {"-t"}, "20000\r", false, 0, 1},
                             {"CtrlBreakInTheTest", {"-t"}, "20000\r", true, 0, 0},
                             // Seen by DOS at the look for a key before the next line.
                             {"CtrlCInTheDump", {"-d"}, "   f0:", false, 0, 1},
                             {"CtrlBreakInTheDump", {"-d"}, "   f0:", true, 0, 1},
                             // Seen by DOS at the look for a key, after the next status line.
                             {"CtrlCWhilePlaying", {"guitar"}, " md 0x", false, 1, 2},
                             // At the end of the wait that follows the status line's write.
                             {"CtrlBreakWhilePlaying", {"guitar"}, " md 0x", true, 1, 1},
                             // Read by getch at the page pause, Ctrl-C is the key 3.
                             {"CtrlCAtAPagePause", {"-d"}, format("%5x:", 23 * 24), false, 0, 1},
                         }),
                         [](const testing::TestParamInfo<BreakCase>& info) { return info.param.title; });

// A break before the card is found stops no voice: no port is touched at
// the banner, and none after a detection that found nothing (the ports of
// the base past the last would belong to something else).
struct EarlyBreakCase {
    std::string title;
    std::string cardKeys;
    dos_harness::KeyStep step;
};

void PrintTo(const EarlyBreakCase& row, std::ostream* os) { *os << row.title; }

class DosEarlyBreak : public testing::TestWithParam<EarlyBreakCase> {};

TEST_P(DosEarlyBreak, TouchesNoMorePorts) {
    const EarlyBreakCase& row = GetParam();
    dos_harness::Run run = dosRun({});
    run.inputFile.reset();
    run.outputToConsole = true;
    run.cardKeys = row.cardKeys;
    std::size_t unbroken = 0, broken = 0;
    run.onPortAccess = [&unbroken](platform::TraceOp, uint16_t, uint16_t) { unbroken++; };
    (void)dos_harness::runProgram(run);
    run.keys = {row.step};
    run.onPortAccess = [&broken](platform::TraceOp, uint16_t, uint16_t) { broken++; };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 130);
    EXPECT_EQ(ending.err, "SONDREL: interrupted by Ctrl-C or Ctrl-Break\r\n");
    EXPECT_EQ(broken, row.cardKeys.empty() ? 0u : unbroken);
}

INSTANTIATE_TEST_SUITE_P(BeforeTheCard, DosEarlyBreak,
                         testing::ValuesIn(std::vector<EarlyBreakCase>{
                             {"CtrlBreakAtTheBanner", "", {"diagnostic for the GUS card\n", "", true}},
                             // Seen by DOS at the next write, of "GUS not detected!".
                             {"CtrlCWhileNoCardAnswers", "base=none", {"diagnostic for the GUS card\n", "\x03", false}},
                         }),
                         [](const testing::TestParamInfo<EarlyBreakCase>& info) { return info.param.title; });

// ---- A 386's speed ----

// The count of instructions is the machine's own, the same on every host:
// the test of 1 MB keeps to 48 instructions a byte.
TEST(DosSpeed, TheTestOfOneMegabyteKeepsToItsBudget) {
    dos_harness::Run run = dosRun({});
    run.cardKeys = "dram=1024";
    const dos_harness::Ending setUpOnly = dos_harness::runProgram(run);
    ASSERT_EQ(setUpOnly.status, 0);
    run.words = {"-t"};
    const dos_harness::Ending tested = dos_harness::runProgram(run);
    ASSERT_EQ(tested.status, 0);
    EXPECT_LE(tested.instructions, 50'000'000u);
    EXPECT_LE(tested.instructions - setUpOnly.instructions, 48u * 0x100000);
}

}  // namespace
}  // namespace dos_test
