// The output stage: the logarithmic volume, the balance between the two
// sides, silence at volume 0, and the saturating sum of many voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CardRig.h"

namespace card_test {
namespace {

// Plays looped samples on the card through the rig and judges the frames that reach its sink,
// channel 0 for left and channel 1 for right. Volume and balance tests select a running sine
// voice, rewrite register 0x09 or 0x0C, and call listen() before measuring, so that frames from
// the old setting are not counted. Saturation tests stack voices until the sum reaches the 16-bit
// limits, and the width tests compare 8-bit and 16-bit data at one steady level.
constexpr uint32_t kSine = 0x2000;
constexpr unsigned kPeriod = 50;
constexpr unsigned kCycles = 8;

class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        rig.run();
        rig.load(kSine, sine8(kPeriod * kCycles, kPeriod, 120));
    }

    // The end address is inclusive: 400 samples from 0x2000 end at 0x218F. The loop holds eight
    // whole periods, so the jump back to the start continues the wave without a step that would
    // disturb the rms.
    VoiceSetup sineVoice(uint8_t voice, uint16_t volume, uint8_t balance) const {
        VoiceSetup v;
        v.voice = voice;
        v.frequency = 1024;
        v.loopStart = kSine;
        v.loopEnd = kSine + kPeriod * kCycles - 1;
        v.position = kSine;
        v.volume = volume;
        v.balance = balance;
        return v;
    }

    // Lets what the voices play settle, then keeps 50 ms of it.
    void listen() {
        rig.wait(5'000'000);
        rig.sink().clear();
        rig.wait(50'000'000);
    }

    CardRig rig;
};

struct StepCase {
    uint16_t louder;
    uint16_t quieter;
};

void PrintTo(const StepCase& c, std::ostream* out) {
    *out << "from 0x" << std::hex << c.louder << " to 0x" << c.quieter;
}

class VolumeSteps : public Mixer, public ::testing::WithParamInterface<StepCase> {};

// The top four bits of the volume act as an exponent, so a drop of 0x1000, as from 0xF000 to
// 0xE000, halves the amplitude: 20 * log10(2) is 6.02 dB. Both measurements use the same balance,
// so its attenuation cancels in the ratio.
TEST_P(VolumeSteps, OneExponentStepIsSixDecibels) {
    const StepCase& c = GetParam();
    rig.play(sineVoice(0, c.louder, 7));
    listen();
    const double loud = rms(rig.sink().channel(0));
    rig.selectVoice(0);
    rig.write16(0x09, c.quieter);
    listen();
    const double quiet = rms(rig.sink().channel(0));
    ASSERT_GT(quiet, 0.0);
    EXPECT_NEAR(decibels(loud, quiet), 6.02, 0.15) << hex(c.louder) << " against " << hex(c.quieter);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeSteps,
                         ::testing::Values(StepCase{0xF000, 0xE000}, StepCase{0xFFF0, 0xEFF0}, StepCase{0xE800, 0xD800},
                                           StepCase{0xD400, 0xC400}, StepCase{0xC000, 0xB000}));

TEST_F(Mixer, LouderVolumesAreNeverQuieter) {
    rig.play(sineVoice(0, 0x8000, 7));
    double previous = 0.0;
    // The counter is 32 bits wide because the last value, 0xFC00, is followed by 0x10000, which
    // ends the loop; 16 bits would wrap to 0 and never pass the limit.
    for (uint32_t volume = 0x8000; volume <= 0xFFF0; volume += 0x0400) {
        rig.selectVoice(0);
        rig.write16(0x09, static_cast<uint16_t>(volume));
        listen();
        const double level = rms(rig.sink().channel(0));
        EXPECT_GT(level, previous) << "volume " << hex(volume);
        previous = level;
    }
}

TEST_F(Mixer, VolumeZeroIsSilentWhileTheVoicePlays) {
    rig.play(sineVoice(0, 0x0000, 7));
    listen();
    const auto left = rig.sink().channel(0);
    const auto right = rig.sink().channel(1);
    EXPECT_EQ(peak(left), 0);
    EXPECT_EQ(peak(right), 0);
    EXPECT_NE(rig.position(0), kSine);  // it does play
}

