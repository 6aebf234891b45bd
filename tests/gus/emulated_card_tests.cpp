// The GUS library driving the emulated card: the one place where the
// library's detection, reset, memory, voices and fade-out meet the card.
//
// The card rig of the card's own tests supplies the four port functions and
// hands every access to the one card::Card on the bus, so the library meets
// the card exactly as it meets a real one: through its ports, nothing else.
// The card runs on its virtual clock, so each port access moves its time on
// by one bus cycle and a ramp runs down while the library polls it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Card.h"
#include "CardRig.h"
#include "GUS.h"
#include "LibraryPorts.h"
#include "TestSupport.h"

namespace {

using gus_test::SetPortGlobals;
using gus_test::StdoutCapture;
using ::testing::Each;
using ::testing::Lt;

constexpr uint32_t Bank = 0x40000;  // 256 KB
constexpr uint32_t FullDram = 0x100000;

// With no arguments this is a fully fitted 1 MB card at 0x220. A base of nullopt leaves the bus
// empty, and zero for dramBytes gives a card that answers at its ports but has nothing to keep a
// byte in. The virtual clock ties elapsed time to the accesses made, so the ramp and fade-out
// tests do not depend on how fast the host runs.
card::Config Emulated(std::optional<uint16_t> base = 0x220, uint32_t dramBytes = FullDram,
                      std::vector<card::StuckBits> stuck = {}) {
    return card::Config{base, dramBytes, std::move(stuck), card::ClockMode::Virtual, {}};
}

using card_test::CardOnBus;
using card_test::LibraryRig;

// A byte sequence without a short period, so that a byte out of place shows.
std::vector<uint8_t> Pattern(std::size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    // The seed is spread over the whole word, so that block starts that lie close together still
    // give unrelated sequences. All the arithmetic is unsigned and wraps by definition.
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly: bit 0
        // of x just alternates. A pattern that short would hide a block shifted by an even number
        // of bytes.
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// "" when the two memories agree, else the first byte where they part.
std::string FirstDifference(const std::vector<uint8_t>& read, const std::vector<uint8_t>& expected) {
    // The sizes are compared first, which keeps the indexing of both vectors below within bounds.
    if (read.size() != expected.size())
        return std::to_string(read.size()) + " bytes, expected " + std::to_string(expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (read[i] != expected[i]) {
            // The longest text, with a sixteen-digit index, takes 49 characters and the
            // terminator, so it fits.
            char text[64];
            std::snprintf(text, sizeof text, "byte 0x%zx reads 0x%02x, expected 0x%02x", i, read[i], expected[i]);
            return text;
        }
    return "";
}

// ---- Detection ----

struct DetectCase {
    const char* name;
    std::optional<uint16_t> base;
    // Both the value DetectGUS must return and the base the port globals must show; 0 means that
    // no card may be found.
    uint16_t found;
    uint32_t dramBytes = FullDram;
};

// GoogleTest finds this overload by argument lookup and prints the case name on a failure, in
// place of the raw bytes of the struct. The other PrintTo functions serve the same end.
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

// The six candidates run from 0x210 to 0x260 in steps of 0x10. 0x270 is one step too far and 0x215
// lies between two steps, so a working card there must stay unfound. The last case has a card at a
// good base, but the probe judges by a byte read back from DRAM.
const DetectCase detectCases[] = {
    {"Default220", 0x220, 0x220},         {"LowestCandidate210", 0x210, 0x210},
    {"Candidate230", 0x230, 0x230},       {"Candidate240", 0x240, 0x240},
    {"Candidate250", 0x250, 0x250},       {"HighestCandidate260", 0x260, 0x260},
    {"At270PastTheCandidates", 0x270, 0}, {"At215OffTheSixteenPortStep", 0x215, 0},
    {"NoCardOnTheBus", std::nullopt, 0},  {"NoMemoryToAnswerTheProbe", 0x220, 0, 0},
};

class DetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTest, FindsTheCardOnlyAtACandidateBase) {
    CardOnBus card(Emulated(GetParam().base, GetParam().dramBytes));
    EXPECT_EQ(DetectGUS(), GetParam().found);
    if (GetParam().found != 0) {
        EXPECT_EQ(GUSBase, GetParam().found);
        EXPECT_EQ(GUSCommand, GetParam().found + 0x103);
        EXPECT_EQ(GUSDRAMIO, GetParam().found + 0x107);
    } else {
        // After a fruitless search the base stands one step past the last candidate: 0x260 + 0x10.
        EXPECT_EQ(GUSBase, 0x270);
    }
    if (!GetParam().base) {
        // An undriven bus reads 0xFF, which differs from the 0xAA the probe looks for, so empty
        // ports cannot pass for a card.
        EXPECT_EQ(card.card().inb(0x220 + 0x107), 0xFF) << "an empty bus";
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, DetectTest, ::testing::ValuesIn(detectCases),
                         [](const auto& info) { return info.param.name; });

// The probe writes 0xAA to address 0 and 0x55 to address 1 and ends with the card held in reset.
// GUSReset has to come before the peeks, since it sets the card running again, and it must leave
// those two bytes as they were.
TEST(DetectThenReset, TheProbesTestBytesAreInDramOnceTheResetLetsTheCardRun) {
    CardOnBus card(Emulated(0x240));
    ASSERT_EQ(DetectGUS(), 0x240);
    GUSReset();
    EXPECT_EQ(GUSPeek(0), 0xAA);
    EXPECT_EQ(GUSPeek(1), 0x55);
}

TEST(DetectThenReset, DramSurvivesAnotherResetAndAnswersAfterIt) {
    LibraryRig rig;
    GUSPoke(0x1234, 0x5A);
    GUSReset();
    EXPECT_EQ(GUSPeek(0x1234), 0x5A);
}

// ---- DRAM sizes ----

class DramSizeTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // The card member is built before this body runs, so it is already on the bus when the
    // detection looks for it. The reset must follow the detection, because it talks through the
    // port globals. After a failed search those do not point at 0x220, hence the explicit setting
    // for the card without memory.
    DramSizeTest() : card(Emulated(0x220, GetParam())) {
        // Without memory the probe cannot answer; such a card is reached by its ports alone.
        if (DetectGUS() == 0) SetPortGlobals(0x220);
        GUSReset();
    }

    uint32_t Size() const { return GetParam(); }

    CardOnBus card;
};

TEST_P(DramSizeTest, DetectedExactlyWhenItHasMemory) {
    // The constructor has already run a detection, so its traces in the globals are cleared and
    // this search starts afresh.
    card_test::resetLibraryGlobals();
    EXPECT_EQ(DetectGUS(), Size() != 0 ? 0x220 : 0);
}

TEST_P(DramSizeTest, EveryValueReadsBackAtTheStartOfAFittedBankOnly) {
    for (uint32_t bank = 0; bank < FullDram; bank += Bank) {
        // One matching value would prove nothing about a missing bank, which might happen to
        // answer with just that byte. A constant answer cannot match all 256 values. After the
        // first mismatch the && skips the remaining accesses to the bank.
        bool allReadBack = true;
        for (unsigned value = 0; value < 256; ++value)
            allReadBack = allReadBack && GUSPokePeek(bank, static_cast<uint8_t>(value)) == value;
        EXPECT_EQ(allReadBack, bank < Size()) << std::hex << "bank at 0x" << bank;
    }
}

// A bank that is not fitted keeps nothing: what is written there does not read back.
TEST_P(DramSizeTest, BytesRoundTripAtTheEdgesOfEveryFittedBankAndAreLostElsewhere) {
    for (uint32_t bank = 0; bank < FullDram; bank += Bank) {
        const bool fitted = bank < Size();
        // The first two bytes of the bank, the last byte of its first 64 KB page, the first byte
        // of its second page and the last byte of the bank.
        const uint32_t addresses[] = {bank, bank + 1, bank + 0xFFFF, bank + 0x10000, bank + Bank - 1};
        // The twenty addresses of the whole test get twenty different values, from 0x01 to 0x44.
        // For example, the fourth address (i = 3) in the bank at 0x80000 gets 0x30 + 2 + 1 = 0x33.
        // A write that lands on another tested address therefore shows as a wrong value there.
        const auto value = [bank](std::size_t i) { return static_cast<uint8_t>(0x10 * i + bank / Bank + 1); };
        for (std::size_t i = 0; i < std::size(addresses); ++i) GUSPoke(addresses[i], value(i));
        // Reading starts after all five writes, so a later write that overwrote an earlier address
        // is noticed.
        for (std::size_t i = 0; i < std::size(addresses); ++i) {
            SCOPED_TRACE(::testing::Message() << std::hex << "address 0x" << addresses[i]);
            EXPECT_EQ(GUSPeek(addresses[i]) == value(i), fitted);
            // This looks into the card's memory without the library. A wrong address used alike by
            // GUSPoke and GUSPeek would cancel out in the check above, but not here.
            EXPECT_EQ(card.card().peekDram(addresses[i]) == value(i), fitted);
        }
    }
}

TEST_P(DramSizeTest, BlocksAcrossPagesAndBanksRoundTripWhereFitted) {
    // Across a 64 KB page inside each bank, and over each join of two banks.
    for (uint32_t bank = 0; bank < FullDram; bank += Bank) {
        // The first block of bank 0 covers 0x1FF00 to 0x200FF and crosses the page boundary at
        // 0x20000. The second covers 0x3FF00 to 0x400FF, half in bank 0 and half in bank 1.
        for (const uint32_t start : {bank + 0x1FF00, bank + Bank - 0x100}) {
            const uint32_t end = start + 0x200;
            // In the last bank the second block would end at 0x100100, past the megabyte, so it is
            // left out.
            if (end > FullDram) continue;
            // Seeding with the start address gives each block its own bytes, so data left by an
            // earlier block cannot pass for this one.
            const std::vector<uint8_t> written = Pattern(0x200, start);
            GUSSetDRAM(start, written.data(), static_cast<uint32_t>(written.size()));
            std::vector<uint8_t> read(written.size());
            GUSReadDRAM(start, read.data(), static_cast<uint32_t>(read.size()));
            SCOPED_TRACE(::testing::Message() << std::hex << "block at 0x" << start);
            // The end decides, not the start: with 256 KB fitted, the block from 0x3FF00 to
            // 0x400FF loses its upper half and must come back different.
            if (end <= Size()) {
                EXPECT_EQ(FirstDifference(read, written), "");
                for (std::size_t i = 0; i < written.size(); ++i)
                    ASSERT_EQ(card.card().peekDram(start + static_cast<uint32_t>(i)), written[i]) << "byte " << i;
            } else {
                EXPECT_NE(FirstDifference(read, written), "") << "a block reaching past the memory is not kept whole";
            }
        }
    }
}

TEST_P(DramSizeTest, FillOfAllOneMegabyteHoldsInTheFittedBanksOnly) {
    GUSFillDRAM(0, 0x5A, FullDram);
    // The buffer starts with a value other than the fill byte, so a read that stored nothing would
    // fail in the fitted banks.
    std::vector<uint8_t> read(FullDram, 0x00);
    GUSReadDRAM(0, read.data(), FullDram);
    for (uint32_t address = 0; address < FullDram; ++address) {
        const bool fitted = address < Size();
        // ASSERT stops at the first bad address; with EXPECT a single fault could print up to a
        // million failures.
        ASSERT_EQ(read[address] == 0x5A, fitted) << std::hex << "address 0x" << address;
        ASSERT_EQ(card.card().peekDram(address) == 0x5A, fitted) << std::hex << "address 0x" << address;
    }
}

TEST_P(DramSizeTest, OneMegabyteBlockReadsBackAsFarAsTheMemoryGoes) {
    const std::vector<uint8_t> written = Pattern(FullDram, 7);
    GUSSetDRAM(0, written.data(), FullDram);
    std::vector<uint8_t> read(FullDram);
    GUSReadDRAM(0, read.data(), FullDram);
    // Splits the megabyte where the memory ends. With no memory the front part is empty on both
    // sides and compares equal.
    const auto fittedEnd = read.begin() + Size();
    EXPECT_EQ(FirstDifference({read.begin(), fittedEnd}, {written.begin(), written.begin() + Size()}), "");
    // On a full card both tails are empty and would compare equal, so the inequality is asked for
    // just when some memory is missing.
    if (Size() < FullDram) {
        EXPECT_NE(FirstDifference({fittedEnd, read.end()}, {written.begin() + Size(), written.end()}), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DramSizeTest, ::testing::Values(0u, Bank, 2 * Bank, 3 * Bank, 4 * Bank),
                         [](const auto& info) { return std::to_string(info.param / 1024) + "KB"; });

// ---- Faulty memory ----

struct StuckCase {
    const char* name;
    // Given as the cell's address, the mask of the affected bits and the level they are stuck at.
    card::StuckBits stuck;
    uint32_t address;
    uint8_t written;
    uint8_t readBack;
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

// Bits stuck at zero are cleared from the written byte: 0xFF without 0x10 reads 0xEF. Bits stuck
// at one are added: 0x7E with 0x81 reads 0xFF. The last two cases hold the fault to its one cell;
// 0x33456 shares the low sixteen address bits of 0x23456 and would show the fault if the page were
// ignored.
const StuckCase stuckCases[] = {
    {"BitStuckAtZero", {0x23456, 0x10, false}, 0x23456, 0xFF, 0xEF},
    {"BitStuckAtZeroReadsZeroAnyway", {0x23456, 0x10, false}, 0x23456, 0x00, 0x00},
    {"BitsStuckAtOne", {0x80001, 0x81, true}, 0x80001, 0x00, 0x81},
    {"BitsStuckAtOneWithTheOthersSet", {0x80001, 0x81, true}, 0x80001, 0x7E, 0xFF},
    {"NeighbourCellIsSound", {0x23456, 0x10, false}, 0x23457, 0xFF, 0xFF},
    {"SameCellInTheNextPageIsSound", {0x23456, 0x10, false}, 0x33456, 0xFF, 0xFF},
};

class StuckBitTest : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckBitTest, ShowsThroughPokePeek) {
    const StuckCase& c = GetParam();
    CardOnBus card(Emulated(0x220, FullDram, {c.stuck}));
    ASSERT_EQ(DetectGUS(), 0x220);
    GUSReset();
    EXPECT_EQ(GUSPokePeek(c.address, c.written), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Cells, StuckBitTest, ::testing::ValuesIn(stuckCases),
                         [](const auto& info) { return info.param.name; });

TEST(MissingBank, WritesAreLostThere) {
    CardOnBus card(Emulated(0x220, 2 * Bank));
    ASSERT_EQ(DetectGUS(), 0x220);
    GUSReset();
    // With 512 KB fitted, 0x80000 is the first address without memory, 0xC0005 lies well inside
    // the last missing bank, and 0x7FFFF is the last byte that must still hold its value.
    GUSPoke(2 * Bank, 0x12);
    EXPECT_NE(GUSPeek(2 * Bank), 0x12);
    EXPECT_NE(GUSPokePeek(3 * Bank + 5, 0x34), 0x34);
    EXPECT_EQ(GUSPokePeek(2 * Bank - 1, 0x56), 0x56) << "the last byte of the fitted memory";
}

// ---- Voices ----

// A 1 MB card at 0x220, detected and reset.
class ResetCardTest : public ::testing::Test {
protected:
    // GoogleTest's ASSERT macros cannot be used in a constructor, so this is an EXPECT, and a test
    // body still runs after a failure here.
    ResetCardTest() { EXPECT_EQ(card.detectedBase(), 0x220); }

    LibraryRig card{Emulated()};
};

// Voice v plays a looping 8-bit sample of DRAM at `volume`, its ramp stopped.
void Sound(uint8_t voice, uint16_t volume) {
    // The voice is set up completely before it is started, so it does not begin to play from a
    // stale position or loop.
    GUSSetVoiceMode(voice, 0x08);
    GUSSetLoopStart(voice, 0x1000);
    GUSSetLoopEnd(voice, 0x3000);
    GUSSetPosition(voice, 0x1000);
    GUSSetVoiceFreq(voice, 22000);
    GUSSetVolume(voice, volume);
    GUSStartVoice(voice);
}

// Every voice of 32 playing and ramping without end, the mixer switched:
// the reset leaves every voice and ramp stopped, silent and centred.
TEST_F(ResetCardTest, ResetLeavesEveryVoiceAndRampStoppedSilentAndCentred) {
    card_test::makeNoise(card);
    // Proof that the card was audible beforehand; otherwise the silence measured at the end would
    // say nothing about the reset.
    ASSERT_GT(card_test::rms(card.sink().channel(0)), 100.0);
    // All 32 voices are made active so that the return to 14 below is a real change.
    GUSSetVoices(32);
    GUSSetMixer(0x03);
    ASSERT_EQ(GUSReadVoiceMode(5) & 0x01, 0) << "the voice must run before the reset";
    ASSERT_EQ(GUSReadVolumeControl(5) & 0x01, 0) << "the ramp must run before the reset";

    GUSReset();

    // The reset works through the voices and leaves the last one selected.
    EXPECT_EQ(GUSCurrentVoice, 31);
    EXPECT_EQ(GUSVoices, 14);
    EXPECT_EQ(GUSReadMixer(), 0);
    for (uint8_t voice = 0; voice < 32; ++voice) {
        SCOPED_TRACE("voice " + std::to_string(voice));
        EXPECT_EQ(GUSReadVoiceMode(voice) & 0x01, 0x01);
        EXPECT_EQ(GUSReadVolumeControl(voice) & 0x01, 0x01);
        EXPECT_EQ(GUSReadVolume(voice), 0x0000);
        EXPECT_EQ(GUSReadVoiceBalance(voice), 7);
    }
    // And so they stay: the card plays 14 silent voices.
    card.sink().clear();
    card.wait(20'000'000);
    for (uint8_t voice = 0; voice < 32; ++voice) {
        SCOPED_TRACE("voice " + std::to_string(voice) + ", later");
        // The second pass reads the voice registers through the rig, so the library's own getters
        // are not the sole witnesses. 0x80 is the voice control, 0x8D the volume control, 0x89 the
        // volume and 0x8C the balance.
        card.selectVoice(voice);
        EXPECT_EQ(card.read8(0x80) & card_test::kStopped, card_test::kStopped);
        EXPECT_EQ(card.read8(0x8D) & card_test::kStopped, card_test::kStopped);
        EXPECT_EQ(card.read16(0x89), 0x0000);
        EXPECT_EQ(card.read8(0x8C), 7);
    }
    // The frame rate follows from the number of active voices: up to 14 voices the card runs at
    // its full 44100 frames a second, and more voices slow it down.
    EXPECT_EQ(card.card().frameRate(), 44100u);
    // The first frames may still carry what the rate converter held back.
    EXPECT_EQ(card_test::peak(card.sink().channel(0, 2)), 0);
    EXPECT_EQ(card_test::peak(card.sink().channel(1, 2)), 0);
}

// DMA, the timers and sampling left on before the reset: the card ends
// running with its output and interrupts on, the three of them off, and 14
// voices active.
TEST_F(ResetCardTest, ResetLeavesDmaTimersAndSamplingOffAndTheCardRunning) {
    card.write8(0x41, 0x05);
    card.write8(0x45, 0x0C);
    card.write8(0x49, 0x03);
    // The values are read back before the reset, since a register that had ignored its write would
    // otherwise pass as cleared.
    ASSERT_EQ(card.read8(0x41), 0x05);
    ASSERT_EQ(card.read8(0x45), 0x0C);
    ASSERT_EQ(card.read8(0x49), 0x03);

    GUSReset();

    EXPECT_EQ(card.read8(0x41), 0x00) << "DMA control";
    EXPECT_EQ(card.read8(0x45), 0x00) << "timer control";
    EXPECT_EQ(card.read8(0x49), 0x00) << "sampling control";
    EXPECT_EQ(card.read8(0x4C), 0x07) << "reset register: running, output and interrupts on";
    // The register holds the number of active voices less one in its low five bits, so 14 voices
    // read as 13.
    EXPECT_EQ((card.read8(0x8E) & 0x1F) + 1, 14) << "active voices";
}

TEST_F(ResetCardTest, StoppedVoicesStayWhereTheyAreOverTime) {
    GUSSetPosition(3, 0x4567);
    GUSSetVolume(3, 0x8000);
    // Time has to pass between the writes and the reads, or the test would say little about a
    // stopped voice holding still.
    card.card().delay(100);
    EXPECT_EQ(GUSReadPosition(3), 0x4567u);
    EXPECT_EQ(GUSReadVolume(3), 0x8000);
}

// A setter and the getter that belongs to it, so one test body can cover all three addresses of a
// voice.
struct AddressRegisters {
    const char* name;
    void (*set)(uint8_t, uint32_t);
    uint32_t (*read)(uint8_t);
};

void PrintTo(const AddressRegisters& c, std::ostream* out) { *out << c.name; }

const AddressRegisters addressRegisters[] = {
    {"LoopStart", GUSSetLoopStart, GUSReadLoopStart},
    {"LoopEnd", GUSSetLoopEnd, GUSReadLoopEnd},
    {"Position", GUSSetPosition, GUSReadPosition},
};

struct AddressCase {
    uint32_t address;
    uint32_t readBack;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << "0x" << std::hex << c.address; }

// The card spreads an address over two registers, with bits 0 to 6 in the lower one, so 0x7F and
// 0x80 lie on either side of the split. Anything above bit 19 is lost: 0x100000 reads as 0 and
// 0xABCDEF as 0xBCDEF.
const AddressCase addressCases[] = {
    {0x00000, 0x00000}, {0x0007F, 0x0007F},  {0x00080, 0x00080},  {0x12345, 0x12345},
    {0xFFFFF, 0xFFFFF}, {0x100000, 0x00000}, {0xABCDEF, 0xBCDEF},
};

// ResetCardTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class VoiceAddressTest : public ResetCardTest,
                         public ::testing::WithParamInterface<std::tuple<AddressRegisters, AddressCase>> {};

TEST_P(VoiceAddressTest, ReadsBackTwentyBitsOnEveryVoice) {
    const auto& [regs, c] = GetParam();
    // The first voice, the last one, and one above the 14 that are active after the reset; an
    // inactive voice must keep its addresses too.
    for (const uint8_t voice : {0, 17, 31}) {
        regs.set(voice, c.address);
        EXPECT_EQ(regs.read(voice), c.readBack) << "voice " << int{voice};
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, VoiceAddressTest,
                         ::testing::Combine(::testing::ValuesIn(addressRegisters), ::testing::ValuesIn(addressCases)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // address is joined on as plain hex, as in LoopStart0x12345.
                             char hex[16];
                             std::snprintf(hex, sizeof hex, "%X", std::get<1>(info.param).address);
                             return std::string(std::get<0>(info.param).name) + "0x" + hex;
                         });

TEST_F(ResetCardTest, AddressesOfOneVoiceLeaveTheOthersAlone) {
    GUSSetLoopStart(1, 0x11111);
    GUSSetLoopEnd(1, 0x22222);
    GUSSetPosition(1, 0x33333);
    // Written after voice 1 is set up: if the library failed to select voice 2, this would
    // overwrite the loop start checked next. The loop end of voice 2 is never set and must still
    // hold the zero from the reset.
    GUSSetLoopStart(2, 0x44444);
    EXPECT_EQ(GUSReadLoopStart(1), 0x11111u);
    EXPECT_EQ(GUSReadLoopEnd(1), 0x22222u);
    EXPECT_EQ(GUSReadPosition(1), 0x33333u);
    EXPECT_EQ(GUSReadLoopStart(2), 0x44444u);
    EXPECT_EQ(GUSReadLoopEnd(2), 0x00000u);
}

struct FrequencyCase {
    uint8_t voices;
    uint16_t hertz;
    // Whole steps times the hertz per step for that voice count. With 14 voices a step is 43 Hz,
    // so 22000 Hz becomes 511 steps and reads back 21973, while 42 Hz is less than one step and
    // reads 0.
    uint16_t readBack;
};

void PrintTo(const FrequencyCase& c, std::ostream* out) {
    *out << unsigned{c.voices} << " voices, " << c.hertz << " Hz";
}

class FrequencyTest : public ResetCardTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyTest, ReadsBackInHertzRoundedDownToTheDivisor) {
    // The voice count comes first, because it fixes the step size used both to set and to read the
    // frequency.
    GUSSetVoices(GetParam().voices);
    GUSSetVoiceFreq(4, GetParam().hertz);
    EXPECT_EQ(GUSReadVoiceFreq(4), GetParam().readBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrequencyTest,
                         ::testing::Values(FrequencyCase{14, 22000, 511 * 43}, FrequencyCase{14, 42, 0},
                                           FrequencyCase{32, 44100, 44100}, FrequencyCase{20, 65535, 2184 * 30},
                                           FrequencyCase{8, 8000, 108 * 74}));

TEST_F(ResetCardTest, VolumeBalanceAndRampRegistersReadBack) {
    GUSSetVolume(9, 0xF800);
    GUSSetVoiceBalance(9, 0x0F);
    GUSSetVolumeRampRate(9, 0x3F, 3);
    GUSSetVolumeRampStart(9, 0x1000);
    GUSSetVolumeRampEnd(9, 0xF800);
    GUSSetVoiceMode(9, 0x0C);
    EXPECT_EQ(GUSReadVolume(9), 0xF800);
    EXPECT_EQ(GUSReadVoiceBalance(9), 0x0F);
    // The rate fills the low six bits and the range the top two: 0x3F with 3 << 6 gives 0xFF.
    EXPECT_EQ(GUSReadVolumeRampRate(9), 0xFF);
    EXPECT_EQ(GUSReadVolumeRampStart(9), 0x1000);
    EXPECT_EQ(GUSReadVolumeRampEnd(9), 0xF800);
    EXPECT_EQ(GUSReadVoiceMode(9), 0x0F) << "mode bits 7-2 set, the stop pair kept";
    EXPECT_EQ(GUSReadVolume(8), 0x0000) << "the neighbour voice";
}

TEST_F(ResetCardTest, StartAndStopMoveTheStopPairsOnTheCard) {
    GUSStartVoice(6);
    EXPECT_EQ(GUSReadVoiceMode(6) & 0x03, 0x00);
    GUSStopVoice(6);
    EXPECT_EQ(GUSReadVoiceMode(6) & 0x03, 0x03);
    GUSSetVolumeRampRate(6, 1, 3);
    // The end is put far above the zero volume left by the reset. A ramp already at its end would
    // stop by itself, and the stop bits read below would be set again.
    GUSSetVolumeRampEnd(6, 0xFF00);
    GUSStartRamp(6);
    EXPECT_EQ(GUSReadVolumeControl(6) & 0x03, 0x00);
    GUSStopRamp(6);
    EXPECT_EQ(GUSReadVolumeControl(6) & 0x03, 0x03);
}

// ---- Fade-out ----

// Voices 0 to 7 and 13 sounding, loud and quiet, a few already below the
// threshold: the fade-out brings every one below 0x1000 without stopping
// it, and the ramps it leaves running go on down to silence.
TEST_F(ResetCardTest, ShutUpFadesEverySoundingVoiceBelowTheThreshold) {
    card.load(0x1000, card_test::sine8(40 * 210, 40));
    const uint8_t sounding[] = {0, 1, 2, 3, 4, 5, 6, 7, 13};
    // Paired with the voices above by index, so voice 13 gets 0x1800. Voice 3 sits exactly on
    // 0x1000 and must still fall, since the result has to be below that; voices 1 and 6 are below
    // it from the start.
    const uint16_t volumes[] = {0xF000, 0x0000, 0xFFF0, 0x1000, 0x2340, 0x8000, 0x0FF0, 0xC800, 0x1800};
    for (std::size_t i = 0; i < std::size(sounding); ++i) Sound(sounding[i], volumes[i]);
    card.wait(10'000'000);
    const uint64_t before = card.card().timeNanoseconds();

    StdoutCapture capture;
    GUSShutUp();
    // The capture is ended before the checks begin, so it holds what GUSShutUp printed and nothing
    // else.
    const std::string printed = capture.Take();

    std::vector<uint16_t> after;
    // All 32 volumes are collected first so that one matcher can judge them together and show the
    // whole list on a failure.
    for (uint8_t voice = 0; voice < 32; ++voice) after.push_back(GUSReadVolume(voice));
    EXPECT_THAT(after, Each(Lt(0x1000)));
    for (uint8_t voice = 0; voice < 32; ++voice) {
        const bool sounds = voice < 8 || voice == 13;
        EXPECT_EQ(GUSReadVoiceMode(voice) & 0x01, sounds ? 0 : 0x01)
            << "voice " << int{voice} << (sounds ? " keeps playing" : " stays stopped");
    }
    EXPECT_GT(card.card().timeNanoseconds(), before) << "the card's time ran while the library waited";
    EXPECT_NE(printed.find("vol 0x"), std::string::npos) << "loud voices print status lines while they fall";
    EXPECT_EQ(printed.find('\n'), std::string::npos) << "status lines end in a carriage return only";

    // GUSShutUp returns once the volumes are below the threshold, not at zero. The ramps need this
    // further card time to reach the bottom.
    card.wait(200'000'000);
    for (uint8_t voice = 0; voice < 32; ++voice) EXPECT_EQ(GUSReadVolume(voice), 0) << "voice " << int{voice};
}

// The reset has left every volume at zero, so there is no voice to fade and no wait in which a
// status line could be printed.
TEST_F(ResetCardTest, ShutUpOnASilentCardReturnsAtOncePrintingNothing) {
    StdoutCapture capture;
    GUSShutUp();
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(GUSCurrentVoice, 31);
}

}  // namespace
