// Volume ramps: the card steps a voice's volume by the ramp increment every
// 8^range frames from where it is towards a bound, then stops with bit 0 of
// the volume control set, starts over, or turns. (The library's fade-out
// with these ramps: tests/gus/emulated_card_tests.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CardRig.h"

namespace card_test {
namespace {

// A ramp as the registers hold it; volumes are the 16-bit register values.
struct RampCase {
    const char* name;
    uint8_t increment;  // 12-bit volume units per step
    uint8_t range;      // a step every 8^range frames
    uint8_t from;       // volume bits 15-8 when the ramp starts
    uint8_t to;         // the bound it runs to
};

void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }

unsigned framesPerStep(const RampCase& c) { return 1u << (3 * c.range); }

unsigned stepsOf(const RampCase& c) {
    const unsigned distance = 16u * static_cast<unsigned>(c.from > c.to ? c.from - c.to : c.to - c.from);
    return (distance + c.increment - 1) / c.increment;
}

class Ramps : public ::testing::Test {
protected:
    void SetUp() override { rig.run(); }

    // Programs the ramp on voice 0 and lets it run; returns the card time at
    // which the control register took the start.
    uint64_t startRamp(const RampCase& c, uint8_t extraControl = 0) {
        const bool down = c.to < c.from;
        rig.selectVoice(0);
        rig.write16(0x09, static_cast<uint16_t>(c.from << 8));
        rig.write8(0x07, down ? c.to : c.from);
        rig.write8(0x08, down ? c.from : c.to);
        rig.write8(0x06, static_cast<uint8_t>((c.range << 6) | c.increment));
        rig.write8(0x0D, static_cast<uint8_t>((down ? kBackward : 0) | extraControl));
        return rig.card().timeNanoseconds();
    }

    uint8_t control() {
        rig.selectVoice(0);
        return rig.read8(0x8D);
    }
    uint16_t volume() {
        rig.selectVoice(0);
        return rig.read16(0x89);
    }

