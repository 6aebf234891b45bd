// The card's virtual time: a fixed bus time per port access, delays that
// move it on at once, and exactly 44100 frames a second to the sinks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "CardRig.h"

namespace card_test {
namespace {

struct AccessCase {
    const char* name;
    std::function<void(card::Card&)> access;
};

// Failure messages show the name, as the stored function has nothing readable to print.
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

class BusTime : public ::testing::TestWithParam<AccessCase> {};

TEST_P(BusTime, EachPortAccessTakesOneMicrosecond) {
    CardRig rig;
    rig.run();
    card::Card& card = rig.card();
    // Repeated so that a cost charged only on the first access, or growing with later ones, would
    // show.
    for (int i = 0; i < 3; i++) {
        const uint64_t before = card.timeNanoseconds();
        GetParam().access(card);
        EXPECT_EQ(card.timeNanoseconds() - before, 1000u);
    }
}

// The access to 0x300 matters beyond this test: CardRig::idle counts on it costing 1000 ns, and
// wait and waitUntil build on idle.
INSTANTIATE_TEST_SUITE_P(Ports, BusTime,
                         ::testing::Values(AccessCase{"DramRead", [](card::Card& c) { c.inb(kDramPort); }},
                                           AccessCase{"DramWrite", [](card::Card& c) { c.outb(kDramPort, 0x12); }},
                                           AccessCase{"VoiceSelect", [](card::Card& c) { c.outb(kVoicePort, 3); }},
                                           AccessCase{"RegisterSelect",
                                                      [](card::Card& c) { c.outb(kSelectPort, 0x81); }},
                                           AccessCase{"WordRead", [](card::Card& c) { c.inw(kDataLowPort); }},
                                           AccessCase{"WordWrite", [](card::Card& c) { c.outw(kDataLowPort, 0x1234); }},
                                           AccessCase{"ByteRead", [](card::Card& c) { c.inb(kDataHighPort); }},
                                           AccessCase{"ByteWrite", [](card::Card& c) { c.outb(kDataHighPort, 0x07); }},
                                           AccessCase{"PortOffTheCard", [](card::Card& c) { c.inb(0x300); }},
                                           AccessCase{"MixerWrite", [](card::Card& c) { c.outb(kBase, 0x00); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Delay, MovesTimeOnByItsWholeLength) {
    CardRig rig;
    rig.run();
    // Includes 0, which must add nothing. The expected value is worked out in 64 bits, as 2500 ms
    // is already 2,500,000,000 ns.
    for (uint32_t ms : {0u, 1u, 7u, 100u, 1000u, 2500u}) {
        const uint64_t before = rig.card().timeNanoseconds();
        rig.card().delay(ms);
        EXPECT_EQ(rig.card().timeNanoseconds() - before, uint64_t{ms} * 1'000'000) << ms << " ms";
    }
}

class FrameCount : public ::testing::TestWithParam<unsigned> {};

// A GUS mixes more slowly above 14 active voices: 617400 / 32 gives 19293.75 frames a second for
// 32. The sinks must still receive 44100, so the counts tested include 14 and 15, on either side
// of that change.
TEST_P(FrameCount, SinksGet44100FramesASecond) {
    CardRig rig;
    rig.run();
    rig.setActiveVoices(GetParam());
    rig.play(loadSineLoop(rig));
    // Flushing before the clear hands over the frames of the set-up, so they are not counted in
    // the first second.
    rig.card().flush();
    rig.sink().clear();
    const uint64_t start = rig.card().timeNanoseconds();
    for (int second = 1; second <= 3; second++) {
        // Each target is measured from the common start, so the fraction of a microsecond a wait
        // may drop does not add up over the seconds and the tolerance can stay at 2 frames.
        rig.waitUntil(start + static_cast<uint64_t>(second) * 1'000'000'000);
        rig.card().flush();
        EXPECT_NEAR(static_cast<double>(rig.sink().frameCount()), 44100.0 * second, 2.0)
            << GetParam() << " voices after " << second << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(ActiveVoices, FrameCount, ::testing::Values(1u, 14u, 15u, 20u, 27u, 32u));

TEST(FrameCount, SilentCardStillFeedsItsSinks) {
    CardRig rig;
    rig.run();
    rig.card().delay(500);
    EXPECT_NEAR(static_cast<double>(rig.sink().frameCount()), 22050.0, 2.0);
    // The expected vector takes its length from the sink itself, so this line checks silence only;
    // the line above checks the count.
    EXPECT_EQ(rig.sink().channel(0), std::vector<int16_t>(rig.sink().frameCount(), 0));
}

TEST(FrameCount, StoppedVoicesAndNoSinksMakeNoFrames) {
    CardRig rig;
    rig.run();
    rig.stopListening();
    rig.sink().clear();
    rig.card().delay(1000);
    rig.card().flush();
    // Joins after a second has been played to nobody, to show that those frames were discarded and
    // not queued for the next sink.
    CapturingSink late;
    rig.card().addSink(&late);
    EXPECT_EQ(late.frameCount(), 0u);  // nothing was kept back for it
    EXPECT_EQ(rig.sink().frameCount(), 0u);
    rig.card().delay(10);
    EXPECT_NEAR(static_cast<double>(late.frameCount()), 441.0, 1.0);
    // late is destroyed before rig, so it has to be taken off the card while it still exists.
    rig.card().removeSink(&late);
}

TEST(FrameCount, RemovedSinkHearsNoMore) {
    CardRig rig;
    rig.run();
    rig.card().delay(10);
    rig.stopListening();
    const std::size_t kept = rig.sink().frameCount();
    EXPECT_NEAR(static_cast<double>(kept), 441.0, 1.0);
    rig.card().delay(100);
    EXPECT_EQ(rig.sink().frameCount(), kept);
}

// What the sinks hear changes at the card time of the access that changed
// it: the card plays up to the present before it takes a write, however
// long it has gone without rendering.
class ChangeTiming : public ::testing::Test {
protected:
    void SetUp() override {
        rig.run();
        // Equal bytes throughout the loop make the output level the same wherever the voice
        // stands, so a level change can come only from the write under test.
        for (uint32_t i = 0; i < 16; i++) rig.poke(kSample + i, 0x40);
        VoiceSetup v;  // a steady level
        v.loopStart = v.position = kSample;
        v.loopEnd = kSample + 15;
        v.volume = 0xF000;
        rig.play(v);
        // Lets the voice's start pass before the clear, so the recording begins on the steady
        // level.
        rig.wait(5'000'000);
        rig.sink().clear();
        rig.wait(7'000'000);
        rig.card().flush();
        // 2 ms more, during which nothing asks the card to render.
        changedAt = rig.sink().frameCount() + 88;
        // 2 ms are 88.2 frames, hence the 88 added above. idle is used and not wait, whose delay
        // call could make the card catch up; the write under test then arrives while rendering is
        // behind.
        rig.idle(2'000'000);
    }

    // The level before the change and after it, give or take the frame at
    // the change and the one the rate converter holds back.
    void expectChangeAtItsTime() {
        rig.wait(7'000'000);
        const auto left = rig.sink().channel(0);
        // Guarantees at least eight frames for the second loop below, which would otherwise pass
        // without checking much.
        ASSERT_GT(left.size(), changedAt + 10);
        const int16_t before = left.front();
        const int16_t after = left.back();
        // Without this, a write that had no effect would pass both loops.
        EXPECT_NE(before, after);
        // Together the loops leave five frames unchecked, from changedAt - 2 to changedAt + 2.
        // Adding 2 to i avoids an unsigned subtraction, and ASSERT stops at the first wrong frame
        // instead of reporting hundreds.
        for (std::size_t i = 0; i + 2 < changedAt; i++) ASSERT_EQ(left[i], before) << "frame " << i;
        for (std::size_t i = changedAt + 3; i < left.size(); i++) ASSERT_EQ(left[i], after) << "frame " << i;
    }

    static constexpr uint32_t kSample = 0x700;
    CardRig rig;
    std::size_t changedAt = 0;
};

TEST_F(ChangeTiming, VolumeWrite) {
    rig.selectVoice(0);
    rig.write16(0x09, 0xE000);
    expectChangeAtItsTime();
}

TEST_F(ChangeTiming, DramWriteUnderThePlayingVoice) {
    // All 16 bytes of the loop, in the time of one frame.
    rig.write16(0x43, kSample);
    // The sample address fits in 16 bits, so its high part stays 0 for the whole loop.
    rig.write8(0x44, 0);
    // write8 left 0x44 selected, so 0x43 is selected again. The loop then needs two accesses a
    // byte, 32 µs in all, where poke would take five a byte and 80 µs, about three and a half
    // frames.
    rig.card().outb(kSelectPort, 0x43);
    for (uint16_t i = 0; i < 16; i++) {
        rig.card().outw(kDataLowPort, static_cast<uint16_t>(kSample + i));
        // As a signed byte this is -64, against the +64 that SetUp stored.
        rig.card().outb(kDramPort, 0xC0);
    }
    expectChangeAtItsTime();
}

TEST_F(ChangeTiming, BalanceWrite) {
    rig.selectVoice(0);
    // 15 is the far right, so the left channel, the one examined, drops from its level at balance
    // 7.
    rig.write8(0x0C, 15);
    expectChangeAtItsTime();
}

TEST(StoppedVoice, KeepsItsPositionWhileTimePasses) {
    CardRig rig;
    rig.run();
    VoiceSetup setup;
    setup.loopStart = 0x100;
    setup.loopEnd = 0x1FF;
    setup.position = 0x180;
    rig.play(setup);
    rig.selectVoice(0);
    // Sent within a few microseconds of the start, less than one frame, so the voice should hardly
    // have left 0x180. The limit of 0x190 below allows it 16 samples.
    rig.write8(0x00, kLoop | kStopPair);
    const uint32_t stoppedAt = rig.position(0);
    EXPECT_LT(stoppedAt, 0x190u);
    // A voice still running would cover about 4410 samples, some 17 laps of the 256-sample loop
    // and 58 more, so it would not be back at the same place by chance.
    rig.card().delay(100);
    EXPECT_EQ(rig.position(0), stoppedAt);
}

}  // namespace
}  // namespace card_test
