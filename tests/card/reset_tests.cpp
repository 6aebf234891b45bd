// The card at power-on, through detection and the library's reset, and the
// output switch of the reset register.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CardRig.h"
#include "GUS.h"
#include "LibraryPorts.h"
#include "ToneMeter.h"

namespace cardtest {
namespace {

class BaseDetection : public ::testing::TestWithParam<uint16_t> {};

TEST_P(BaseDetection, LibraryFindsTheCardAtItsBase) {
    card::Config config = virtualCard();
    config.base = GetParam();
    card::Card card(config);
    BoundCard bound(card);
    EXPECT_EQ(DetectGUS(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bases, BaseDetection, ::testing::Values(0x210, 0x220, 0x230, 0x240, 0x250, 0x260),
                         [](const auto& info) { return hex(info.param).substr(2); });

TEST(NoCard, DetectionFindsNothing) {
    card::Config config = virtualCard();
    config.base.reset();
    card::Card card(config);
    BoundCard bound(card);
    EXPECT_EQ(DetectGUS(), 0);
    EXPECT_EQ(card.inb(0x220 + 0x107), 0xFF);
}

TEST(NoCard, NoDramDetectsNothing) {
    card::Card card(virtualCard(0));
    BoundCard bound(card);
    EXPECT_EQ(DetectGUS(), 0);
}

// Every voice playing and ramping on 32 active voices, with odd balances,
// before the library's reset.
void makeNoise(CardRig& rig) {
    rig.run();
    rig.setActiveVoices(32);
    rig.load(0x400, sine8(32, 8));
    for (uint8_t v = 0; v < 32; v++) {
        VoiceSetup setup;
        setup.voice = v;
        setup.loopStart = 0x400;
        setup.loopEnd = 0x400 + 255;
        setup.position = 0x400 + v;
        setup.frequency = static_cast<uint16_t>(300 + 40 * v);
        setup.volume = 0xE000;
        setup.balance = static_cast<uint8_t>(v & 0x0F);
        rig.play(setup);
        rig.write8(0x07, 0x10);
        rig.write8(0x08, 0xF0);
        rig.write8(0x06, 0x81);
        rig.write8(0x0D, kLoop | kBidirectional);
    }
    rig.wait(5'000'000);
}

TEST(Reset, LeavesEveryVoiceStoppedSilentAndCentred) {
    LibraryRig rig;
    makeNoise(rig);
    ASSERT_GT(rms(rig.sink().channel(0)), 100.0);

    GUSReset();
    rig.sink().clear();
    rig.wait(20'000'000);
    for (uint8_t v = 0; v < 32; v++) {
        rig.selectVoice(v);
        SCOPED_TRACE("voice " + std::to_string(v));
        EXPECT_EQ(rig.read8(0x80) & kStopped, kStopped);
        EXPECT_EQ(rig.read8(0x8D) & kStopped, kStopped);
        EXPECT_EQ(rig.read16(0x89), 0x0000);
        EXPECT_EQ(rig.read8(0x8C), 7);
    }
    EXPECT_EQ(rig.card().frameRate(), 44100u);
    // The first frames may still carry what the rate converter held back.
    EXPECT_EQ(peak(rig.sink().channel(0, 2)), 0);
    EXPECT_EQ(peak(rig.sink().channel(1, 2)), 0);
}

TEST(Reset, DramSurvivesAndAnswersAfterReset) {
    LibraryRig rig;
    GUSPoke(0x1234, 0x5A);
    GUSReset();
    EXPECT_EQ(GUSPeek(0x1234), 0x5A);
}

TEST(Reset, HoldingTheCardInResetStopsEverything) {
    CardRig rig;
    makeNoise(rig);
    rig.setReset(0x00);
    rig.setReset(kRunWithOutput);
    rig.sink().clear();
    rig.wait(10'000'000);
    for (uint8_t v = 0; v < 32; v++) {
        rig.selectVoice(v);
        EXPECT_EQ(rig.read8(0x80) & kStopped, kStopped) << "voice " << int{v};
        EXPECT_EQ(rig.read8(0x8D) & kStopped, kStopped) << "voice " << int{v};
    }
    EXPECT_EQ(peak(rig.sink().channel(0, 2)), 0);
}

struct OutputCase {
    const char* name;
    uint8_t reset;
    bool audible;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class OutputSwitch : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputSwitch, OnlyTheOutputBitLetsTheSoundOut) {
    const OutputCase& c = GetParam();
    CardRig rig;
    rig.setReset(0x01);
    rig.load(0x400, sine8(32, 8));
    VoiceSetup setup;
    setup.loopStart = 0x400;
    setup.loopEnd = 0x400 + 255;
    setup.position = 0x400;
    rig.play(setup);
    rig.setReset(c.reset);
    rig.wait(2'000'000);
    rig.sink().clear();
    rig.wait(20'000'000);
    if (c.audible)
        EXPECT_GT(rms(rig.sink().channel(0)), 1000.0);
    else
        EXPECT_EQ(peak(rig.sink().channel(0)), 0);
    // Silent or not, the voice plays on.
    const uint32_t before = rig.position(0);
    rig.wait(1'000'000);
    EXPECT_NE(rig.position(0), before);
    EXPECT_EQ(rig.sink().frameCount() > 0, true);
}

INSTANTIATE_TEST_SUITE_P(ResetRegister, OutputSwitch,
                         ::testing::Values(OutputCase{"RunOnly", 0x01, false}, OutputCase{"RunAndOutput", 0x03, true},
                                           OutputCase{"FullReset", 0x07, true},
                                           OutputCase{"RunAndInterrupts", 0x05, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSwitch, TurningTheOutputOffSilencesAtOnce) {
    CardRig rig;
    rig.run();
    rig.load(0x400, sine8(32, 8));
    VoiceSetup setup;
    setup.loopStart = 0x400;
    setup.loopEnd = 0x400 + 255;
    setup.position = 0x400;
    rig.play(setup);
    rig.wait(10'000'000);
    rig.setReset(0x01);
    rig.sink().clear();
    rig.wait(10'000'000);
    // The frame in flight through the sinks' rate converter may still sound.
    EXPECT_EQ(peak(rig.sink().channel(0, 2)), 0);
    rig.setReset(kRunWithOutput);
    rig.sink().clear();
    rig.wait(10'000'000);
    EXPECT_GT(rms(rig.sink().channel(0)), 1000.0);
}

}  // namespace
}  // namespace cardtest
