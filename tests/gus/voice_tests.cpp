// Voice selection, stop/start/mode, active voices, frequency, voice addresses,
// volume and balance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "GUSFixture.h"

namespace gus_test {
namespace {

// ---- Voice selection cache ----

using VoiceSelectTest = GusTest;

// Runs the per-voice driver calls against a scripted card and compares the recorded port traffic
// with the expected sequence. Calls go through the voice cache GUSCurrentVoice, which starts at
// -1, so the first per-voice call of a test shows a select and later calls on the same voice do
// not. A register without a script reads back its last written value at the write index plus 0x80,
// so a set call can prepare the matching read. The frequency and active-voice tests share
// GUSVoices, so the count must be in place before a frequency is set or read.
TEST_F(VoiceSelectTest, WritesThePortOnlyWhenTheVoiceChanges) {
    GUSSelectVoice(0);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0))) << "the first select after start-up writes the port";
    GUSSelectVoice(0);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0))) << "the same voice again writes nothing";
    // The trace is not cleared between the calls, so each expectation holds the history since the
    // start of the test.
    GUSSelectVoice(1);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0), SelectVoice(1)));
    EXPECT_EQ(GUSCurrentVoice, 1);
}

// The number is neither masked to five bits nor rejected. The cache has to keep the same unmasked
// 200, or the repeated select would not match it and would write the port a second time.
TEST_F(VoiceSelectTest, NumberAboveThirtyOneGoesToThePortUnchanged) {
    GUSSelectVoice(200);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(200)));
    EXPECT_EQ(GUSCurrentVoice, 200);
    GUSSelectVoice(200);
    EXPECT_EQ(bus.Accesses().size(), 1u);
}

// Every per-voice operation, run on voice 9.
struct VoiceOperation {
    const char* name;
    std::function<void()> run;
};

void PrintTo(const VoiceOperation& c, std::ostream* out) { *out << c.name; }

// Both tests below run on each entry, so a new per-voice call gets its selection checks by being
// added here. The arguments hardly matter, since these tests look at the voice port and the cache
// and not at register values. The names become test name suffixes and must stay unique and free of
// punctuation.
const VoiceOperation voiceOperations[] = {
    {"StopVoice", [] { GUSStopVoice(9); }},
    {"StartVoice", [] { GUSStartVoice(9); }},
    {"SetVoiceMode", [] { GUSSetVoiceMode(9, 0x08); }},
    {"ReadVoiceMode", [] { (void)GUSReadVoiceMode(9); }},
    {"SetVoiceFreq", [] { GUSSetVoiceFreq(9, 22000); }},
    {"ReadVoiceFreq", [] { (void)GUSReadVoiceFreq(9); }},
    {"SetLoopStart", [] { GUSSetLoopStart(9, 0x1234); }},
    {"SetLoopEnd", [] { GUSSetLoopEnd(9, 0x1234); }},
    {"SetPosition", [] { GUSSetPosition(9, 0x1234); }},
    {"ReadLoopStart", [] { (void)GUSReadLoopStart(9); }},
    {"ReadLoopEnd", [] { (void)GUSReadLoopEnd(9); }},
    {"ReadPosition", [] { (void)GUSReadPosition(9); }},
    {"SetVolume", [] { GUSSetVolume(9, 0x8000); }},
    {"ReadVolume", [] { (void)GUSReadVolume(9); }},
    {"SetVoiceBalance", [] { GUSSetVoiceBalance(9, 7); }},
    {"ReadVoiceBalance", [] { (void)GUSReadVoiceBalance(9); }},
    {"SetVolumeRampRate", [] { GUSSetVolumeRampRate(9, 1, 0); }},
    {"ReadVolumeRampRate", [] { (void)GUSReadVolumeRampRate(9); }},
    {"SetVolumeRampStart", [] { GUSSetVolumeRampStart(9, 0x8000); }},
    {"SetVolumeRampEnd", [] { GUSSetVolumeRampEnd(9, 0); }},
    {"ReadVolumeRampStart", [] { (void)GUSReadVolumeRampStart(9); }},
    {"ReadVolumeRampEnd", [] { (void)GUSReadVolumeRampEnd(9); }},
    {"SetVolumeControl", [] { GUSSetVolumeControl(9, 0x40); }},
    {"ReadVolumeControl", [] { (void)GUSReadVolumeControl(9); }},
    {"StopRamp", [] { GUSStopRamp(9); }},
    {"StartRamp", [] { GUSStartRamp(9); }},
};

