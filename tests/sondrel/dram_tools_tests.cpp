// The DRAM test, clear and dump over the whole card.
#include "Cases.h"
#include "DosRig.h"

namespace sondrel_test {
namespace {

constexpr uint32_t Dram256 = 0x40000;
constexpr uint32_t Dram512 = 0x80000;
constexpr uint32_t PageBytes = 24 * 24;
// What the emulated card's data port reads where no memory is fitted.
constexpr uint8_t NoMemory = 0xff;

class DramTest : public testing::TestWithParam<RunCase> {};

TEST_P(DramTest, Run) { expectRun(GetParam()); }
TEST_P(DramTest, RunOnDos) { expectDosRun(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Patterns, DramTest,
                         testing::ValuesIn(std::vector<RunCase>{
                             {"Passes", {"-t"}, "dram=512", setUp(512) + testPassed(Dram512), 0},
                             // The bit keeps 0x0F (bit 4 clear) but not 0xF0.
                             {"StuckLowBitAt4096",
                              {"-t"},
                              "stuck0=0x1000:0x10",
                              setUp() + testProgress(0x1000) + "Memory error at 4096 (0x01000).\n",
                              2},
                             {"StuckHighBitAtTheLastByte",
                              {"-t"},
                              "dram=256,stuck1=0x3ffff:0x80",
                              setUp(256) + testProgress(0x3f000) + "Memory error at 262143 (0x3ffff).\n",
                              2},
                             {"FailureEndsTheRunBeforePlayback",
                              {"-t", "-z", "missing"},
                              "dram=256,stuck1=0x20:0x01",
                              setUp(256) + testProgress(0) + "Memory error at 32 (0x00020).\n",
                              2},
                         }),
                         caseTitle);

// Sends one key each time the dump has printed the last line of a page,
// then waits for the dump's end: the end of input is a key too, so the input
// stays open until the last page, a short one, has printed.
void turnPages(Session& session, uint32_t dramSize) {
    for (uint32_t last = PageBytes - 24; last < dramSize; last += PageBytes) {
        ASSERT_TRUE(session.waitFor(format("%5x:", last))) << "page ending at " << last;
        ASSERT_TRUE(session.waitFor("\n"));
        session.send("k");
    }
    ASSERT_TRUE(session.waitFor("Dump OK.\n")) << "the dump stopped before its end";
}

std::string dumped(const std::vector<uint8_t>& dram, uint32_t size) {
    return "Dumping DRAM.\n" + dumpLines(dram, 0, (size + 23) / 24, NoMemory) + "Dump OK.\n";
}

// The whole dumps, each checked on both builds: on Linux with the keys sent
// as the pages show, on DOS typed at the console as the pages show.
std::string afterATestDumped256() {
    const std::vector<uint8_t> dram(Dram256, 0xf0);
    // The last line starts 16 bytes before the end and shows 8 bytes beyond it.
    return setUp(256) + testPassed(Dram256) + dumped(dram, Dram256);
}

std::string sampleDumped512() {
    std::vector<uint8_t> dram(Dram512, 0xf0);
    const std::vector<uint8_t> sample = rampBytes(40000);
    std::copy(sample.begin(), sample.end(), dram.begin());
    // The last line starts 8 bytes before the end and shows 16 beyond it.
    return setUp(512) + testPassed(Dram512) + played("three.raw", 40000) + dumped(dram, Dram512);
}

constexpr uint32_t Dram768 = 0xc0000;

std::string sizingDumped768() {
    // What the sizing left: 0xFF at the start of each bank, the probe's 0x55 at 1.
    std::vector<uint8_t> dram = afterSizing(Dram768);
    dram[0x40000] = 0xff;
    dram[0x80000] = 0xff;
    // 32768 whole lines, none past the end.
    return setUp(768) + "Dumping DRAM.\n" + dumpLines(dram, 0, 32768) + "Dump OK.\n";
}

TEST(DramDump, CompleteOnATerminalAfterATest) {
    Session session(inSampleDir({"-t", "-d"}, "dram=256"), Session::Input::Terminal);
    turnPages(session, Dram256);
    expectOutcome(session.finish(), afterATestDumped256(), 0);
}

// A page prints at once, so a key typed on its own only turns it; a key
// that sends several bytes, an arrow key, stops the dump at the next line.
TEST(DramDump, AnArrowKeyOnATerminalStopsItAfterThePage) {
    Session session(inSampleDir({"-d"}, "dram=256"), Session::Input::Terminal);
    ASSERT_TRUE(session.waitFor(format("%5x:", PageBytes - 24)));
    ASSERT_TRUE(session.waitFor("\n"));
    session.send("\x1b[A");
    expectOutcome(session.finish(),
                  setUp(256) + "Dumping DRAM.\n" + dumpLines(afterSizing(PageBytes), 0, 24) + dumpStopped(PageBytes),
                  2);
}

TEST(DramDump, Complete512KBShowsEveryBlockOfASample) {
    // The key taken by the player is already waiting; the pipe then stays open for the pages.
    Session session(inSampleDir({"-t", "three.raw", "-d"}, "dram=512"), Session::Input::Pipe, "k");
    turnPages(session, Dram512);
    expectOutcome(session.finish(), sampleDumped512(), 0);
}

TEST(DramDump, Complete768KBEndsWithTheMemory) {
    Session session(inSampleDir({"-d"}, "dram=768"), Session::Input::Pipe);
    turnPages(session, Dram768);
    expectOutcome(session.finish(), sizingDumped768(), 0);
}

class DramDumpOnDos : public testing::Test {
protected:
    void SetUp() override {
        if (!dosBuilt()) GTEST_SKIP() << "built without SONDREL.COM";
    }
};

TEST_F(DramDumpOnDos, CompleteAfterATest) {
    expectOutcome(dumpPagesOnDos({"-t", "-d"}, "dram=256", "", Dram256), afterATestDumped256(), 0);
}

TEST_F(DramDumpOnDos, Complete512KBShowsEveryBlockOfASample) {
    expectOutcome(dumpPagesOnDos({"-t", "three.raw", "-d"}, "dram=512", "k", Dram512), sampleDumped512(), 0);
}

TEST_F(DramDumpOnDos, Complete768KBEndsWithTheMemory) {
    expectOutcome(dumpPagesOnDos({"-d"}, "dram=768", "", Dram768), sizingDumped768(), 0);
}

class DramFirstPage : public testing::TestWithParam<PageCase> {};

TEST_P(DramFirstPage, Run) { expectFirstPage(GetParam()); }
TEST_P(DramFirstPage, RunOnDos) { expectDosFirstPage(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Leftovers, DramFirstPage,
    testing::ValuesIn(std::vector<PageCase>{
        {"AfterTheSizing", {"-d"}, setUp(256), afterSizing(PageBytes)},
        {"AfterATest", {"-t", "-d"}, setUp(256) + testPassed(Dram256), std::vector<uint8_t>(PageBytes, 0xf0)},
        {"AfterATestAndAClear",
         {"-t", "-z", "-d"},
         setUp(256) + testPassed(Dram256) + cleared(),
         std::vector<uint8_t>(PageBytes, 0)},
    }),
    pageCaseTitle);

}  // namespace
}  // namespace sondrel_test
