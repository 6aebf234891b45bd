// The card's reset register: holding the card in reset, and the output
// switch. Detection and the library's reset on the card are in
// tests/gus/emulated_card_tests.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CardRig.h"

namespace card_test {
namespace {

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
    rig.play(loadSineLoop(rig));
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
    rig.play(loadSineLoop(rig));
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
}  // namespace card_test