class PerVoiceOperationTest : public GusTest, public ::testing::WithParamInterface<VoiceOperation> {};

TEST_P(PerVoiceOperationTest, SelectsItsVoiceBeforeAnyRegisterTrafficAndOnlyOnce) {
    GetParam().run();
    ASSERT_FALSE(bus.Accesses().empty());
    // The select has to come first because the registers behind it belong to whichever voice the
    // card has selected; a register access ahead of it would reach another voice.
    EXPECT_EQ(FormatAccess(bus.Accesses().front()), Line(PortOp::OutB, ports.Voice(), 9));
    int voiceWrites = 0;
    for (const PortAccess& access : bus.Accesses()) voiceWrites += access.port == ports.Voice() ? 1 : 0;
    EXPECT_EQ(voiceWrites, 1);
    EXPECT_EQ(GUSCurrentVoice, 9);
}

TEST_P(PerVoiceOperationTest, WritesNoVoicePortWhenItsVoiceIsSelectedAlready) {
    // Only the cache is set here, with no port write, so any access to the voice port found
    // afterwards comes from the operation itself.
    GUSCurrentVoice = 9;
    GetParam().run();
    EXPECT_FALSE(bus.Touched(ports.Voice()));
}

INSTANTIATE_TEST_SUITE_P(Operations, PerVoiceOperationTest, ::testing::ValuesIn(voiceOperations),
                         [](const auto& info) { return info.param.name; });

// ---- Stop pair of the voice mode and of the volume control ----

struct StopPairCase {
    const char* name;
    std::function<void(uint8_t)> run;
    uint8_t readIndex;
    uint8_t writeIndex;
    uint8_t read;
    std::optional<uint8_t> written;  // nothing when the state already fits
};

void PrintTo(const StopPairCase& c, std::ostream* out) { *out << c.name; }

// Bit 0 alone decides whether something counts as stopped. Stopping a running one writes the value
// read with bits 0 and 1 set, so 0x08 becomes 0x0B and 0xFC becomes 0xFF. Starting a stopped one
// clears both bits, so 0x09 becomes 0x08. With 0x0A, bit 0 is clear: a stop still writes 0x0B,
// while a start writes nothing.
const StopPairCase stopPairCases[] = {
    {"StopVoiceRunning08", GUSStopVoice, 0x80, 0x00, 0x08, 0x0B},
    {"StopVoiceStopped0B", GUSStopVoice, 0x80, 0x00, 0x0B, std::nullopt},
    {"StopVoiceStopped09", GUSStopVoice, 0x80, 0x00, 0x09, std::nullopt},
    {"StopVoiceBitOneAloneCountsAsRunning0A", GUSStopVoice, 0x80, 0x00, 0x0A, 0x0B},
    {"StartVoiceStopped0B", GUSStartVoice, 0x80, 0x00, 0x0B, 0x08},
    {"StartVoiceStopped09", GUSStartVoice, 0x80, 0x00, 0x09, 0x08},
    {"StartVoiceRunning08", GUSStartVoice, 0x80, 0x00, 0x08, std::nullopt},
    {"StartVoiceBitOneAloneCountsAsRunning0A", GUSStartVoice, 0x80, 0x00, 0x0A, std::nullopt},
    {"StopVoiceKeepsHighBitsFC", GUSStopVoice, 0x80, 0x00, 0xFC, 0xFF},
    {"StartVoiceKeepsHighBitsFF", GUSStartVoice, 0x80, 0x00, 0xFF, 0xFC},
    {"StopRampRunning40", GUSStopRamp, 0x8D, 0x0D, 0x40, 0x43},
    {"StopRampStopped41", GUSStopRamp, 0x8D, 0x0D, 0x41, std::nullopt},
    {"StopRampStopped43", GUSStopRamp, 0x8D, 0x0D, 0x43, std::nullopt},
    {"StopRampBitOneAloneCountsAsRunning42", GUSStopRamp, 0x8D, 0x0D, 0x42, 0x43},
    {"StartRampStopped43", GUSStartRamp, 0x8D, 0x0D, 0x43, 0x40},
    {"StartRampStopped41", GUSStartRamp, 0x8D, 0x0D, 0x41, 0x40},
    {"StartRampRunning40", GUSStartRamp, 0x8D, 0x0D, 0x40, std::nullopt},
    {"StartRampBitOneAloneCountsAsRunning42", GUSStartRamp, 0x8D, 0x0D, 0x42, std::nullopt},
};

