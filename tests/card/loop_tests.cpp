// Where a voice goes at the ends of its loop: a looping voice wraps one
// sample past its (inclusive) loop end, a bidirectional one turns, a
// backward one runs down and wraps at the loop start, and a voice without
// the loop bit stops and shows bit 0 of its mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CardRig.h"

namespace card_test {
namespace {

// A loop inside one 128-sample block, so that the two halves of a position
// read never straddle a change of the high part.
constexpr uint32_t kLoopStart = 0x210;
constexpr uint32_t kLoopEnd = 0x24F;  // 64 samples, the end included
constexpr unsigned kLoopLength = kLoopEnd - kLoopStart + 1;

class Loops : public ::testing::Test {
protected:
    void SetUp() override {
        rig.run();
        // A staircase over the loop, one distinct level per sample, with
        // loud markers just outside it.
        for (uint32_t a = kLoopStart; a <= kLoopEnd; a++)
            rig.poke(a, static_cast<uint8_t>(static_cast<int8_t>(-96 + 3 * static_cast<int>(a - kLoopStart))));
        rig.poke(kLoopStart - 1, 0x7F);
        rig.poke(kLoopEnd + 1, 0x7F);
    }

    VoiceSetup loopVoice(uint8_t mode, uint16_t frequency, uint32_t position) const {
        VoiceSetup v;
        v.mode = mode;
        v.frequency = frequency;
        v.loopStart = kLoopStart;
        v.loopEnd = kLoopEnd;
        v.position = position;
        v.volume = 0xFFF0;
        return v;
    }

    // The voice's position read back-to-back for `nanoseconds` of card time.
    std::vector<uint32_t> trackPosition(uint8_t voice, uint64_t nanoseconds) {
        std::vector<uint32_t> seen;
        const uint64_t until = rig.card().timeNanoseconds() + nanoseconds;
        while (rig.card().timeNanoseconds() < until) seen.push_back(rig.position(voice));
        return seen;
    }

    uint8_t mode(uint8_t voice) {
        rig.selectVoice(voice);
        return rig.read8(0x80);
    }

