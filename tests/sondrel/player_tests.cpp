// The sample player: loading, conversion into DRAM, the voice it programs and
// the monitor that shows the voice while it plays.
#include <cstdio>
#include <fstream>

#include "Card.h"
#include "Cases.h"
#include "DosRig.h"

namespace sondrel_test {
namespace {

const std::string Unsigned = "Converting unsigned data.\n";
const std::string Swapping = "Swapping data bytes.\n";
constexpr uint32_t PageBytes = 24 * 24;

// What the monitor reads of voice 0 while it plays: the mode the player set
// with the stop pair clear, and the volume control 0x0A that the player
// wrote; its bit 0, the ramp-stopped flag, is the card's to report.
constexpr unsigned Playing8Bit = 0x08;
constexpr unsigned Playing16Bit = 0x0c;
constexpr unsigned PlayerVolumeControl = 0x0a;
// 22000 Hz as the card holds it under 14 active voices: 511 units of 43 Hz.
constexpr unsigned DefaultRate = 511 * 43;

std::string noFile(const std::string& name) { return "Error opening sample file " + name + ".\n"; }

std::string readError(const std::string& name) { return "\rError reading from sample file " + name + ".      \n"; }

class Player : public testing::TestWithParam<RunCase> {};

TEST_P(Player, Run) { expectRun(GetParam()); }
TEST_P(Player, RunOnDos) { expectDosRun(GetParam()); }

// Standard input holds one key or none (its end counts as a key), so the
// monitor finds a key waiting and stops the voice before any status line.
INSTANTIATE_TEST_SUITE_P(
    Loading, Player,
    testing::ValuesIn(std::vector<RunCase>{
        {"MissingFile", {"missing.sam"}, "", setUp() + noFile("missing.sam"), 3},
        {"ExtensionIsAppended", {"plain"}, "", setUp() + noFile("plain"), 3},
        {"DefaultExtension", {"piano"}, "", setUp() + played("piano", 3000), 0, "k"},
        {"DotOnlyInADirectoryPart", {"dir.d/piano"}, "", setUp() + played("dir.d/piano", 2000), 0, "k"},
        {"EmptyFile", {"empty"}, "", setUp() + "Allocated 16384 bytes for data buffer.\n" + readError("empty"), 5},
        {"EmptyFileAfterItsNotices",
         {"-u", "-b16", "-w", "empty"},
         "",
         setUp() + "Allocated 16384 bytes for data buffer.\n" + Unsigned + Swapping + readError("empty"),
         5},
        {"ShorterThanTheBuffer", {"short.sam"}, "", setUp() + played("short.sam", 1000), 0, "k"},
        {"ExactlyOneBuffer", {"one.raw"}, "", setUp() + played("one.raw", 16384), 0},
        {"ExactlyTwoBuffers", {"two.raw"}, "", setUp() + played("two.raw", 32768), 0},
        {"TwoFullBlocksAndAShortOne", {"three.raw"}, "", setUp() + played("three.raw", 40000), 0},
        {"SixteenBitOddLength", {"-b16", "five.sam"}, "", setUp() + played("five.sam", 5), 0},
        {"EightBitSwapHasNoNotice", {"-w", "signs.sam"}, "", setUp() + played("signs.sam", 4), 0},
        {"UnsignedNoticeBeforeSwapping",
         {"-w", "-u", "-b16", "quad.sam"},
         "",
         setUp() + played("quad.sam", 4, Unsigned + Swapping),
         0},
        {"TwoFiles",
         {"short.sam", "elevens.sam"},
         "",
         setUp() + played("short.sam", 1000) + played("elevens.sam", 30),
         0,
         "kk"},
        {"OptionsAfterANameApplyToIt",
         {"short.sam", "-u", "elevens.sam"},
         "",
         setUp() + played("short.sam", 1000, Unsigned) + played("elevens.sam", 30, Unsigned),
         0},
        {"MissingFileEndsTheRun",
         {"-z", "missing.sam", "short.sam"},
         "dram=256",
         setUp(256) + noFile("missing.sam"),
         3},
        {"LaterFileMissing",
         {"short.sam", "missing.sam"},
         "",
         setUp() + played("short.sam", 1000) + noFile("missing.sam"),
         3},
        // The working name holds 127 characters, ".SAM" included where it is added.
        {"LongestNameWithoutDot", {std::string(123, 'n')}, "", setUp() + played(std::string(123, 'n'), 5), 0},
        {"NameTooLongWithoutDot", {std::string(124, 'n')}, "", setUp() + noFile(std::string(124, 'n')), 3},
        {"LongestNameWithDot",
         {std::string(124, 'd') + ".sa"},
         "",
         setUp() + played(std::string(124, 'd') + ".sa", 5),
         0},
        {"NameTooLongWithDot", {std::string(125, 'd') + ".sa"}, "", setUp() + noFile(std::string(125, 'd') + ".sa"), 3},
        {"AfterTheTestBeforeTheClearAndDump",
         {"-d", "-z", "short.sam", "-t"},
         "dram=256",
         setUp(256) + testPassed(0x40000) + played("short.sam", 1000) + cleared() + "Dumping DRAM.\n" + dumpStopped(0),
         2},
    }),
    caseTitle);

// What the loaded data looks like in DRAM, seen through the first page of a
// dump. The key waiting from the start is taken by the player, so the dump
// finds none and shows its page.
class LoadedDram : public testing::TestWithParam<PageCase> {};

TEST_P(LoadedDram, FirstPage) { expectFirstPage(GetParam()); }
TEST_P(LoadedDram, FirstPageOnDos) { expectDosFirstPage(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conversions, LoadedDram,
                         testing::ValuesIn(std::vector<PageCase>{
                             {"Unsigned8Bit",
                              {"-u", "signs.sam", "-d"},
                              setUp(256) + played("signs.sam", 4, Unsigned),
                              overwritten(afterSizing(PageBytes), {0x80, 0x00, 0x7f, 0xff}),
                              "k"},
                             {"Swap8BitChangesNothing",
                              {"-w", "signs.sam", "-d"},
                              setUp(256) + played("signs.sam", 4),
                              overwritten(afterSizing(PageBytes), {0x00, 0x80, 0xff, 0x7f}),
                              "k"},
                             {"Signed16AsRead",
                              {"-b16", "quad.sam", "-d"},
                              setUp(256) + played("quad.sam", 4),
                              overwritten(afterSizing(PageBytes), {0x12, 0x34, 0x56, 0x78}),
                              "k"},
                             {"Swap16",
                              {"-b16", "-w", "quad.sam", "-d"},
                              setUp(256) + played("quad.sam", 4, Swapping),
                              overwritten(afterSizing(PageBytes), {0x34, 0x12, 0x78, 0x56}),
                              "k"},
                             {"Unsigned16",
                              {"-b16", "-u", "quad.sam", "-d"},
                              setUp(256) + played("quad.sam", 4, Unsigned),
                              overwritten(afterSizing(PageBytes), {0x12, 0xb4, 0x56, 0xf8}),
                              "k"},
                             {"Unsigned16SilenceIsZero",
                              {"-b16", "-u", "silence16.sam", "-d"},
                              setUp(256) + played("silence16.sam", 2, Unsigned),
                              overwritten(afterSizing(PageBytes), {0x00, 0x00}),
                              "k"},
                             {"SwapBeforeTheConversion",
                              {"-b16", "-u", "-w", "quad.sam", "-d"},
                              setUp(256) + played("quad.sam", 4, Unsigned + Swapping),
                              overwritten(afterSizing(PageBytes), {0x34, 0x92, 0x78, 0xd6}),
                              "k"},
                             {"OddLastByteLeftAsRead",
                              {"-b16", "-u", "-w", "five.sam", "-d"},
                              setUp(256) + played("five.sam", 5, Unsigned + Swapping),
                              overwritten(afterSizing(PageBytes), {0x34, 0x92, 0x78, 0xd6, 0x9a}),
                              "k"},
                             {"SecondFileOverTheFirst",
                              {"short.sam", "elevens.sam", "-d"},
                              setUp(256) + played("short.sam", 1000) + played("elevens.sam", 30),
                              overwritten(overwritten(afterSizing(PageBytes), rampBytes(1000)),
                                          std::vector<uint8_t>(30, 0x11)),
                              "kk"},
                             {"FileOverTheTestPattern",
                              {"-t", "signs.sam", "-d"},
                              setUp(256) + testPassed(0x40000) + played("signs.sam", 4),
                              overwritten(std::vector<uint8_t>(PageBytes, 0xf0), {0x00, 0x80, 0xff, 0x7f}),
                              "k"},
                         }),
                         pageCaseTitle);

// ---- At the card's ports ----

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A fresh card that has received every access of a run's trace, in order:
// the card as the run left it, read back through its ports.
class ReplayedCard {
public:
    explicit ReplayedCard(const std::vector<std::string>& trace) : card_(config()) {
        for (const std::string& line : trace) {
            char op[8] = {};
            unsigned port = 0;
            unsigned value = 0;
            const int fields = std::sscanf(line.c_str(), "%7s %x %x", op, &port, &value);
            EXPECT_GE(fields, 2) << "not a trace line: " << line;
            const std::string name = op;
            if (name == "outb")
                card_.outb(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
            else if (name == "outw")
                card_.outw(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
            else if (name == "inb")
                (void)card_.inb(static_cast<uint16_t>(port));
            else if (name == "inw")
                (void)card_.inw(static_cast<uint16_t>(port));
            else
                ADD_FAILURE() << "not a trace line: " << line;
        }
    }

    uint8_t read8(uint8_t voice, uint8_t index) {
        select(voice, index);
        return card_.inb(0x325);
    }
    uint16_t read16(uint8_t voice, uint8_t index) {
        select(voice, index);
        return card_.inw(0x324);
    }
    // A voice address register pair (high, low) as a whole sample address.
    uint32_t address(uint8_t voice, uint8_t highIndex) {
        return (uint32_t{read16(voice, highIndex)} & 0x1fff) << 7 | read16(voice, highIndex + 1) >> 9;
    }
    uint8_t dram(uint32_t address) const { return card_.peekDram(address); }

private:
    static card::Config config() {
        card::Config config;
        config.clock = card::ClockMode::Virtual;
        return config;
    }
    void select(uint8_t voice, uint8_t index) {
        card_.outb(0x322, voice);
        card_.outb(0x323, index);
    }

    card::Card card_;
};

// The port trace from the load's page select to the end of the run: the
// block of a 16-bit file of 4 bytes, the voice set-up in its order, then,
// with a key waiting, the start and at once the stop. Reads are compared by
// port only; what they return is the card's.
TEST(PlayerPorts, LoadAndVoiceSetUpInOrder) {
    const ScratchDir traceDir;
    const std::string tracePath = traceDir.path() + "/ports.trace";
    const Outcome outcome = run(inSampleDir({"-b16", "quad.sam"}, "trace=" + tracePath));
    expectOutcome(outcome, setUp() + played("quad.sam", 4), 0);

    const std::vector<std::string> expected = {
        // The block: page 0, then the low address before every byte.
        "outb 0x323 0x44",
        "outb 0x325 0x00",
        "outb 0x323 0x43",
        "outw 0x324 0x0000",
        "outb 0x327 0x12",
        "outw 0x324 0x0001",
        "outb 0x327 0x34",
        "outw 0x324 0x0002",
        "outb 0x327 0x56",
        "outw 0x324 0x0003",
        "outb 0x327 0x78",
        // Stop voice 0 and its ramp (both stopped since the reset: read, not written).
        "outb 0x322 0x00",
        "outb 0x323 0x80",
        "inb  0x325",
        "outb 0x323 0x8d",
        "inb  0x325",
        // 16-bit looping mode with the stop pair kept, volume control 0x0A.
        "outb 0x323 0x80",
        "inb  0x325",
        "outb 0x323 0x00",
        "outb 0x325 0x0f",
        "outb 0x323 0x0d",
        "outb 0x325 0x0a",
        // Loop end 1 (the last byte 3, halved), loop start 0, position 0.
        "outb 0x323 0x04",
        "outw 0x324 0x0000",
        "outb 0x323 0x05",
        "outw 0x324 0x0200",
        "outb 0x323 0x02",
        "outw 0x324 0x0000",
        "outb 0x323 0x03",
        "outw 0x324 0x0000",
        "outb 0x323 0x0a",
        "outw 0x324 0x0000",
        "outb 0x323 0x0b",
        "outw 0x324 0x0000",
        // 14 active voices, then 22000 Hz in units of 43 Hz, then the volume.
        "outb 0x323 0x0e",
        "outb 0x325 0xcd",
        "outb 0x323 0x01",
        "outw 0x324 0x01ff",
        "outb 0x323 0x09",
        "outw 0x324 0xf800",
        // Start, and with the key already waiting, stop.
        "outb 0x323 0x80",
        "inb  0x325",
        "outb 0x323 0x00",
        "outb 0x325 0x0c",
        "outb 0x323 0x80",
        "inb  0x325",
        "outb 0x323 0x00",
        "outb 0x325 0x0f",
    };
    const std::vector<std::string> trace = fileLines(tracePath);
    std::size_t from = trace.size();
    for (std::size_t i = 0; i < trace.size(); i++)
        if (trace[i] == "outb 0x323 0x44") from = i;
    ASSERT_LT(from, trace.size()) << "no page select in the trace";
    std::vector<std::string> tail(trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end());
    for (std::string& line : tail)
        if (line.rfind("inb ", 0) == 0) line.resize(std::string("inb  0x325").size());
    EXPECT_EQ(tail, expected);

    // What the load and the set-up must leave, in whatever order they get
    // there: the file's bytes at the start of DRAM, and voice 0 over them as a
    // 16-bit looping voice, stopped, its ramp as the player set it, at 22000
    // Hz and the player's volume, with 14 voices active.
    ReplayedCard card(trace);
    EXPECT_EQ((std::vector<unsigned>{card.dram(0), card.dram(1), card.dram(2), card.dram(3)}),
              (std::vector<unsigned>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(card.read8(0, 0x80), Playing16Bit | 0x03) << "mode: 16-bit, looping, stopped";
    EXPECT_EQ(card.read8(0, 0x8d) & ~0x01u, PlayerVolumeControl) << "volume control";
    EXPECT_EQ(card.address(0, 0x82), 0u) << "loop start";
    EXPECT_EQ(card.address(0, 0x84), 1u) << "loop end: the second 16-bit sample";
    EXPECT_EQ(card.read16(0, 0x81) * 43u, DefaultRate) << "frequency";
    EXPECT_EQ(card.read16(0, 0x89), 0xf800) << "volume";
    EXPECT_EQ((card.read8(0, 0x8e) & 0x1f) + 1u, 14u) << "active voices";
}

// Between the start and the stop of the voice, the monitor's passes: in each,
// the seven registers in the order mode, position (high, low), loop start,
// loop end, frequency, volume, volume control, one pass per status line.
TEST(PlayerPorts, MonitorReadsEachPassInOrder) {
    const ScratchDir traceDir;
    const std::string tracePath = traceDir.path() + "/ports.trace";
    const Outcome outcome = watchPlayback(inSampleDir({"elevens.sam"}, "trace=" + tracePath), 1, 3);
    const auto blocks = monitored(
        outcome.out, {banner() + setUp() + loaded("elevens.sam", 30) + playing("elevens.sam"), stopped("elevens.sam")});
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_GE(blocks[0].size(), 3u);

    // The register selects after the volume is set, up to the end of the run.
    const std::vector<std::string> trace = fileLines(tracePath);
    std::size_t from = trace.size();
    for (std::size_t i = 0; i < trace.size(); i++)
        if (trace[i] == "outw 0x324 0xf800") from = i + 1;
    ASSERT_LT(from, trace.size()) << "the volume is never set";
    std::vector<std::string> selects;
    for (std::size_t i = from; i < trace.size(); i++)
        if (trace[i].rfind("outb 0x323 ", 0) == 0) selects.push_back(trace[i].substr(11));

    const std::vector<std::string> pass = {"0x80", "0x8a", "0x8b", "0x82", "0x83",
                                           "0x84", "0x85", "0x81", "0x89", "0x8d"};
    std::vector<std::string> expected = {"0x80", "0x00"};  // the start
    for (std::size_t line = 0; line < blocks[0].size(); line++)
        expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), {"0x80", "0x00"});  // the stop
    EXPECT_EQ(selects, expected);
}

// ---- The monitor ----// ---- The monitor ----

struct Watched {
    std::vector<StatusLine> lines;
    Outcome outcome;
};

// Plays one file with a pipe for a keyboard, presses a key after lines status
// lines, and checks everything around the monitor's lines byte for byte.
Watched watchOne(const std::vector<std::string>& args, const std::string& name, uint32_t fileBytes,
                 const std::string& notices, unsigned lines, bool onDos = false) {
    Watched watched;
    watched.outcome = onDos ? watchPlaybackOnDos(args, "", 1, lines) : watchPlayback(inSampleDir(args), 1, lines);
    const auto blocks =
        monitored(watched.outcome.out,
                  {banner() + setUp() + loaded(name, fileBytes, 16384, notices) + playing(name), stopped(name)});
    if (!blocks.empty()) watched.lines = blocks.front();
    EXPECT_EQ(watched.outcome.status, 0);
    EXPECT_EQ(watched.outcome.err, "");
    EXPECT_GE(watched.lines.size(), lines);
    return watched;
}

// The fields that do not move while the voice plays.
void expectSteadyFields(const std::vector<StatusLine>& lines, unsigned long loopEnd, unsigned mode) {
    for (const StatusLine& line : lines) {
        EXPECT_EQ(line.loopStart, 0u) << formatStatus(line);
        EXPECT_EQ(line.loopEnd, loopEnd) << formatStatus(line);
        EXPECT_EQ(line.frequency, DefaultRate) << formatStatus(line);
        EXPECT_EQ(line.volume, 0xf800u) << formatStatus(line);
        EXPECT_EQ(line.volumeControl & 0xfeu, PlayerVolumeControl) << formatStatus(line);
        EXPECT_EQ(line.mode, mode) << formatStatus(line);
    }
}

// Each 100 ms pass moves the position by about 2200 samples at 22 kHz
// (virtual time, so the same every run); at the loop end it goes on from the
// loop start. Returns the number of wraps seen.
unsigned expectAdvancingWithinTheLoop(const std::vector<StatusLine>& lines) {
    unsigned wraps = 0;
    unsigned long previous = 0;
    for (const StatusLine& line : lines) {
        EXPECT_GE(line.position, line.loopStart) << formatStatus(line);
        EXPECT_LE(line.position, line.loopEnd) << formatStatus(line);
        const unsigned long loopLength = line.loopEnd - line.loopStart + 1;
        unsigned long step = line.position - previous;
        if (line.position < previous) {
            wraps++;
            step = line.position + loopLength - previous;
        }
        EXPECT_GT(step, 2000u) << formatStatus(line);
        EXPECT_LT(step, 2400u) << formatStatus(line);
        previous = line.position;
    }
    return wraps;
}

// Each check runs on both builds: SONDREL.COM with its keys typed at the console.
void eightBitLoops(bool onDos) {
    const Watched watched = watchOne({"three.raw"}, "three.raw", 40000, "", 30, onDos);
    expectSteadyFields(watched.lines, 40000 - 1, Playing8Bit);
    EXPECT_GE(expectAdvancingWithinTheLoop(watched.lines), 1u);
}

void sixteenBitCountsSamples(bool onDos) {
    const Watched watched = watchOne({"-b16", "three.raw"}, "three.raw", 40000, "", 30, onDos);
    expectSteadyFields(watched.lines, (40000 - 1) >> 1, Playing16Bit);
    EXPECT_GE(expectAdvancingWithinTheLoop(watched.lines), 2u);
}

void sixteenBitOddLength(bool onDos) {
    const Watched watched = watchOne({"-b16", "five.sam"}, "five.sam", 5, "", 3, onDos);
    expectSteadyFields(watched.lines, 2, Playing16Bit);
    for (const StatusLine& line : watched.lines) EXPECT_LE(line.position, 2u) << formatStatus(line);
}

void eachFileAnew(bool onDos) {
    const std::vector<std::string> args = {"short.sam", "elevens.sam"};
    const Outcome outcome = onDos ? watchPlaybackOnDos(args, "", 2, 3) : watchPlayback(inSampleDir(args), 2, 3);
    const auto blocks =
        monitored(outcome.out, {
                                   banner() + setUp() + loaded("short.sam", 1000) + playing("short.sam"),
                                   stopped("short.sam") + loaded("elevens.sam", 30) + playing("elevens.sam"),
                                   stopped("elevens.sam"),
                               });
    ASSERT_EQ(blocks.size(), 2u);
    expectSteadyFields(blocks[0], 1000 - 1, Playing8Bit);
    expectSteadyFields(blocks[1], 30 - 1, Playing8Bit);
    for (const auto& block : blocks) {
        EXPECT_GE(block.size(), 3u);
        for (const StatusLine& line : block) EXPECT_LE(line.position, line.loopEnd) << formatStatus(line);
    }
    EXPECT_EQ(outcome.status, 0);
}

TEST(Monitor, EightBitVoiceLoopsOverTheWholeFile) { eightBitLoops(false); }
TEST(Monitor, SixteenBitVoiceCountsSamples) { sixteenBitCountsSamples(false); }
TEST(Monitor, SixteenBitOddLengthLoopEnd) { sixteenBitOddLength(false); }
TEST(Monitor, EachFileProgramsTheVoiceAnew) { eachFileAnew(false); }

class MonitorOnDos : public testing::Test {
protected:
    void SetUp() override {
        if (!dosBuilt()) GTEST_SKIP() << "built without SONDREL.COM";
    }
};

TEST_F(MonitorOnDos, EightBitVoiceLoopsOverTheWholeFile) { eightBitLoops(true); }
TEST_F(MonitorOnDos, SixteenBitVoiceCountsSamples) { sixteenBitCountsSamples(true); }
TEST_F(MonitorOnDos, SixteenBitOddLengthLoopEnd) { sixteenBitOddLength(true); }
TEST_F(MonitorOnDos, EachFileProgramsTheVoiceAnew) { eachFileAnew(true); }

}  // namespace
}  // namespace sondrel_test
