// Register protocol, DRAM byte access, delay, mixer, probe and detection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "GUSFixture.h"

namespace gus_test {
namespace {

using ::testing::ElementsAreArray;

// ---- Start-up values, taken before any test changes a global ----

struct StartUpGlobals {
    std::array<uint16_t, 13> ports;
    uint16_t mixerShadow;
    // Signed, because -1 stands for no voice selected.
    int16_t currentVoice;
    uint16_t voices;
};

// Copied during the program's start-up, before main runs a test. The fixtures and tests write to
// these same globals, so reading them inside a test would depend on the order in which the tests
// run.
const StartUpGlobals startUp = {
    {GUSBase, GUSMixer, GUSStatus, GUSTimerControl, GUSTimerData, GUSIRQDMAControl, GUSMIDIControl, GUSMIDIData,
     GUSVoice, GUSCommand, GUSDataLo, GUSDataHi, GUSDRAMIO},
    GUSMixerShadow,
    GUSCurrentVoice,
    GUSVoices,
};

TEST(StartUp, PortGlobalsAndMixerShadowAreZeroNoVoiceIsSelectedAndFourteenVoicesAreActive) {
    EXPECT_THAT(startUp.ports, ::testing::Each(0));
    EXPECT_EQ(startUp.mixerShadow, 0);
    EXPECT_EQ(startUp.currentVoice, -1);
    EXPECT_EQ(startUp.voices, 14);
}

// ---- Delay ----

using DelayTest = GusTest;

TEST_F(DelayTest, ReadsTheFixedPort300SevenTimesWhateverTheBase) {
    // The base is moved away from the usual one so that a delay port worked out from the base
    // would show in the trace.
    SetPortGlobals(0x260);
    GUSDelay();
    EXPECT_EQ(bus.Trace(), Seq(Delay()));
}

// ---- DRAM byte access ----

struct DramAddressCase {
    const char* name;
    uint32_t address;
    uint16_t low;  // what register 0x43 must receive
    uint8_t high;  // what register 0x44 must receive
};

void PrintTo(const DramAddressCase& c, std::ostream* out) { *out << c.name; }

// Register 0x43 gets bits 0 to 15 and register 0x44 bits 16 to 23: 0x00012345 splits into 0x2345
// and 0x01. Bits 24 to 31 reach neither, so 0xFF0FFFFF gives 0xFFFF and 0x0F.
const DramAddressCase dramAddressCases[] = {
    {"Zero", 0x00000000, 0x0000, 0x00},
    {"InsidePageOne", 0x00012345, 0x2345, 0x01},
    {"TopOfTwentyFourBits", 0x00FFFFFF, 0xFFFF, 0xFF},
    {"Bits31To24Dropped", 0xFF0FFFFF, 0xFFFF, 0x0F},
    {"Bit31AloneDropped", 0x80000001, 0x0001, 0x00},
};

class DramByteTest : public GusTest, public ::testing::WithParamInterface<DramAddressCase> {};

TEST_P(DramByteTest, PokeAddressesLowThenHighThenWritesTheDataPort) {
    const DramAddressCase& c = GetParam();
    GUSPoke(c.address, 0x5A);
    EXPECT_EQ(bus.Trace(), Seq(AddressDram(c.low, c.high), OutB(ports.DramIO(), 0x5A)));
    // The mask repeats what the two registers can carry, which is where the model must have stored
    // the byte.
    EXPECT_EQ(card.Dram(c.address & 0xFFFFFF), 0x5A);
}

TEST_P(DramByteTest, PeekAddressesLowThenHighThenReadsTheDataPort) {
    const DramAddressCase& c = GetParam();
    // The byte is placed straight in the model, so this test does not lean on GUSPoke and the
    // trace holds nothing but the peek.
    card.Dram(c.address & 0xFFFFFF) = 0xC3;
    EXPECT_EQ(GUSPeek(c.address), 0xC3);
    EXPECT_EQ(bus.Trace(), Seq(AddressDram(c.low, c.high), InB(ports.DramIO(), 0xC3)));
}

TEST_P(DramByteTest, PokePeekReadsTheDataPortStraightAfterTheWrite) {
    const DramAddressCase& c = GetParam();
    EXPECT_EQ(GUSPokePeek(c.address, 0x3C), 0x3C);
    // The address is set once for both accesses. That works because the data port does not move
    // the address on after a write.
    EXPECT_EQ(bus.Trace(), Seq(AddressDram(c.low, c.high), OutB(ports.DramIO(), 0x3C), InB(ports.DramIO(), 0x3C)));
}

INSTANTIATE_TEST_SUITE_P(Addresses, DramByteTest, ::testing::ValuesIn(dramAddressCases),
                         [](const auto& info) { return info.param.name; });

using DramByteAccessTest = GusTest;

TEST_F(DramByteAccessTest, AddressWithHighBitsReachesTheSameByteAsWithout) {
    GUSPoke(0xAB0A1234, 0x77);
    EXPECT_EQ(GUSPeek(0x000A1234), 0x77);
    EXPECT_EQ(card.Dram(0x0A1234), 0x77);
}

TEST_F(DramByteAccessTest, PokePeekReturnsWhatTheDataPortYieldsNotWhatWasWritten) {
    // A scripted port answers 0x12 whatever was written. Returning the argument instead of the
    // byte read would hide faulty memory, which is what callers of GUSPokePeek look for.
    bus.ScriptPort(ports.DramIO(), {0x12});
    EXPECT_EQ(GUSPokePeek(0x40000, 0xFF), 0x12);
}

TEST_F(DramByteAccessTest, WritingAddressOneLeavesAddressZero) {
    GUSPoke(0, 0xAA);
    GUSPoke(1, 0x55);
    EXPECT_EQ(GUSPeek(0), 0xAA);
    EXPECT_EQ(GUSPeek(1), 0x55);
}

// ---- Mixer ----

using MixerTest = GusTest;

TEST_F(MixerTest, ReadBeforeAnySetGivesZeroAndTouchesNoPort) {
    // The mixer port of the card cannot be read back, so the library answers from its own copy of
    // the last value set.
    EXPECT_EQ(GUSReadMixer(), 0);
    EXPECT_EQ(bus.Trace(), "");
}

TEST_F(MixerTest, SetWritesTheMixerPortOnceAndReadAnswersFromTheShadow) {
    for (const uint8_t value : {0x5A, 0xFF, 0x00, 0x81}) {
        // Clearing the trace makes each round count its own accesses. Zero comes after 0xFF so
        // that a skipped write of zero would show.
        bus.ClearTrace();
        GUSSetMixer(value);
        EXPECT_EQ(bus.Trace(), Seq(OutB(ports.Mixer(), value))) << int{value};
        EXPECT_EQ(GUSMixerShadow, value);
        EXPECT_EQ(GUSReadMixer(), value);
        EXPECT_EQ(bus.Accesses().size(), 1u) << "the read must not touch a port";
    }
}

// ---- Probe ----

// The probe's accesses at one base, when DRAM address 0 reads back `readBack`.
Lines ProbeTrace(uint16_t base, uint8_t readBack) {
    const CardPorts at{base};
    Lines lines;
    // The reset line is pulled low and then raised, with two delays after each step, before the
    // memory is touched.
    Append(lines, Write8(0x4C, 0x00, at), Delay(), Delay(), Write8(0x4C, 0x01, at), Delay(), Delay());
    Append(lines, AddressDram(0x0000, 0x00, at), OutB(at.DramIO(), 0xAA));
    // The second byte goes to the neighbouring address before address 0 is read. If both addresses
    // share a cell, or the data lines just hold the last byte, the read gives 0x55 and not 0xAA.
    Append(lines, AddressDram(0x0001, 0x00, at), OutB(at.DramIO(), 0x55));
    Append(lines, AddressDram(0x0000, 0x00, at), InB(at.DramIO(), readBack));
    // This last write happens whether or not the byte matched, so a found card stays in reset
    // until GUSReset releases it.
    Append(lines, Write8(0x4C, 0x00, at));
    return lines;
}

using ProbeTest = GusTest;

TEST_F(ProbeTest, WorkingCardAnswersAfterResetAndLeavesItHeldInResetWithTheTestBytes) {
    EXPECT_EQ(ProbeGUS(), 1);
    EXPECT_EQ(bus.Trace(), Seq(ProbeTrace(CardBase, 0xAA)));
    EXPECT_THAT(card.WritesTo(0x4C), ElementsAreArray({0x00, 0x01, 0x00}));
    EXPECT_EQ(card.Dram(0), 0xAA);
    EXPECT_EQ(card.Dram(1), 0x55);
}

TEST_F(ProbeTest, ChangesNoGlobalOfTheLibrary) {
    // These values differ from the start-up ones, so a probe that put the defaults back would be
    // noticed.
    GUSCurrentVoice = 7;
    GUSVoices = 20;
    GUSMixerShadow = 0x33;
    (void)ProbeGUS();
    EXPECT_EQ(GUSBase, CardBase);
    EXPECT_EQ(GUSCommand, CardBase + 0x103);
    EXPECT_EQ(GUSCurrentVoice, 7);
    EXPECT_EQ(GUSVoices, 20);
    EXPECT_EQ(GUSMixerShadow, 0x33);
}

struct ProbeCase {
    const char* name;
    // Runs on the fixture's bus and card just before the probe; it may add a card, script a port
    // or move the port globals.
    std::function<void(PortDouble&, CardModel&)> arrange;
    uint16_t expected;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

// The verdict rests on one read of address 0. A data port that answers 0xAA to everything
// therefore counts as a card, while one stuck at 0xFF does not.
const ProbeCase probeCases[] = {
    {"WorkingMemory", [](PortDouble&, CardModel&) {}, 1},
    {"MemoryMirroringAddressOneOntoZero",  // the second write lands on address 0: reads 0x55
     [](PortDouble& bus, CardModel&) {
         // The address mask clears bit 0, so address 1 becomes address 0 and the 0x55 overwrites
         // the 0xAA.
         auto& mirrored = bus.AddCard(0x230, 0xFFFFFE);
         (void)mirrored;
         SetPortGlobals(0x230);
     },
     0},
    {"NothingAtThePorts", [](PortDouble&, CardModel&) { SetPortGlobals(0x250); }, 0},
    {"DataPortStuckAtTestByte", [](PortDouble& bus, CardModel&) { bus.ScriptPort(0x327, {0xAA}); }, 1},
    {"DataPortStuckHigh", [](PortDouble& bus, CardModel&) { bus.ScriptPort(0x327, {0xFF}); }, 0},
};

class ProbeResultTest : public GusTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeResultTest, AnswersOneOnlyWhenAddressZeroReadsTheTestByteBack) {
    GetParam().arrange(bus, card);
    EXPECT_EQ(ProbeGUS(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Memories, ProbeResultTest, ::testing::ValuesIn(probeCases),
                         [](const auto& info) { return info.param.name; });

// ---- Detection ----

constexpr uint16_t candidateBases[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};

// Every port of a card at `base` that the library could touch.
std::vector<uint16_t> PortsOf(uint16_t base) {
    // The order matters: a later test compares this list element by element with the port globals,
    // from the mixer to the DRAM port. The casts are needed because the sums are of type int, and
    // narrowing inside braces is an error.
    return {
        static_cast<uint16_t>(base),         static_cast<uint16_t>(base + 0x006), static_cast<uint16_t>(base + 0x008),
        static_cast<uint16_t>(base + 0x009), static_cast<uint16_t>(base + 0x00B), static_cast<uint16_t>(base + 0x100),
        static_cast<uint16_t>(base + 0x101), static_cast<uint16_t>(base + 0x102), static_cast<uint16_t>(base + 0x103),
        static_cast<uint16_t>(base + 0x104), static_cast<uint16_t>(base + 0x105), static_cast<uint16_t>(base + 0x107)};
}

struct DetectCase {
    const char* name;
    std::vector<uint16_t> cards;   // bases with working cards on the bus
    uint16_t expected;             // DetectGUS's result
    std::vector<uint16_t> probed;  // candidate bases probed, in order
};

void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

// The cards are added in the order listed, and TwoCardsInTheMiddle names the upper one first, so
// the lower base must win by the order of the search and not by that of the bus. 0x238 lies
// between two candidates and is never reached.
const DetectCase detectCases[] = {
    {"FirstCandidate", {0x210}, 0x210, {0x210}},
    {"LastCandidateBySixthProbe", {0x260}, 0x260, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
    {"TwoCardsTheLowerWinsTheUpperIsNeverTouched", {0x210, 0x240}, 0x210, {0x210}},
    {"TwoCardsInTheMiddle", {0x250, 0x230}, 0x230, {0x210, 0x220, 0x230}},
    {"NoCard", {}, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
    {"BelowTheRange", {0x200}, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
    {"AtTheEndOfTheRange", {0x270}, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
    {"AboveTheRange", {0x280}, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
    {"NotOnASixteenPortStep", {0x238}, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
};

class DetectTest : public ::testing::TestWithParam<DetectCase> {
protected:
    // This fixture brings its own bus with just the cards of the case, so the list can also be
    // empty. The port globals start at zero, which means the detection has to set them itself.
    DetectTest() {
        SetPortGlobals(0);
        for (const uint16_t base : GetParam().cards) bus.AddCard(base);
    }

    PortDouble bus;
};

TEST_P(DetectTest, ProbesTheCandidatesInRisingOrderUpToTheFirstThatAnswers) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DetectGUS(), c.expected);

    Lines expected;
    // A candidate without a card reads zero on this bus and fails the probe; the one that is found
    // reads 0xAA. Comparing the whole trace also rules out extra accesses between the probes.
    for (const uint16_t base : c.probed) Append(expected, ProbeTrace(base, base == c.expected ? 0xAA : 0x00));
    EXPECT_EQ(bus.Trace(), Seq(expected));
}

TEST_P(DetectTest, NeverTouchesThePortsOfCandidatesAfterTheOneFound) {
    const DetectCase& c = GetParam();
    (void)DetectGUS();
    for (const uint16_t base : candidateBases) {
        // Probed bases were touched by design; what is left are the candidates above the one
        // found. When no card is found, all six were probed and nothing remains to check.
        if (std::find(c.probed.begin(), c.probed.end(), base) != c.probed.end()) continue;
        for (const uint16_t port : PortsOf(base))
            EXPECT_FALSE(bus.Touched(port)) << std::hex << "port 0x" << port << " of base 0x" << base;
    }
}

TEST_P(DetectTest, LeavesThePortGlobalsOfTheLastBaseProbed) {
    const DetectCase& c = GetParam();
    (void)DetectGUS();
    const uint16_t last = c.probed.back();
    EXPECT_EQ(GUSBase, c.expected != 0 ? c.expected : 0x270);
    const std::vector<uint16_t> globals = {GUSMixer,         GUSStatus,      GUSTimerControl, GUSTimerData,
                                           GUSIRQDMAControl, GUSMIDIControl, GUSMIDIData,     GUSVoice,
                                           GUSCommand,       GUSDataLo,      GUSDataHi,       GUSDRAMIO};
    // The base and the other globals can disagree. When nothing is found GUSBase has moved on to
    // 0x270, but the ports are still those of 0x260, the last base probed.
    EXPECT_EQ(globals, PortsOf(last));
}

INSTANTIATE_TEST_SUITE_P(Buses, DetectTest, ::testing::ValuesIn(detectCases),
                         [](const auto& info) { return info.param.name; });

TEST(DetectNoCard, ReturnsZeroWithBase270AndCommand363) {
    PortDouble bus;
    EXPECT_EQ(DetectGUS(), 0);
    EXPECT_EQ(GUSBase, 0x270);
    // 0x260 + 0x103, not 0x270 + 0x103: the command port was last set for the final candidate.
    EXPECT_EQ(GUSCommand, 0x363);
}

}  // namespace
}  // namespace gus_test
