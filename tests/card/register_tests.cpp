// The card's register file as the ports show it: what each register keeps
// of a write, read back through the card's own protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "CardRig.h"

namespace card_test {
namespace {

class Registers : public ::testing::Test {
protected:
    void SetUp() override {
        rig.run();
        rig.selectVoice(5);
    }
    CardRig rig;
};

// ---- Voice addresses: 20 integer bits and 4 fraction bits in two registers ----

struct AddressCase {
    uint16_t high;
    uint16_t low;
    uint16_t highRead;
    uint16_t lowRead;
};

class AddressRegisters : public Registers, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(AddressRegisters, KeepTwentyIntegerAndFourFractionBits) {
    const uint8_t high = GetParam();
    const AddressCase cases[] = {
        {0x0000, 0x0000, 0x0000, 0x0000},
        {0x1FFF, 0xFFFF, 0x1FFF, 0xFFE0},  // bits 4-0 of the low part are below the kept fraction
        {0xE005, 0x01FF, 0x0005, 0x01E0},  // bits 15-13 of the high part are not kept
        {0xFFFF, 0xFE00, 0x1FFF, 0xFE00},
        {0x0ABC, 0x5420, 0x0ABC, 0x5420},  // integer 0x55E2A, fraction 0x1
        {0x1000, 0x0100, 0x1000, 0x0100},  // top integer bit, top fraction bit
    };
    rig.write8(0x00, kStopPair);
    for (const AddressCase& c : cases) {
        rig.write16(high, c.high);
        rig.write16(static_cast<uint8_t>(high + 1), c.low);
        SCOPED_TRACE("high " + hex(c.high) + " low " + hex(c.low));
        EXPECT_EQ(rig.read16(static_cast<uint8_t>(high | 0x80)), c.highRead);
        EXPECT_EQ(rig.read16(static_cast<uint8_t>(high + 0x81)), c.lowRead);
    }
}

TEST_P(AddressRegisters, HalvesAreIndependent) {
    const uint8_t high = GetParam();
    rig.write8(0x00, kStopPair);
    rig.write16(high, 0x1555);
    rig.write16(static_cast<uint8_t>(high + 1), 0xAAA0);
    rig.write16(high, 0x0AAA);
    EXPECT_EQ(rig.read16(static_cast<uint8_t>(high + 0x81)), 0xAAA0);
    rig.write16(static_cast<uint8_t>(high + 1), 0x5540);
    EXPECT_EQ(rig.read16(static_cast<uint8_t>(high | 0x80)), 0x0AAA);
}

INSTANTIATE_TEST_SUITE_P(LoopStartLoopEndPosition, AddressRegisters, ::testing::Values(0x02, 0x04, 0x0A),
                         [](const auto& info) {
                             switch (info.param) {
                                 case 0x02: return std::string("LoopStart");
                                 case 0x04: return std::string("LoopEnd");
                                 default: return std::string("Position");
                             }
                         });

// ---- Plain registers: what a write leaves for the read index ----

struct PlainCase {
    const char* name;
    uint8_t index;  // write index; the read index is index | 0x80
    bool word;
    uint16_t written;
    uint16_t read;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainRegisters : public Registers, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainRegisters, ReadBack) {
    const PlainCase& c = GetParam();
    // Nothing moves on this voice: no step, and a ramp with no increment and
    // 512 frames between its steps.
    rig.write16(0x01, 0);
    rig.write8(0x06, 0xC0);
    if (c.word) {
        rig.write16(c.index, c.written);
        EXPECT_EQ(rig.read16(static_cast<uint8_t>(c.index | 0x80)), c.read);
    } else {
        rig.write8(c.index, static_cast<uint8_t>(c.written));
        EXPECT_EQ(rig.read8(static_cast<uint8_t>(c.index | 0x80)), c.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Voice, PlainRegisters,
    ::testing::Values(
        PlainCase{"FrequencyZero", 0x01, true, 0x0000, 0x0000}, PlainCase{"Frequency511", 0x01, true, 0x01FF, 0x01FF},
        PlainCase{"FrequencyAllBits", 0x01, true, 0xFFFF, 0xFFFF},
        PlainCase{"FrequencyAlternate", 0x01, true, 0xA5C3, 0xA5C3},
        PlainCase{"VolumeTwelveBits", 0x09, true, 0xFFFF, 0xFFF0},
        PlainCase{"VolumeLowBitsReadZero", 0x09, true, 0x1234, 0x1230},
        PlainCase{"VolumeBelowResolution", 0x09, true, 0x000F, 0x0000},
        PlainCase{"VolumeExact", 0x09, true, 0xF800, 0xF800}, PlainCase{"BalanceLeft", 0x0C, false, 0x00, 0x00},
        PlainCase{"BalanceCentre", 0x0C, false, 0x07, 0x07}, PlainCase{"BalanceRight", 0x0C, false, 0x0F, 0x0F},
        PlainCase{"BalanceFourBits", 0x0C, false, 0xF9, 0x09}, PlainCase{"RampRateWhole", 0x06, false, 0xC5, 0xC5},
        PlainCase{"RampStartWhole", 0x07, false, 0xFF, 0xFF}, PlainCase{"RampStartLow", 0x07, false, 0x01, 0x01},
        PlainCase{"RampEndWhole", 0x08, false, 0xA5, 0xA5}, PlainCase{"ModeStopPairSet", 0x00, false, 0x0B, 0x0B},
        PlainCase{"ModeStopRequestReadsStopped", 0x00, false, 0x0A, 0x0B},
        PlainCase{"ModeStoppedBitOnly", 0x00, false, 0x09, 0x09}, PlainCase{"ModeRunning", 0x00, false, 0x08, 0x08},
        PlainCase{"ModeSixteenBitBidirectional", 0x00, false, 0x1F, 0x1F},
        PlainCase{"ControlStopPairSet", 0x0D, false, 0x43, 0x43},
        PlainCase{"ControlStopRequestReadsStopped", 0x0D, false, 0x02, 0x03},
        PlainCase{"ControlStoppedBitOnly", 0x0D, false, 0x01, 0x01},
        PlainCase{"ControlRunning", 0x0D, false, 0x18, 0x18}),
    [](const auto& info) { return std::string(info.param.name); });

// Either bit of the stop pair set keeps the voice still, and bit 0 then
// reads 1; only both clear let it play.
TEST_F(Registers, EitherStopBitKeepsTheVoiceStill) {
    struct StopCase {
        uint8_t mode;
        bool plays;
    };
    for (const StopCase c :
         {StopCase{0x08, true}, StopCase{0x09, false}, StopCase{0x0A, false}, StopCase{0x0B, false}}) {
        rig.selectVoice(2);
        rig.write8(0x00, kStopPair);
        rig.write16(0x01, 1024);
        rig.writeAddress(0x02, 0x100);
        rig.writeAddress(0x04, 0x1FF);
        rig.writeAddress(0x0A, 0x100);
        rig.write8(0x00, c.mode);
        rig.wait(1'000'000);
        SCOPED_TRACE("mode " + hex(c.mode));
        EXPECT_EQ(rig.position(2) != 0x100, c.plays);
        EXPECT_EQ((rig.read8(0x80) & kStopped) == 0, c.plays);
    }
}

// A voice half a sample per frame along shows the half in the fraction
// bits of its position.
TEST_F(Registers, PositionReadShowsTheFractionOfAPlayingVoice) {
    rig.selectVoice(2);
    rig.write8(0x00, kStopPair);
    rig.write16(0x01, 512);
    rig.writeAddress(0x02, 0x100);
    rig.writeAddress(0x04, 0x1FF);
    rig.writeAddress(0x0A, 0x100);
    rig.write8(0x00, kLoop);
    std::set<uint16_t> fractions;
    for (int i = 0; i < 200; i++) {
        rig.selectVoice(2);
        fractions.insert(static_cast<uint16_t>(rig.read16(0x8B) & 0x01FF));
    }
    EXPECT_EQ(fractions, (std::set<uint16_t>{0x000, 0x100}));
}

TEST_F(Registers, EachVoiceKeepsItsOwnRegisters) {
    for (uint8_t v = 0; v < 32; v++) {
        rig.selectVoice(v);
        rig.write16(0x01, static_cast<uint16_t>(0x100 + v));
        rig.write8(0x0C, v & 0x0F);
        rig.write16(0x09, static_cast<uint16_t>(v << 8));
    }
    for (uint8_t v = 0; v < 32; v++) {
        rig.selectVoice(v);
        SCOPED_TRACE("voice " + std::to_string(v));
        EXPECT_EQ(rig.read16(0x81), 0x100 + v);
        EXPECT_EQ(rig.read8(0x8C), v & 0x0F);
        EXPECT_EQ(rig.read16(0x89), v << 8);
    }
}

TEST_F(Registers, PowerOnVoicesAreStopped) {
    for (uint8_t v = 0; v < 32; v++) {
        rig.selectVoice(v);
        SCOPED_TRACE("voice " + std::to_string(v));
        EXPECT_EQ(rig.read8(0x80) & kStopped, kStopped);
        EXPECT_EQ(rig.read8(0x8D) & kStopped, kStopped);
    }
}

// ---- Active voices: the frame rate is 617400 / count, never above 44100 Hz ----

TEST_F(Registers, ActiveVoicesSetTheFrameRateWithAFloorOfFourteen) {
    for (unsigned count = 1; count <= 32; count++) {
        rig.setActiveVoices(count);
        const unsigned cycled = count < 14 ? 14 : count;
        EXPECT_EQ(rig.card().frameRate(), 617400u / cycled) << count << " voices";
    }
    rig.setActiveVoices(14);
    EXPECT_EQ(rig.card().frameRate(), 44100u);
    rig.setActiveVoices(32);
    EXPECT_EQ(rig.card().frameRate(), 19293u);
}

}  // namespace
}  // namespace card_test