TEST_F(Mixer, BalanceZeroIsLeftOnlyAndFifteenRightOnly) {
    rig.play(sineVoice(0, 0xF000, 0));
    listen();
    EXPECT_GT(rms(rig.sink().channel(0)), 5000.0);
    EXPECT_EQ(peak(rig.sink().channel(1)), 0);

    rig.selectVoice(0);
    rig.write8(0x0C, 15);
    listen();
    EXPECT_EQ(peak(rig.sink().channel(0)), 0);
    EXPECT_GT(rms(rig.sink().channel(1)), 5000.0);
}

TEST_F(Mixer, BalanceMovesTheSoundFromLeftToRight) {
    rig.play(sineVoice(0, 0xF000, 0));
    // The start values lie outside what rms can give for 16-bit frames, so balance 0 can pass the
    // strict comparisons even though its right side is silent at 0.0.
    double left = 1e9;
    double right = -1.0;
    for (uint8_t balance = 0; balance < 16; balance++) {
        rig.selectVoice(0);
        rig.write8(0x0C, balance);
        listen();
        const double l = rms(rig.sink().channel(0));
        const double r = rms(rig.sink().channel(1));
        EXPECT_LT(l, left) << "balance " << int{balance};
        EXPECT_GT(r, right) << "balance " << int{balance};
        left = l;
        right = r;
    }
}

// Two levels of DC, one positive, one negative, so that every voice adds
// the same value to every frame whatever its phase.
constexpr uint32_t kHigh = 0x3000;
constexpr uint32_t kLow = 0x3100;

struct SumCase {
    const char* name;
    unsigned highVoices;
    unsigned lowVoices;
    int16_t expected;  // 0: no limit is reached
};

void PrintTo(const SumCase& c, std::ostream* out) { *out << c.name; }

class Saturation : public Mixer, public ::testing::WithParamInterface<SumCase> {};

TEST_P(Saturation, SumsClipAtTheEndsOfTheRangeWithoutWrapping) {
    const SumCase& c = GetParam();
    for (unsigned i = 0; i < 64; i++) {
        rig.poke(kHigh + i, 0x7F);
        rig.poke(kLow + i, 0x80);
    }
    auto dcVoice = [](uint8_t voice, uint32_t start) {
        VoiceSetup v;
        v.voice = voice;
        v.loopStart = start;
        v.loopEnd = start + 63;
        v.position = start;
        v.volume = 0xFFF0;
        return v;
    };
    // Numbering runs on from the high voices to the low ones, so with 10 and 4 they take 0 to 9
    // and 10 to 13 and none is overwritten.
    uint8_t voice = 0;
    for (unsigned i = 0; i < c.highVoices; i++) rig.play(dcVoice(voice++, kHigh));
    for (unsigned i = 0; i < c.lowVoices; i++) rig.play(dcVoice(voice++, kLow));
    listen();
    for (int side = 0; side < 2; side++) {
        const auto frames = rig.sink().channel(side);
        const auto [lowest, highest] = std::minmax_element(frames.begin(), frames.end());
        if (c.expected != 0) {
            EXPECT_EQ(*lowest, c.expected) << "side " << side;
            EXPECT_EQ(*highest, c.expected) << "side " << side;
        } else {
            // Mixed voices need not sum to zero: seven at 127 and seven at -128 leave -7 before
            // volume is applied. A constant level short of both limits is what counts.
            EXPECT_EQ(*lowest, *highest) << "side " << side;
            EXPECT_GT(*lowest, INT16_MIN);
            EXPECT_LT(*highest, INT16_MAX);
        }
    }
}