class StopPairTest : public GusTest, public ::testing::WithParamInterface<StopPairCase> {};

TEST_P(StopPairTest, ReadsTheRegisterAndWritesOnlyWhenTheStateMustChange) {
    const StopPairCase& c = GetParam();
    card.ScriptRegister(c.readIndex, {c.read});
    c.run(3);
    Lines expected = SelectVoice(3);
    Append(expected, Read8(c.readIndex, c.read));
    // An empty optional adds no line, and since the whole trace is compared, a needless write then
    // fails the test.
    if (c.written) Append(expected, Write8(c.writeIndex, *c.written));
    EXPECT_EQ(bus.Trace(), Seq(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, StopPairTest, ::testing::ValuesIn(stopPairCases),
                         [](const auto& info) { return info.param.name; });

// ---- Voice mode ----

struct VoiceModeCase {
    uint8_t argument;
    uint8_t read;
    uint8_t written;
};

// std::hex stays set on the stream, so it covers the second number too.
void PrintTo(const VoiceModeCase& c, std::ostream* out) {
    *out << "mode 0x" << std::hex << unsigned{c.argument} << " over 0x" << unsigned{c.read};
}

class VoiceModeTest : public GusTest, public ::testing::WithParamInterface<VoiceModeCase> {};

// Changing the mode must neither start nor stop the voice. Argument 0x0F over a read of 0x00
// writes 0x0C, dropping the caller's stop bits, and 0x0C over 0x03 writes 0x0F, keeping those of
// the card. Argument 0xFF over 0x02 shows that the two bits are carried separately: the result is
// 0xFE.
TEST_P(VoiceModeTest, TakesBits7To2FromTheCallerAndKeepsTheStopPairAsRead) {
    const VoiceModeCase& c = GetParam();
    card.ScriptRegister(0x80, {c.read});
    GUSSetVoiceMode(0, c.argument);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0), Read8(0x80, c.read), Write8(0x00, c.written)));
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceModeTest,
                         ::testing::Values(VoiceModeCase{0x0C, 0x03, 0x0F}, VoiceModeCase{0x0F, 0x00, 0x0C},
                                           VoiceModeCase{0x08, 0x01, 0x09}, VoiceModeCase{0x03, 0xFC, 0x00},
                                           VoiceModeCase{0xFF, 0x02, 0xFE}));

using VoiceModeReadTest = GusTest;

TEST_F(VoiceModeReadTest, ReturnsRegister80Unchanged) {
    card.ScriptRegister(0x80, {0xA5});
    EXPECT_EQ(GUSReadVoiceMode(1), 0xA5);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(1), Read8(0x80, 0xA5)));
}

// ---- Active voices ----

struct ActiveVoicesCase {
    uint8_t count;
    uint8_t written;       // register 0x0E
    uint16_t voicesAfter;  // GUSVoices
};