    CardRig rig;
};

class RampTiming : public Ramps, public ::testing::WithParamInterface<RampCase> {};

TEST_P(RampTiming, TakesTheComputedFramesAndStopsAtTheBound) {
    const RampCase& c = GetParam();
    const unsigned period = framesPerStep(c);
    const unsigned steps = stepsOf(c);
    const uint64_t start = startRamp(c);
    const int sign = c.to > c.from ? 1 : -1;

    // Halfway between steps the volume has moved by whole increments. A
    // ramp that steps every frame is only known to within a step, as the
    // first step comes with the first whole frame after the start.
    const int slack = period == 1 ? c.increment : 0;
    const unsigned lastChecked = period == 1 ? steps - 3 : steps - 1;
    for (unsigned k : {0u, 1u, steps / 3, steps / 2, lastChecked}) {
        rig.waitUntil(start + CardRig::framesToNanoseconds(k * period + period / 2.0));
        const int expected = (c.from << 4) + sign * static_cast<int>(k * c.increment);
        SCOPED_TRACE("after step " + std::to_string(k));
        EXPECT_NEAR(volume() >> 4, expected, slack);
        EXPECT_EQ(control() & kStopped, 0);
    }
    rig.waitUntil(start + CardRig::framesToNanoseconds(steps * period - 2.0));
    EXPECT_EQ(control() & kStopped, 0) << "ended early";
    rig.waitUntil(start + CardRig::framesToNanoseconds(steps * period + 2.0));
    EXPECT_EQ(control() & kStopped, kStopped) << "did not end after " << steps * period << " frames";
    EXPECT_EQ(volume(), c.to << 8);
    // And it stays there.
    rig.wait(20'000'000);
    EXPECT_EQ(volume(), c.to << 8);
    EXPECT_EQ(control() & kStopped, kStopped);
}

INSTANTIATE_TEST_SUITE_P(Rates, RampTiming,
                         ::testing::Values(RampCase{"UpEveryFrame", 1, 0, 0x40, 0x60},
                                           RampCase{"UpEvery8Frames", 8, 1, 0x10, 0xF0},
                                           RampCase{"UpEvery64Frames", 4, 2, 0x40, 0x80},
                                           RampCase{"UpEvery512FramesUneven", 63, 3, 0x10, 0xF0},
                                           RampCase{"DownEveryFrame", 1, 0, 0xF0, 0x20},
                                           RampCase{"DownEvery8Frames", 8, 1, 0xC0, 0x00},
                                           RampCase{"DownEvery64FramesUneven", 5, 2, 0xFF, 0x81},
                                           RampCase{"DownToSilenceEvery512Frames", 32, 3, 0x80, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ramps, RampRunsOnAStoppedVoice) {
    rig.selectVoice(0);
    rig.write8(0x00, kStopPair);
    startRamp({"", 16, 0, 0x20, 0x40});
    rig.wait(5'000'000);
    EXPECT_EQ(control() & kStopped, kStopped);
    EXPECT_EQ(volume(), 0x4000);
}

TEST_F(Ramps, StoppedRampLeavesTheVolume) {
    startRamp({"", 1, 2, 0x40, 0x80});
    rig.wait(10'000'000);
    rig.selectVoice(0);
    rig.write8(0x0D, kStopPair);
    const uint16_t held = volume();
    EXPECT_GT(held, 0x4000);
    EXPECT_LT(held, 0x8000);
    rig.wait(50'000'000);
    EXPECT_EQ(volume(), held);
}

TEST_F(Ramps, RampShapesTheSoundOfAPlayingVoice) {
    for (uint32_t i = 0; i < 16; i++) rig.poke(0x800 + i, 0x60);
    VoiceSetup steady;
    steady.loopStart = steady.position = 0x800;
    steady.loopEnd = 0x80F;
    steady.volume = 0x4000;
    rig.play(steady);
    rig.wait(2'000'000);
    rig.sink().clear();
    // 0x400 up to 0xF00 by 8 every 8 frames: 352 steps, 2816 frames.
    startRamp({"", 8, 1, 0x40, 0xF0});
    rig.wait(100'000'000);
    const auto left = rig.sink().channel(0);
    ASSERT_GT(left.size(), 4000u);
    for (std::size_t i = 1; i < left.size(); i++) ASSERT_GE(left[i], left[i - 1]) << "frame " << i;
    EXPECT_EQ(left.back(), left[2830]);                           // steady at the end of the ramp
    EXPECT_GT(decibels(left.back(), left.front()), 6.02 * 10.5);  // ten and more exponent steps
}

// Every volume a ramp shows, read back-to-back for `nanoseconds`, and the
// control bytes seen meanwhile.
struct RampTrace {
    std::vector<uint16_t> volumes;
    std::set<uint8_t> controls;
};

TEST_F(Ramps, LoopingRampStartsAgainFromTheOtherBound) {
    constexpr RampCase ramp{"", 16, 0, 0x40, 0x80};  // 64 frames from bound to bound
    startRamp(ramp, kLoop);
    RampTrace trace;
    const uint64_t until = rig.card().timeNanoseconds() + 20'000'000;
    while (rig.card().timeNanoseconds() < until) {
        trace.volumes.push_back(volume());
        trace.controls.insert(control());
    }
    unsigned restarts = 0;
    for (std::size_t i = 1; i < trace.volumes.size(); i++) {
        const uint16_t v = trace.volumes[i];
        ASSERT_GE(v, 0x4000);
        ASSERT_LE(v, 0x8000);
        if (v < trace.volumes[i - 1]) {
            restarts++;
            EXPECT_LT(v, 0x4400) << "a looping ramp starts again near its low bound";
        }
    }
    EXPECT_GE(restarts, 10u);  // 20 ms is about 13 rounds of 64 frames
    EXPECT_EQ(trace.controls, (std::set<uint8_t>{kLoop}));
}

TEST_F(Ramps, BidirectionalRampTurnsAtBothBounds) {
    constexpr RampCase ramp{"", 16, 0, 0x40, 0x80};
    startRamp(ramp, kLoop | kBidirectional);
    RampTrace trace;
    const uint64_t until = rig.card().timeNanoseconds() + 20'000'000;
    while (rig.card().timeNanoseconds() < until) {
        trace.volumes.push_back(volume());
        trace.controls.insert(control());
    }
    unsigned turns = 0;
    int direction = 0;
    uint16_t previous = trace.volumes.front();
    for (uint16_t v : trace.volumes) {
        ASSERT_GE(v, 0x4000);
        ASSERT_LE(v, 0x8000);
        if (v == previous) continue;
        const int now = v > previous ? 1 : -1;
        if (direction != 0 && now != direction) {
            turns++;
            EXPECT_EQ(previous, direction > 0 ? 0x8000 : 0x4000) << "turned away from a bound";
        }
        direction = now;
        previous = v;
    }
    EXPECT_GE(turns, 10u);
    const uint8_t both = kLoop | kBidirectional;
    EXPECT_EQ(trace.controls, (std::set<uint8_t>{both, static_cast<uint8_t>(both | kBackward)}));
}

}  // namespace
}  // namespace card_test