// Ten high over four low tells a clamp on the total from one after each voice. In voice order, a
// running clamp would reach INT16_MAX and then be pulled far below it by the low voices, while the
// full total still equals about six high voices, and two already clip.
INSTANTIATE_TEST_SUITE_P(
    Voices, Saturation,
    ::testing::Values(SumCase{"OneLoudVoiceFits", 1, 0, 0}, SumCase{"FourteenHighClipHigh", 14, 0, INT16_MAX},
                      SumCase{"FourteenLowClipLow", 0, 14, INT16_MIN}, SumCase{"TwoHighClipHigh", 2, 0, INT16_MAX},
                      SumCase{"TwoLowClipLow", 0, 2, INT16_MIN}, SumCase{"BalancedVoicesCancel", 7, 7, 0},
                      SumCase{"TenHighOverFourLowClipHigh", 10, 4, INT16_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mixer, ThirtyTwoLoudVoicesClipOnBothSides) {
    rig.setActiveVoices(32);
    for (uint8_t voice = 0; voice < 32; voice++) rig.play(sineVoice(voice, 0xFFF0, 7));
    listen();
    for (int side = 0; side < 2; side++) {
        const auto frames = rig.sink().channel(side);
        const auto [lowest, highest] = std::minmax_element(frames.begin(), frames.end());
        // A sine touches the limits only around its crests, so the extremes of the whole capture
        // are checked instead of every frame.
        EXPECT_EQ(*highest, INT16_MAX) << "side " << side;
        EXPECT_EQ(*lowest, INT16_MIN) << "side " << side;
    }
}

}  // namespace
}  // namespace card_test

namespace card_test {
namespace {

// A loop of 16 equal samples sounds them as a steady level.
VoiceSetup steadyVoice(uint32_t sample, uint8_t mode) {
    VoiceSetup v;
    v.mode = mode;
    v.loopStart = v.position = sample;
    v.loopEnd = sample + 15;
    v.volume = 0xF000;
    // Everything goes to the left, the side steadyLevel() reads.
    v.balance = 0;
    return v;
}

// The voice must already be playing. A level that varies is reported without ending the test, and
// the highest frame is still returned.
int16_t steadyLevel(CardRig& rig) {
    rig.wait(2'000'000);
    rig.sink().clear();
    rig.wait(2'000'000);
    const auto left = rig.sink().channel(0);
    const auto [lowest, highest] = std::minmax_element(left.begin(), left.end());
    EXPECT_EQ(*lowest, *highest) << "not a steady level";
    return *highest;
}

struct WidthCase {
    uint8_t byte;
    uint16_t word;  // the same level in 16 bits
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << "byte " << unsigned{c.byte} << ", word " << c.word; }

class SampleWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SampleWidths, SixteenBitSamplesAreSignedLittleEndianAndScaleWithEightBit) {
    const WidthCase& c = GetParam();
    CardRig rig;
    rig.run();
    // Sample 0x300 of a 16-bit voice is bytes 0x600 (low) and 0x601 (high).
    for (uint32_t i = 0; i < 16; i++) {
        rig.poke(0x500 + i, c.byte);
        rig.poke(0x600 + 2 * i, static_cast<uint8_t>(c.word));
        rig.poke(0x601 + 2 * i, static_cast<uint8_t>(c.word >> 8));
    }
    rig.play(steadyVoice(0x500, kLoop));
    const int16_t eight = steadyLevel(rig);
    // Neither setup names a voice, so this one replaces the 8-bit voice and their levels do not
    // add up.
    rig.play(steadyVoice(0x300, kLoop | kSixteenBit));
    const int16_t sixteen = steadyLevel(rig);
    EXPECT_EQ(eight, sixteen);
    // Equality alone would also hold for two silent or two wrongly signed results. 0xF0 is -16 as
    // a signed byte, so its level must not be positive.
    EXPECT_EQ(eight > 0, static_cast<int8_t>(c.byte) > 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleWidths,
                         ::testing::Values(WidthCase{0x12, 0x1200}, WidthCase{0x7F, 0x7F00}, WidthCase{0x80, 0x8000},
                                           WidthCase{0xF0, 0xF000}, WidthCase{0x01, 0x0100}));

}  // namespace
}  // namespace card_test