void PrintTo(const ActiveVoicesCase& c, std::ostream* out) { *out << unsigned{c.count} << " voices"; }

class ActiveVoicesTest : public GusTest, public ::testing::WithParamInterface<ActiveVoicesCase> {};

TEST_P(ActiveVoicesTest, WritesRegister0ESelectingNoVoiceAndKeepsTheCount) {
    const ActiveVoicesCase& c = GetParam();
    GUSSetVoices(c.count);
    EXPECT_EQ(bus.Trace(), Seq(Write8(0x0E, c.written)));
    EXPECT_EQ(GUSVoices, c.voicesAfter);
    // The count applies to the whole card, so the cache must still hold its start value of no
    // voice selected.
    EXPECT_EQ(GUSCurrentVoice, -1);
}

// Counts above 32 are clamped to 32, as GUS.h documents.
INSTANTIATE_TEST_SUITE_P(Counts, ActiveVoicesTest,
                         ::testing::Values(ActiveVoicesCase{14, 0xCD, 14}, ActiveVoicesCase{32, 0xDF, 32},
                                           ActiveVoicesCase{0, 0xFF, 0}, ActiveVoicesCase{1, 0xC0, 1},
                                           ActiveVoicesCase{33, 0xDF, 32}, ActiveVoicesCase{255, 0xDF, 32}));

// ---- Frequency ----

struct DivisorCase {
    uint8_t count;
    uint16_t divisor;
};

void PrintTo(const DivisorCase& c, std::ostream* out) { *out << unsigned{c.count} << " voices"; }

// Counts from 0 to 7 share the divisor 255; from 8 on it falls as the count rises, with 29 and 30
// both at 20. Each count up to 32 has its own row, so one changed divisor fails under its own test
// name.
const DivisorCase divisorCases[] = {
    {0, 255}, {1, 255}, {7, 255}, {8, 74},  {9, 66},  {10, 60}, {11, 54}, {12, 50}, {13, 46}, {14, 43},
    {15, 40}, {16, 37}, {17, 35}, {18, 33}, {19, 31}, {20, 30}, {21, 28}, {22, 27}, {23, 26}, {24, 25},
    {25, 24}, {26, 23}, {27, 22}, {28, 21}, {29, 20}, {30, 20}, {31, 19}, {32, 18},
};

class FrequencyScaleTest : public GusTest, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(FrequencyScaleTest, SetDividesByTheCountsDivisorRoundingDown) {
    GUSSetVoices(GetParam().count);
    // GUSSetVoices has already written register 0x0E, which would otherwise stand at the front of
    // the expected trace.
    bus.ClearTrace();
    GUSSetVoiceFreq(2, 44100);
    // With 14 voices, 44100 / 43 is 1025.58, so 1025 is written.
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(2), Write16(0x01, 44100 / GetParam().divisor)));
}

TEST_P(FrequencyScaleTest, ReadMultipliesByTheCountsDivisor) {
    GUSSetVoices(GetParam().count);
    // 100 keeps the largest product, 100 * 255 = 25500, within 16 bits, so this test stays clear
    // of the truncation that has its own test below.
    card.ScriptRegister(0x81, {100});
    EXPECT_EQ(GUSReadVoiceFreq(2), 100 * GetParam().divisor);
}

INSTANTIATE_TEST_SUITE_P(DivisorTable, FrequencyScaleTest, ::testing::ValuesIn(divisorCases),
                         [](const auto& info) { return "Voices" + std::to_string(info.param.count); });

using FrequencyTest = GusTest;

// Relies on the count of 14 that the fixture starts with. Because the division rounds down, a
// frequency does not survive the round trip: 22000 comes back as 21973.
TEST_F(FrequencyTest, With14Voices22000HzWrites511AndReadsBack511Times43) {
    GUSSetVoiceFreq(0, 22000);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0), Write16(0x01, 511)));
    EXPECT_EQ(GUSReadVoiceFreq(0), 511 * 43);
}