    CardRig rig;
};

// Every change of direction in a sequence of positions: +1 up, -1 down.
std::vector<int> directions(const std::vector<uint32_t>& positions) {
    std::vector<int> out;
    for (std::size_t i = 1; i < positions.size(); i++)
        if (positions[i] != positions[i - 1]) out.push_back(positions[i] > positions[i - 1] ? 1 : -1);
    return out;
}

TEST_F(Loops, LoopingPositionStaysInsideTheLoopAndWrapsAfterTheEnd) {
    rig.play(loopVoice(kLoop, 1024, kLoopStart));
    const auto seen = trackPosition(0, 10'000'000);  // over six loops
    std::set<uint32_t> visited(seen.begin(), seen.end());
    EXPECT_EQ(*visited.begin(), kLoopStart);
    EXPECT_EQ(*visited.rbegin(), kLoopEnd);  // the end itself is played
    EXPECT_EQ(visited.size(), kLoopLength);
    unsigned wraps = 0;
    for (std::size_t i = 1; i < seen.size(); i++) {
        if (seen[i] < seen[i - 1]) {
            wraps++;
            EXPECT_EQ(seen[i - 1], kLoopEnd);
            EXPECT_EQ(seen[i], kLoopStart);
        }
    }
    EXPECT_GE(wraps, 5u);
    EXPECT_EQ(mode(0) & kStopped, 0);
}

TEST_F(Loops, LoopSoundsEverySampleFromStartToEndInclusive) {
    rig.play(loopVoice(kLoop, 1024, kLoopStart));
    rig.wait(5'000'000);
    rig.sink().clear();
    rig.wait(20'000'000);
    const auto left = rig.sink().channel(0);
    ASSERT_GT(left.size(), 4 * kLoopLength);
    for (std::size_t i = 0; i + kLoopLength < left.size(); i++)
        ASSERT_EQ(left[i + kLoopLength], left[i]) << "frame " << i;
    // One loop holds every level of the staircase once, and never a marker.
    std::set<int16_t> levels(left.begin(), left.begin() + kLoopLength);
    EXPECT_EQ(levels.size(), kLoopLength);
    // The marker after the end, looped on its own on another voice, is louder
    // than anything the loop played.
    VoiceSetup marker;
    marker.voice = 1;
    marker.loopStart = marker.loopEnd = marker.position = kLoopEnd + 1;
    marker.volume = 0xFFF0;
    rig.selectVoice(0);
    rig.write8(0x00, kStopPair);
    rig.play(marker);
    rig.wait(1'000'000);
    rig.sink().clear();
    rig.wait(1'000'000);
    const auto markerFrames = rig.sink().channel(0);
    const int16_t loudest = *std::max_element(markerFrames.begin(), markerFrames.end());
    EXPECT_GT(loudest, *levels.rbegin());
}

struct RepeatCase {
    const char* name;
    uint16_t frequency;
    unsigned periodFrames;
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

class LoopRepeats : public Loops, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(LoopRepeats, OutputRepeatsWithTheLoopPeriod) {
    const RepeatCase& c = GetParam();
    rig.play(loopVoice(kLoop, c.frequency, kLoopStart));
    rig.wait(5'000'000);
    rig.sink().clear();
    rig.wait(30'000'000);
    const auto left = rig.sink().channel(0);
    ASSERT_GT(left.size(), 3 * c.periodFrames);
    for (std::size_t i = 0; i + c.periodFrames < left.size(); i++)
        ASSERT_EQ(left[i + c.periodFrames], left[i]) << "frame " << i;
    // ...and with no shorter period that divides it.
    bool shorter = true;
    for (std::size_t i = 0; i + c.periodFrames / 2 < left.size() && shorter; i++)
        shorter = left[i + c.periodFrames / 2] == left[i];
    EXPECT_FALSE(shorter);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, LoopRepeats,
                         ::testing::Values(RepeatCase{"OneSamplePerFrame", 1024, kLoopLength},
                                           RepeatCase{"HalfSamplePerFrame", 512, 2 * kLoopLength},
                                           RepeatCase{"QuarterSamplePerFrame", 256, 4 * kLoopLength},
                                           RepeatCase{"TwoSamplesPerFrame", 2048, kLoopLength / 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loops, VoiceWithoutLoopStopsAtItsEnd) {
    rig.play(loopVoice(0, 1024, kLoopStart));
    rig.wait(1'000'000);  // 44 of its 64 samples
    EXPECT_EQ(mode(0) & kStopped, 0);
    EXPECT_LT(rig.position(0), kLoopEnd);
    rig.wait(2'000'000);
    EXPECT_EQ(mode(0) & kStopped, kStopped);
    EXPECT_EQ(rig.position(0), kLoopEnd);
    // Stopped, it is silent and stays where it stopped.
    rig.sink().clear();
    rig.wait(10'000'000);
    const auto left = rig.sink().channel(0, 2);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(rig.position(0), kLoopEnd);
}

TEST_F(Loops, BackwardVoiceWithoutLoopStopsAtTheLoopStart) {
    rig.play(loopVoice(kBackward, 1024, kLoopEnd));
    rig.wait(1'000'000);
    EXPECT_EQ(mode(0) & kStopped, 0);
    EXPECT_GT(rig.position(0), kLoopStart);
    rig.wait(2'000'000);
    EXPECT_EQ(mode(0) & kStopped, kStopped);
    EXPECT_EQ(rig.position(0), kLoopStart);
}

TEST_F(Loops, BidirectionalVoiceTurnsAtBothEnds) {
    rig.play(loopVoice(kLoop | kBidirectional, 1024, kLoopStart));
    std::vector<uint32_t> seen;
    std::set<uint8_t> backwardBits;
    const uint64_t until = rig.card().timeNanoseconds() + 10'000'000;
    while (rig.card().timeNanoseconds() < until) {
        seen.push_back(rig.position(0));
        backwardBits.insert(mode(0) & kBackward);
    }
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), kLoopStart);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), kLoopEnd);
    // It goes up and down in turn, turning only at the ends of the loop.
    unsigned turns = 0;
    std::vector<uint32_t> moves;
    for (uint32_t p : seen)
        if (moves.empty() || moves.back() != p) moves.push_back(p);
    const auto dir = directions(moves);
    for (std::size_t i = 1; i < dir.size(); i++) {
        if (dir[i] != dir[i - 1]) {
            turns++;
            EXPECT_EQ(moves[i], dir[i - 1] > 0 ? kLoopEnd : kLoopStart) << "turn at move " << i;
        }
    }
    EXPECT_GE(turns, 5u);
    EXPECT_EQ(backwardBits, (std::set<uint8_t>{0, kBackward}));
    EXPECT_EQ(mode(0) & kStopped, 0);
}

TEST_F(Loops, BackwardLoopRunsDownAndWrapsToTheEnd) {
    rig.play(loopVoice(kLoop | kBackward, 1024, kLoopEnd));
    const auto seen = trackPosition(0, 10'000'000);
    std::set<uint32_t> visited(seen.begin(), seen.end());
    EXPECT_EQ(*visited.begin(), kLoopStart);
    EXPECT_EQ(*visited.rbegin(), kLoopEnd);
    unsigned wraps = 0;
    for (std::size_t i = 1; i < seen.size(); i++) {
        if (seen[i] > seen[i - 1]) {
            wraps++;
            EXPECT_EQ(seen[i - 1], kLoopStart);
            EXPECT_EQ(seen[i], kLoopEnd);
        }
    }
    EXPECT_GE(wraps, 5u);
    EXPECT_EQ(mode(0) & kBackward, kBackward);
}

TEST_F(Loops, BackwardPlaysTheSamplesInReverseOrder) {
    // Forward on the left only, backward on the right only.
    VoiceSetup forward = loopVoice(kLoop, 1024, kLoopStart);
    forward.balance = 0;
    VoiceSetup backward = loopVoice(kLoop | kBackward, 1024, kLoopEnd);
    backward.voice = 1;
    backward.balance = 15;
    rig.play(forward);
    rig.play(backward);
    rig.wait(5'000'000);
    rig.sink().clear();
    rig.wait(5'000'000);
    const auto left = rig.sink().channel(0);
    const auto right = rig.sink().channel(1);
    ASSERT_GT(left.size(), 2 * kLoopLength);
    // One backward loop, reversed, is one forward loop from some sample on.
    std::vector<int16_t> reversed(right.begin(), right.begin() + kLoopLength);
    std::reverse(reversed.begin(), reversed.end());
    const std::vector<int16_t> twoLoops(left.begin(), left.begin() + 2 * kLoopLength);
    EXPECT_NE(std::search(twoLoops.begin(), twoLoops.end(), reversed.begin(), reversed.end()), twoLoops.end());
    EXPECT_EQ(std::set<int16_t>(reversed.begin(), reversed.end()).size(), kLoopLength);
}

TEST_F(Loops, HighPartBitsAboveTheAddressLinesDoNotMoveTheLoop) {
    VoiceSetup clean = loopVoice(kLoop, 700, kLoopStart);
    clean.balance = 0;
    VoiceSetup dirty = clean;
    dirty.voice = 1;
    dirty.balance = 15;
    rig.play(clean);
    rig.play(dirty);
    // The same loop again on voice 1, with bits 15-13 of each high part set.
    rig.selectVoice(1);
    for (const uint8_t high : {0x02, 0x04}) {
        const uint32_t address = high == 0x02 ? kLoopStart : kLoopEnd;
        rig.write16(high, static_cast<uint16_t>(0xE000 | (address >> 7)));
    }
    rig.wait(5'000'000);
    rig.sink().clear();
    rig.wait(5'000'000);
    const auto left = rig.sink().channel(0);
    const auto right = rig.sink().channel(1);
    // Started a few accesses apart, the two may be a frame out of step.
    const auto inStep = [&](int shift) {
        for (std::size_t i = 2; i + 2 < left.size(); i++)
            if (left[i] != right[static_cast<std::size_t>(static_cast<long>(i) + shift)]) return false;
        return true;
    };
    EXPECT_TRUE(inStep(-1) || inStep(0) || inStep(1));
    EXPECT_GT(*std::max_element(right.begin(), right.end()), 1000);
}

TEST_F(Loops, VoicesBeyondTheActiveCountDoNotMove) {
    rig.setActiveVoices(14);
    VoiceSetup v = loopVoice(kLoop, 1024, kLoopStart);
    v.voice = 20;
    rig.play(v);
    v.voice = 13;
    rig.play(v);
    rig.wait(1'000'000);
    EXPECT_EQ(rig.position(20), kLoopStart);
    EXPECT_NE(rig.position(13), kLoopStart);
    rig.setActiveVoices(21);
    rig.wait(1'000'000);
    EXPECT_NE(rig.position(20), kLoopStart);
}

}  // namespace
}  // namespace card_test
