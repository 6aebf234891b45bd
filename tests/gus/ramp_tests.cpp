// Volume ramps: rate, start and end, and the volume control written whole.
// The stop and start truth tables of the ramp sit with the voice's in voice_tests.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GUSFixture.h"

namespace gus_test {
namespace {

// Checks the bytes that the volume ramp calls put on the bus, and the values they give back. Each
// test makes driver calls for one voice and compares the whole recorded trace, so a missing, extra
// or reordered access fails it. Registers are read at the write index plus 0x80; where a test
// scripts no value, the card returns what was last written, which lets one test cover a write and
// its read-back.
struct RampRateCase {
    uint8_t increment;
    uint8_t range;
    uint8_t written;
};

void PrintTo(const RampRateCase& c, std::ostream* out) {
    *out << "increment " << unsigned{c.increment} << " range " << unsigned{c.range};
}

class RampRateTest : public GusTest, public ::testing::WithParamInterface<RampRateCase> {};

// Out-of-range arguments are masked, not clamped. Increment 0x41 with range 5 keeps 0x01 and range
// 1, giving 0x01 | 0x40 = 0x41, and increment 0xC0 must not leak into the range bits.
TEST_P(RampRateTest, IncrementFillsBits5To0AndRangeBits7To6) {
    const RampRateCase& c = GetParam();
    GUSSetVolumeRampRate(1, c.increment, c.range);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(1), Write8(0x06, c.written)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RampRateTest,
                         ::testing::Values(RampRateCase{0x01, 0, 0x01}, RampRateCase{0x3F, 3, 0xFF},
                                           RampRateCase{0x41, 5, 0x41}, RampRateCase{0x00, 1, 0x40},
                                           RampRateCase{0xC0, 2, 0x80}, RampRateCase{0xFF, 0xFF, 0xFF}));

using RampReadTest = GusTest;

TEST_F(RampReadTest, RateAndControlReturnTheirRegistersUnchanged) {
    card.ScriptRegister(0x86, {0xC5});
    card.ScriptRegister(0x8D, {0x6B});
    EXPECT_EQ(GUSReadVolumeRampRate(2), 0xC5);
    EXPECT_EQ(GUSReadVolumeControl(2), 0x6B);
    // One select covers both reads, because the second call finds voice 2 already cached.
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(2), Read8(0x86, 0xC5), Read8(0x8D, 0x6B)));
}

// Ramp start (0x07/0x87) and end (0x08/0x88) carry only a volume's high byte.
struct RampLimitCase {
    const char* name;
    void (*set)(uint8_t, uint16_t);
    uint16_t (*read)(uint8_t);
    uint8_t index;
    uint16_t volume;
    uint8_t written;
    uint16_t readBack;
};

void PrintTo(const RampLimitCase& c, std::ostream* out) { *out << c.name; }

// The low byte is cut off without rounding: 0x8123 is written as 0x81 and reads back as 0x8100,
// while 0x00FF becomes 0.
const RampLimitCase rampLimitCases[] = {
    {"StartF800", GUSSetVolumeRampStart, GUSReadVolumeRampStart, 0x07, 0xF800, 0xF8, 0xF800},
    {"StartLowByteDropped", GUSSetVolumeRampStart, GUSReadVolumeRampStart, 0x07, 0x00FF, 0x00, 0x0000},
    {"StartFFFF", GUSSetVolumeRampStart, GUSReadVolumeRampStart, 0x07, 0xFFFF, 0xFF, 0xFF00},
    {"EndZero", GUSSetVolumeRampEnd, GUSReadVolumeRampEnd, 0x08, 0x0000, 0x00, 0x0000},
    {"End8123", GUSSetVolumeRampEnd, GUSReadVolumeRampEnd, 0x08, 0x8123, 0x81, 0x8100},
};

class RampLimitTest : public GusTest, public ::testing::WithParamInterface<RampLimitCase> {};

TEST_P(RampLimitTest, WritesTheHighByteAndReadsItBackAsTheHighByteOfAVolume) {
    const RampLimitCase& c = GetParam();
    c.set(5, c.volume);
    EXPECT_EQ(c.read(5), c.readBack);
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(5), Write8(c.index, c.written), Read8(c.index | 0x80, c.written)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RampLimitTest, ::testing::ValuesIn(rampLimitCases),
                         [](const auto& info) { return info.param.name; });

class VolumeControlTest : public GusTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(VolumeControlTest, IsWrittenWholeWithoutReadingTheStopPairFirst) {
    // The scripted register has both stop bits set, so a call that merged them into its argument
    // would turn 0x40 into 0x43 and also show a read in the trace.
    card.ScriptRegister(0x8D, {0x43});
    GUSSetVolumeControl(0, GetParam());
    EXPECT_EQ(bus.Trace(), Seq(SelectVoice(0), Write8(0x0D, GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Controls, VolumeControlTest, ::testing::Values(0x40, 0x43, 0x0A, 0x00, 0xFF));

using VolumeControlThenStartTest = GusTest;

TEST_F(VolumeControlThenStartTest, SettingAControlWithAClearStopPairLetsTheRampRunSoStartWritesNothing) {
    // Filling the cache directly keeps the voice select out of the trace, leaving just the
    // register traffic.
    GUSCurrentVoice = 0;
    GUSSetVolumeControl(0, 0x40);  // the card echoes it: bit 0 now reads clear
    GUSStartRamp(0);
    EXPECT_EQ(bus.Trace(), Seq(Write8(0x0D, 0x40), Read8(0x8D, 0x40)));
}

}  // namespace
}  // namespace gus_test