TEST_F(FrequencyTest, BelowTheDivisorWritesZero) {
    GUSSetVoiceFreq(0, 42);
    EXPECT_THAT(card.WritesTo(0x01), ::testing::ElementsAre(0));
}

// The register holds a scaled value and not a frequency, so changing the count changes what the
// same 511 means: 511 * 18 = 9198 after the switch to 32 voices.
TEST_F(FrequencyTest, ReadUsesTheCountAtTheTimeOfTheRead) {
    GUSSetVoiceFreq(0, 22000);
    GUSSetVoices(32);
    EXPECT_EQ(GUSReadVoiceFreq(0), 511 * 18);
}

// The full product 2818005 does not fit in 16 bits and wraps to 0xFFD5; it is not held at 0xFFFF.
TEST_F(FrequencyTest, ReadKeepsTheLow16BitsOfTheProduct) {
    card.ScriptRegister(0x81, {0xFFFF});
    EXPECT_EQ(GUSReadVoiceFreq(0), static_cast<uint16_t>(0xFFFFu * 43u));
}

TEST_F(FrequencyTest, CountAbove32SetDirectlyScalesAs32) {
    // Assigning the variable goes round the clamp in GUSSetVoices, so the scaling has to bound the
    // count itself. Both directions must use the divisor 18 of 32 voices: 1800 / 18 = 100, and 100
    // * 18 = 1800.
    GUSVoices = 40;
    GUSSetVoiceFreq(0, 1800);
    EXPECT_THAT(card.WritesTo(0x01), ::testing::ElementsAre(100));
    card.ScriptRegister(0x81, {100});
    EXPECT_EQ(GUSReadVoiceFreq(0), 1800);
}

// ---- Voice addresses ----

struct AddressRegisters {
    const char* name;
    void (*set)(uint8_t, uint32_t);
    uint32_t (*read)(uint8_t);
    uint8_t high;  // write index of the high part; the low part is the next index
};

void PrintTo(const AddressRegisters& c, std::ostream* out) { *out << c.name; }

const AddressRegisters addressRegisters[] = {
    {"LoopStart", GUSSetLoopStart, GUSReadLoopStart, 0x02},
    {"LoopEnd", GUSSetLoopEnd, GUSReadLoopEnd, 0x04},
    {"Position", GUSSetPosition, GUSReadPosition, 0x0A},
};

// An address is split at bit 7. The high part is the address shifted right by 7 and cut to 16
// bits; the low part is the bottom seven bits shifted left by 9. 0x001FF therefore gives 0x0003
// and 0xFE00.
struct AddressCase {
    const char* name;
    uint32_t address;
    uint16_t high;
    uint16_t low;
    uint32_t readBack;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

// Writing does not limit the address to 20 bits, but reading does. 0x100000 puts 0x2000 in the
// high register, and the read drops that bit and returns 0. 0x12345678 shifted right by 7 is
// 0x2468AC, of which 0x68AC fits; the read keeps 0x08AC from it and joins the low 0x78 to get
// 0x45678.
const AddressCase addressCases[] = {
    {"Zero", 0x00000, 0x0000, 0x0000, 0x00000},
    {"OneHighUnit", 0x00080, 0x0001, 0x0000, 0x00080},
    {"LowSevenBits", 0x0007F, 0x0000, 0x7F << 9, 0x0007F},
    {"BothParts", 0x001FF, 0x0003, 0x7F << 9, 0x001FF},
    {"TopOfTwentyBits", 0xFFFFF, 0x1FFF, 0x7F << 9, 0xFFFFF},
    {"Bit20ReadsBackCleared", 0x100000, 0x2000, 0x0000, 0x00000},
    {"Bits23AndUpLost", 0x12345678, 0x68AC, 0xF000, 0x45678},
};

class VoiceAddressTest : public GusTest,
                         public ::testing::WithParamInterface<std::tuple<AddressRegisters, AddressCase>> {};

TEST_P(VoiceAddressTest, SetWritesTheHighPartThenTheLowPart) {
    const auto& [regs, c] = GetParam();
    regs.set(4, c.address);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(4), Write16(regs.high, c.high), Write16(regs.high + 1, c.low)));
}

