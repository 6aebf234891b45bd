// The wave and ramp pending bits, as a program polls them: bit 7 of the voice
// mode and of the volume control, bits 5 and 6 of the status port, and
// register 0x8F, which names one voice per read and clears it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CardRig.h"
#include "GUS.h"
#include "LibraryPorts.h"

namespace card_test {
namespace {

constexpr uint16_t kStatusPort = kBase + 0x006;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kPending = 0x80;
constexpr uint8_t kNothingPending = 0xE0;

// A 64-sample loop, a ramp from the middle of its bounds taking about 29 frames.
void playVoice(CardRig& rig, uint8_t voice, uint8_t mode, uint8_t rampControl) {
    VoiceSetup v;
    v.voice = voice;
    v.mode = mode;
    v.loopStart = 0x100;
    v.loopEnd = 0x13F;
    v.position = (mode & kBackward) ? 0x13F : 0x100;
    v.volume = 0x8000;
    rig.play(v);
    rig.write8(0x06, 0x3F);  // 63 volume steps every frame
    rig.write8(0x07, 0x10);
    rig.write8(0x08, 0xF0);
    rig.write8(0x0D, rampControl);  // with the stop pair clear, the ramp runs
}

uint8_t modeOf(CardRig& rig, uint8_t voice) {
    rig.selectVoice(voice);
    return rig.read8(0x80);
}

uint8_t volumeControlOf(CardRig& rig, uint8_t voice) {
    rig.selectVoice(voice);
    return rig.read8(0x8D);
}

struct IrqCase {
    const char* name;
    uint8_t voice;
    uint8_t mode;
    uint8_t rampControl;  // kStopPair: no ramp
    uint8_t status;       // the status port while pending
    uint8_t named;        // the first read of register 0x8F
};

void PrintTo(const IrqCase& c, std::ostream* out) { *out << c.name; }

class PendingBits : public ::testing::TestWithParam<IrqCase> {};

TEST_P(PendingBits, RaisedAtTheEndAndClearedByReadingRegister8F) {
    const IrqCase& c = GetParam();
    CardRig rig;
    rig.run();
    rig.setActiveVoices(32);
    playVoice(rig, c.voice, c.mode, c.rampControl);
    rig.card().delay(10);  // about 190 frames: past the loop's end and the ramp's bound

    const bool wave = (c.named & 0x80) == 0;
    const bool ramp = (c.named & 0x40) == 0;
    EXPECT_EQ(modeOf(rig, c.voice) & kPending, wave ? kPending : 0);
    EXPECT_EQ(volumeControlOf(rig, c.voice) & kPending, ramp ? kPending : 0);
    EXPECT_EQ(hex(rig.card().inb(kStatusPort)), hex(c.status));
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(c.named));

    EXPECT_EQ(modeOf(rig, c.voice) & kPending, 0);
    EXPECT_EQ(volumeControlOf(rig, c.voice) & kPending, 0);
    EXPECT_EQ(rig.card().inb(kStatusPort), 0x00);
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(kNothingPending));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PendingBits,
    ::testing::Values(IrqCase{"StopAtTheEnd", 0, kIrqEnable, kStopPair, 0x20, 0x60},
                      IrqCase{"LoopWrap", 7, kIrqEnable | kLoop, kStopPair, 0x20, 0x67},
                      IrqCase{"BidirectionalTurn", 31, kIrqEnable | kLoop | kBidirectional, kStopPair, 0x20, 0x7F},
                      IrqCase{"BackwardStopAtTheStart", 3, kIrqEnable | kBackward, kStopPair, 0x20, 0x63},
                      IrqCase{"RampStopsAtItsBound", 5, kLoop, kIrqEnable, 0x40, 0xA5},
                      IrqCase{"LoopingRampRestarts", 9, kLoop, kIrqEnable | kLoop, 0x40, 0xA9},
                      IrqCase{"DownRampTurns", 12, kLoop, kIrqEnable | kBackward | kBidirectional | kLoop, 0x40, 0xAC},
                      IrqCase{"WaveAndRampOfOneVoice", 2, kIrqEnable, kIrqEnable, 0x60, 0x22},
                      IrqCase{"NothingEnabled", 0, 0x00, 0x00, 0x00, kNothingPending},
                      IrqCase{"LoopingWithoutEnable", 4, kLoop | kBidirectional, kLoop, 0x00, kNothingPending}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PendingBits, Register8FNamesTheLowestVoiceFirstThenTheNext) {
    CardRig rig;
    rig.run();
    playVoice(rig, 9, kIrqEnable, kStopPair);
    playVoice(rig, 4, kLoop, kIrqEnable);
    rig.card().delay(10);
    EXPECT_EQ(hex(rig.card().inb(kStatusPort)), hex(0x60));
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(0xA4));
    EXPECT_EQ(hex(rig.card().inb(kStatusPort)), hex(0x20)) << "voice 9's wave is still pending";
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(0x69));
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(kNothingPending));
}

TEST(PendingBits, WritesKeepThemAndOnlyAFullReadOf8FClears) {
    CardRig rig;
    rig.run();
    playVoice(rig, 1, kIrqEnable, kIrqEnable);
    rig.card().delay(10);
    rig.selectVoice(1);
    rig.write8(0x00, 0x03);  // bit 7 written 0 with a stop request
    rig.write8(0x0D, 0x03);
    EXPECT_EQ(modeOf(rig, 1), kPending | kStopPair);
    EXPECT_EQ(volumeControlOf(rig, 1), kPending | kStopPair);
    rig.selectVoice(1);
    rig.write8(0x00, 0xFF);  // and written 1: the write does not set it either way
    EXPECT_EQ(modeOf(rig, 1), 0xFF);
    // An 8-bit register on the low data port reads 0 and takes nothing.
    rig.card().outb(kSelectPort, 0x8F);
    EXPECT_EQ(rig.card().inb(kDataLowPort), 0x00);
    EXPECT_EQ(rig.card().inb(kStatusPort), 0x60);
    rig.card().outb(kSelectPort, 0x8F);
    EXPECT_EQ(hex(rig.card().inw(kDataLowPort)), hex(0x2100)) << "the whole register in the high byte";
    EXPECT_EQ(rig.card().inb(kStatusPort), 0x00);
}

TEST(PendingBits, TheLibrarysResetLeavesNothingPending) {
    LibraryRig rig;
    playVoice(rig, 6, kIrqEnable | kLoop, kIrqEnable | kLoop);
    rig.card().delay(10);
    ASSERT_EQ(rig.card().inb(kStatusPort), 0x60);
    BoundCard bound(rig.card());
    GUSReset();
    EXPECT_EQ(rig.card().inb(kStatusPort), 0x00);
    EXPECT_EQ(hex(rig.read8(0x8F)), hex(kNothingPending));
    EXPECT_EQ(modeOf(rig, 6) & kPending, 0);
}

}  // namespace
}  // namespace card_test
