// Detection, the register report and the DRAM sizing.
#include "Cases.h"
#include "DosRig.h"

namespace sondrel_test {
namespace {

const std::string NotDetected = "GUS not detected!\n";

// The seven rows, ports from the base; the readable ports of the emulated
// card after a reset read as the values given.
std::string report(unsigned base, const std::vector<unsigned>& values) {
    const char* labels[] = {"GUS status",          "GUS timer control", "GUS timer data",
                            "GUS IRQ/DMA control", "GUS MIDI control",  "GUS MIDI data"};
    const unsigned offsets[] = {0x006, 0x008, 0x009, 0x00b, 0x100, 0x101};
    std::string text = format("%-24s (0x%02x): %d\n", "GUS mixer control", base, 0);
    for (unsigned row = 0; row < 6; row++)
        text += format("%-24s (0x%02x): %u\n", labels[row], base + offsets[row], values[row]);
    return text;
}

// What the emulated card's readable ports show after a reset: status, timer
// control and timer data 0, the write-only IRQ/DMA control port reads the
// open bus, the MIDI port ready to send with nothing received.
const std::vector<unsigned> ResetPortValues = {0x00, 0x00, 0x00, 0xff, 0x02, 0x00};

class CardSetUp : public testing::TestWithParam<RunCase> {};

TEST_P(CardSetUp, Run) { expectRun(GetParam()); }
TEST_P(CardSetUp, RunOnDos) { expectDosRun(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Detection, CardSetUp,
                         testing::ValuesIn(std::vector<RunCase>{
                             {"NoCard", {}, "base=none", NotDetected, 1},
                             {"LowestCandidate", {}, "base=0x210", setUp(1024, 0x210), 0},
                             {"HighestCandidate", {}, "base=0x260", setUp(1024, 0x260), 0},
                             {"BelowTheSearch", {}, "base=0x200", NotDetected, 1},
                             {"AboveTheSearch", {}, "base=0x270", NotDetected, 1},
                             {"BetweenCandidates", {}, "base=0x238", NotDetected, 1},
                             {"NoMemoryFailsTheProbe", {}, "dram=0", NotDetected, 1},
                         }),
                         caseTitle);

INSTANTIATE_TEST_SUITE_P(
    RegisterReport, CardSetUp,
    testing::ValuesIn(std::vector<RunCase>{
        {"DefaultBase", {"-p"}, "", detected() + report(0x220, ResetPortValues) + sizing(1024), 0},
        {"Base260", {"/p"}, "base=0x260", detected(0x260) + report(0x260, ResetPortValues) + sizing(1024), 0},
        {"Off", {"-p", "-p-"}, "", setUp(), 0},
    }),
    caseTitle);

INSTANTIATE_TEST_SUITE_P(Sizing, CardSetUp,
                         testing::ValuesIn(std::vector<RunCase>{
                             {"Dram256", {}, "dram=256", setUp(256), 0},
                             {"Dram512", {}, "dram=512", setUp(512), 0},
                             {"Dram768", {}, "dram=768", setUp(768), 0},
                             // Byte 0 keeps the probe's 0xAA but not every value: the card is found, with no memory.
                             {"FirstBankFails", {}, "stuck0=0:0x01", setUp(0), 0},
                             {"SecondBankFails", {}, "stuck1=0x40000:0x40", setUp(256), 0},
                             {"FourthBankFails", {}, "stuck0=0xc0000:0x80", setUp(768), 0},
                             {"BanksAboveAFailingOneAreNotProbed", {}, "dram=512,stuck0=0xc0000:0x01", setUp(512), 0},
                             {"EmptyRangeForTheTools",
                              {"-t", "-z", "-d"},
                              "stuck0=0:0x01",
                              setUp(0) + testPassed(0) + cleared() + "Dumping DRAM.\nDump OK.\n",
                              0},
                         }),
                         caseTitle);

}  // namespace
}  // namespace sondrel_test