TEST_P(VoiceAddressTest, ReadTakesTheHighPartThenTheLowPartAndGivesTwentyBits) {
    const auto& [regs, c] = GetParam();
    regs.set(4, c.address);
    // The set call leaves voice 4 selected and its values in the registers, so the trace of the
    // read holds no select, just the two register reads.
    bus.ClearTrace();
    EXPECT_EQ(regs.read(4), c.readBack);
    EXPECT_EQ(bus.Trace(), Seq(Read16(regs.high | 0x80, c.high), Read16((regs.high + 1) | 0x80, c.low)));
}

INSTANTIATE_TEST_SUITE_P(Encoding, VoiceAddressTest,
                         ::testing::Combine(::testing::ValuesIn(addressRegisters), ::testing::ValuesIn(addressCases)),
                         [](const auto& info) {
                             // Both names are needed: each address case runs once per register
                             // pair, and test names within a suite must not repeat.
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class VoiceAddressDecodeTest : public GusTest, public ::testing::WithParamInterface<AddressRegisters> {};

// The scripted values have the unused bits set, which the set calls cannot produce in the low
// register. 0xE005 keeps 0x0005, and 5 << 7 is 0x280; 0x01FF lies wholly below bit 9 and adds
// nothing.
TEST_P(VoiceAddressDecodeTest, ReadDropsHighBits15To13AndLowBits8To0) {
    card.ScriptRegister(GetParam().high | 0x80, {0xE005});
    card.ScriptRegister((GetParam().high + 1) | 0x80, {0x01FF});
    EXPECT_EQ(GetParam().read(4), 0x280u);
}

// A second read of either register would get the next scripted value, so the result shows that the
// first pair was used: (1 << 7) | (0xFE00 >> 9) = 0xFF. The read makes no attempt to detect that
// the address moved between the two halves.
TEST_P(VoiceAddressDecodeTest, PartsOfAMovingAddressAreReadOnceEachAndTakenAsRead) {
    card.ScriptRegister(GetParam().high | 0x80, {0x0001, 0x0002});
    card.ScriptRegister((GetParam().high + 1) | 0x80, {0xFE00, 0x0000});
    EXPECT_EQ(GetParam().read(4), 0xFFu);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(4), Read16(GetParam().high | 0x80, 0x0001),
                               Read16((GetParam().high + 1) | 0x80, 0xFE00)));
}

INSTANTIATE_TEST_SUITE_P(Registers, VoiceAddressDecodeTest, ::testing::ValuesIn(addressRegisters),
                         [](const auto& info) { return info.param.name; });

// ---- Volume and balance ----

using VolumeBalanceTest = GusTest;

TEST_F(VolumeBalanceTest, VolumeIsWrittenAndReadWhole) {
    GUSSetVolume(6, 0xF801);
    // The scripted value differs from the one just written, so the result has to come from the
    // register and not from a remembered volume. The set bit 0 of 0xF801 would reveal a write that
    // cut off low bits.
    card.ScriptVoiceRegister(6, 0x89, {0xABCD});
    EXPECT_EQ(GUSReadVolume(6), 0xABCD);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(6), Write16(0x09, 0xF801), Read16(0x89, 0xABCD)));
}

// Neither direction masks the byte: the upper four bits of 0xF7 reach the register, and those of
// 0x9E reach the caller.
TEST_F(VolumeBalanceTest, BalanceIsWrittenAndReadWhole) {
    GUSSetVoiceBalance(6, 0xF7);
    card.ScriptVoiceRegister(6, 0x8C, {0x9E});
    EXPECT_EQ(GUSReadVoiceBalance(6), 0x9E);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(6), Write8(0x0C, 0xF7), Read8(0x8C, 0x9E)));
}

}  // namespace
}  // namespace gus_test
