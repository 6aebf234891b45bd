// Whole-card operations: the reset to a silent known state, and the fade-out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "GUSFixture.h"

namespace gus_test {
namespace {

using ::testing::ElementsAre;

// ---- Reset ----

// How a voice stands when the reset reaches it, and what the reset must write back.
struct VoiceState {
    const char* name;
    uint8_t mode;                        // register 0x80 as read
    std::optional<uint8_t> modeWritten;  // register 0x00, nothing when already stopped
    uint8_t control;                     // register 0x8D as read
    std::optional<uint8_t> controlWritten;
};

const VoiceState voiceStates[] = {
    {"RunningAndRamping", 0x08, 0x0B, 0x40, 0x43},
    {"StoppedRampStopped", 0x09, std::nullopt, 0x41, std::nullopt},
    {"BothPairsSet", 0x0B, std::nullopt, 0x43, std::nullopt},
    {"BitOneAloneCountsAsRunning", 0x0A, 0x0B, 0x42, 0x43},
    {"RunningRampStopped", 0xFC, 0xFF, 0xFD, std::nullopt},
    {"StoppedRampRunning", 0x01, std::nullopt, 0x00, 0x03},
};
constexpr std::size_t VoiceStateCount = std::size(voiceStates);

const VoiceState& StateOf(uint8_t voice) { return voiceStates[voice % VoiceStateCount]; }

// Values the card gives at the reset-only registers; the reset must discard them.
constexpr uint8_t Read41 = 0x1A;
constexpr uint8_t Read45 = 0x2B;
constexpr uint8_t Read49 = 0x3C;
constexpr uint8_t Read8F = 0x4D;

class ResetTest : public GusTest {
protected:
    // Every voice in one of the states of the table, the reset-only registers scripted.
    void ArrangeVoices() {
        for (uint8_t voice = 0; voice < 32; ++voice) {
            card.ScriptVoiceRegister(voice, 0x80, {StateOf(voice).mode});
            card.ScriptVoiceRegister(voice, 0x8D, {StateOf(voice).control});
        }
        card.ScriptRegister(0x41, {Read41});
        card.ScriptRegister(0x45, {Read45});
        card.ScriptRegister(0x49, {Read49});
        card.ScriptRegister(0x8F, {Read8F});
    }

    // What the reset must leave, in whatever order it gets there: every voice
    // and its ramp stopped (written with both stop bits, or left as they were
    // when they read as stopped), silent and centred; DMA, timers and sampling
    // off; 14 active voices; the card running with its output and interrupts
    // on; the mixer at 0.
    void ExpectTheCardAsTheResetLeavesIt() const {
        for (uint8_t voice = 0; voice < 32; ++voice) {
            SCOPED_TRACE(std::string("voice ") + std::to_string(voice) + ", " + StateOf(voice).name);
            const std::vector<uint16_t> modes = card.WritesTo(voice, 0x00);
            if (modes.empty())
                EXPECT_EQ(StateOf(voice).mode & 0x01, 0x01) << "a running voice is left running";
            else
                EXPECT_EQ(modes.back() & 0x03, 0x03) << "the voice is not stopped";
            const std::vector<uint16_t> controls = card.WritesTo(voice, 0x0D);
            if (controls.empty())
                EXPECT_EQ(StateOf(voice).control & 0x01, 0x01) << "a running ramp is left running";
            else
                EXPECT_EQ(controls.back() & 0x03, 0x03) << "the ramp is not stopped";
            EXPECT_EQ(LastWrite(card.WritesTo(voice, 0x09)), 0x0000) << "volume";
            EXPECT_EQ(LastWrite(card.WritesTo(voice, 0x0C)), 0x07) << "balance";
        }
        EXPECT_EQ(LastWrite(card.WritesTo(0x41)), 0x00) << "DMA control";
        EXPECT_EQ(LastWrite(card.WritesTo(0x45)), 0x00) << "timer control";
        EXPECT_EQ(LastWrite(card.WritesTo(0x49)), 0x00) << "sampling control";
        EXPECT_EQ(LastWrite(card.WritesTo(0x0E)), 0xCD) << "active voices";
        EXPECT_EQ(LastWrite(card.WritesTo(0x4C)), 0x07) << "reset register";
        std::optional<uint16_t> mixer;
        for (const PortAccess& access : bus.Accesses())
            if (access.op == PortOp::OutB && access.port == ports.Mixer()) mixer = access.value;
        EXPECT_EQ(mixer, std::optional<uint16_t>{0x00}) << "mixer";
    }

    // The last value written, or nothing when there was none.
    static std::optional<uint16_t> LastWrite(const std::vector<uint16_t>& writes) {
        if (writes.empty()) return std::nullopt;
        return writes.back();
    }

    std::vector<uint16_t> VoicePortWrites() const {
        std::vector<uint16_t> voices;
        for (const PortAccess& access : bus.Accesses())
            if (access.op == PortOp::OutB && access.port == ports.Voice()) voices.push_back(access.value);
        return voices;
    }
};

TEST_F(ResetTest, WholeTraceOnACardWithVoicesInEveryState) {
    ArrangeVoices();
    GUSReset();

    Lines expected;
    Append(expected, Write8(0x4C, 0x00), Delay(), Delay(), Write8(0x4C, 0x01), Delay(), Delay());
    Append(expected, Write8(0x41, 0x00), Write8(0x45, 0x00), Write8(0x49, 0x00), Write8(0x0E, 0xCD));
    Append(expected, Read8(0x41, Read41), Read8(0x45, Read45), Read8(0x49, Read49));
    for (uint8_t voice = 0; voice < 32; ++voice) {
        const VoiceState& state = StateOf(voice);
        Append(expected, SelectVoice(voice), Read8(0x80, state.mode));
        if (state.modeWritten) Append(expected, Write8(0x00, *state.modeWritten));
        Append(expected, Read8(0x8D, state.control));
        if (state.controlWritten) Append(expected, Write8(0x0D, *state.controlWritten));
        Append(expected, Write16(0x09, 0x0000), Write8(0x0C, 0x07));
    }
    Append(expected, Read8(0x41, Read41), Read8(0x49, Read49), Read8(0x8F, Read8F));
    Append(expected, Write8(0x4C, 0x07), OutB(ports.Mixer(), 0x00));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    ExpectTheCardAsTheResetLeavesIt();
}

TEST_F(ResetTest, ResetRegisterGetsHoldRunAndFullResetInOrder) {
    GUSReset();
    EXPECT_THAT(card.WritesTo(0x4C), ElementsAre(0x00, 0x01, 0x07));
}

TEST_F(ResetTest, AfterTheProbeTheResetRegisterContinuesWithHoldRunFullReset) {
    ASSERT_EQ(ProbeGUS(), 1);
    GUSReset();
    EXPECT_THAT(card.WritesTo(0x4C), ElementsAre(0x00, 0x01, 0x00, 0x00, 0x01, 0x07));
}

TEST_F(ResetTest, FourteenPausePortReadsFollowHoldAndFourteenFollowRun) {
    GUSReset();
    const std::vector<PortAccess>& accesses = bus.Accesses();
    // Hold is accesses 0-1, then 14 pause reads; run is the next two, then 14 more.
    ASSERT_GE(accesses.size(), 32u);
    const PortAccess pause{PortOp::InB, 0x300, 0x00};
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(accesses[i], pause) << "access " << i;
    EXPECT_EQ(FormatAccess(accesses[17]), Line(PortOp::OutB, ports.DataHi(), 0x01));
    for (std::size_t i = 18; i < 32; ++i) EXPECT_EQ(accesses[i], pause) << "access " << i;
    std::size_t pauses = 0;
    for (const PortAccess& access : accesses) pauses += access.port == 0x300 ? 1 : 0;
    EXPECT_EQ(pauses, 28u);
}

// Whatever voice the cache or the card held before, the reset selects 0 to 31 once each.
class ResetSelectTest : public ResetTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(ResetSelectTest, SelectsEveryVoiceOnceFromZeroAndEndsOnVoice31) {
    const int16_t before = GetParam();
    if (before >= 0) GUSSelectVoice(static_cast<uint8_t>(before));
    ASSERT_EQ(GUSCurrentVoice, before);
    bus.ClearTrace();

    GUSReset();

    std::vector<uint16_t> everyVoice;
    for (uint16_t voice = 0; voice < 32; ++voice) everyVoice.push_back(voice);
    EXPECT_EQ(VoicePortWrites(), everyVoice);
    EXPECT_EQ(GUSCurrentVoice, 31);
}

INSTANTIATE_TEST_SUITE_P(VoiceSelectedBefore, ResetSelectTest, ::testing::Values(-1, 0, 5, 31));

TEST_F(ResetTest, EveryVoiceGetsVolumeZeroAndBalanceSeven) {
    ArrangeVoices();
    GUSReset();
    for (uint8_t voice = 0; voice < 32; ++voice) {
        EXPECT_THAT(card.WritesTo(voice, 0x09), ElementsAre(0x0000)) << "voice " << int{voice};
        EXPECT_THAT(card.WritesTo(voice, 0x0C), ElementsAre(0x07)) << "voice " << int{voice};
    }
}

TEST_F(ResetTest, StopsOnlyTheVoicesAndRampsThatRunKeepingTheirOtherBits) {
    ArrangeVoices();
    GUSReset();
    for (uint8_t voice = 0; voice < 32; ++voice) {
        const VoiceState& state = StateOf(voice);
        const std::vector<uint16_t> none;
        EXPECT_EQ(card.WritesTo(voice, 0x00), state.modeWritten ? std::vector<uint16_t>{*state.modeWritten} : none)
            << "voice " << int{voice} << ", " << state.name;
        EXPECT_EQ(card.WritesTo(voice, 0x0D),
                  state.controlWritten ? std::vector<uint16_t>{*state.controlWritten} : none)
            << "voice " << int{voice} << ", " << state.name;
    }
}

TEST_F(ResetTest, ProgramsFourteenActiveVoices) {
    GUSVoices = 20;
    GUSReset();
    EXPECT_THAT(card.WritesTo(0x0E), ElementsAre(0xCD));
    EXPECT_EQ(GUSVoices, 14);
}

TEST_F(ResetTest, ReadsTheResetOnlyRegistersAtTheirOwnIndicesBeforeAndAfterTheVoices) {
    ArrangeVoices();
    GUSReset();
    // The selects that are followed by a read of the 8-bit data port and name no voice register.
    std::vector<uint16_t> globalReads;
    const std::vector<PortAccess>& accesses = bus.Accesses();
    for (std::size_t i = 0; i + 1 < accesses.size(); ++i)
        if (accesses[i].port == ports.Command() && accesses[i + 1].op == PortOp::InB &&
            accesses[i + 1].port == ports.DataHi() && (accesses[i].value & 0x7F) > 0x0D)
            globalReads.push_back(accesses[i].value);
    EXPECT_THAT(globalReads, ElementsAre(0x41, 0x45, 0x49, 0x41, 0x49, 0x8F));
    EXPECT_THAT(card.WritesTo(0x41), ElementsAre(0x00));
    EXPECT_THAT(card.WritesTo(0x45), ElementsAre(0x00));
    EXPECT_THAT(card.WritesTo(0x49), ElementsAre(0x00));
}

TEST_F(ResetTest, EndsWithMixerZeroInThePortAndTheShadow) {
    GUSSetMixer(0x5A);
    bus.ClearTrace();
    GUSReset();
    EXPECT_EQ(GUSMixerShadow, 0);
    EXPECT_EQ(GUSReadMixer(), 0);
    ASSERT_FALSE(bus.Accesses().empty());
    EXPECT_EQ(FormatAccess(bus.Accesses().back()), Line(PortOp::OutB, ports.Mixer(), 0x00));
}

// ---- Fade-out ----

template <typename... Parts>
Lines Join(const Parts&... parts) {
    Lines all;
    Append(all, parts...);
    return all;
}

// The stdout of a call, as the console would get it.
template <typename Call>
std::string PrintedBy(Call call) {
    StdoutCapture capture;
    call();
    return capture.Take();
}

class ShutUpTest : public GusTest {
protected:
    // A wait that never ends shows as an exception from the bus, not a hung test.
    ShutUpTest() { bus.SetAccessLimit(100'000); }

    // A voice that sounds: its current volume reads `volumes` in turn, one per read,
    // starting with the read that decides whether to fade it.
    void Sounding(uint8_t voice, std::vector<uint16_t> volumes) {
        card.ScriptVoiceRegister(voice, 0x89, std::move(volumes));
    }

    // The volume control of a voice reads `controls` in turn, the first being
    // the read of the ramp start, the rest the wait's.
    void Controls(uint8_t voice, std::vector<uint16_t> controls) {
        card.ScriptVoiceRegister(voice, 0x8D, std::move(controls));
    }

    // A silent voice: selected and its volume read once.
    static Lines Silent(uint8_t voice) { return Join(SelectVoice(voice), Read16(0x89, 0x0000)); }

    // Selection, volume read and the ramp set-up up to and with the start's read of the control.
    static Lines RampSetUp(uint8_t voice, uint16_t volume, uint8_t startRead) {
        return Join(SelectVoice(voice), Read16(0x89, volume), Write8(0x07, static_cast<uint8_t>(volume >> 8)),
                    Write8(0x08, 0x00), Write8(0x06, 0x01), Write8(0x0D, 0x40), Read8(0x8D, startRead));
    }
};

TEST_F(ShutUpTest, AllVolumesZeroSelectsEachVoiceReadsItsVolumeOnceAndPrintsNothing) {
    const std::string printed = PrintedBy([] { GUSShutUp(); });
    Lines expected;
    for (uint8_t voice = 0; voice < 32; ++voice) Append(expected, Silent(voice));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    EXPECT_EQ(printed, "");
}

TEST_F(ShutUpTest, QuietVoiceGetsItsRampAndEndsAtTheThresholdWithoutAStatusLine) {
    Sounding(3, {0x0800});
    const std::string printed = PrintedBy([] { GUSShutUp(); });

    Lines expected;
    for (uint8_t voice = 0; voice < 3; ++voice) Append(expected, Silent(voice));
    // The card echoes the control just written: bit 0 clear, so the start writes nothing.
    Append(expected, RampSetUp(3, 0x0800, 0x40), Read8(0x8D, 0x40), Read16(0x89, 0x0800));
    for (uint8_t voice = 4; voice < 32; ++voice) Append(expected, Silent(voice));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    EXPECT_EQ(printed, "");
}

TEST_F(ShutUpTest, LoudVoiceStartsFromFFAndPrintsAStatusLineWhileTheVolumeFalls) {
    Sounding(0, {0xFFFF, 0xC000, 0x8001, 0x1000, 0x0FFF});
    const std::string printed = PrintedBy([] { GUSShutUp(); });

    Lines expected = RampSetUp(0, 0xFFFF, 0x40);
    for (const uint16_t volume : {0xC000, 0x8001, 0x1000, 0x0FFF})
        Append(expected, Read8(0x8D, 0x40), Read16(0x89, volume));
    for (uint8_t voice = 1; voice < 32; ++voice) Append(expected, Silent(voice));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    EXPECT_THAT(card.WritesTo(0, 0x07), ElementsAre(0xFF));
    EXPECT_EQ(printed,
              "vol 0xc000 mode 0x00\r"
              "vol 0x8001 mode 0x00\r"
              "vol 0x1000 mode 0x00\r");
}

TEST_F(ShutUpTest, RampStoppedOnTheFirstPassGoesOnToTheNextVoiceAtOnce) {
    Sounding(7, {0xFFFF});  // still loud: only the stopped bit can end the wait
    Controls(7, {0x40, 0x41});
    const std::string printed = PrintedBy([] { GUSShutUp(); });

    Lines expected;
    for (uint8_t voice = 0; voice < 7; ++voice) Append(expected, Silent(voice));
    Append(expected, RampSetUp(7, 0xFFFF, 0x40), Read8(0x8D, 0x41));
    for (uint8_t voice = 8; voice < 32; ++voice) Append(expected, Silent(voice));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    EXPECT_EQ(printed, "");
}

TEST_F(ShutUpTest, RampFoundStoppedAtTheStartIsStartedBeforeTheWait) {
    Sounding(2, {0x9000, 0x0000});
    Controls(2, {0x43, 0x40});
    (void)PrintedBy([] { GUSShutUp(); });
    EXPECT_THAT(card.WritesTo(2, 0x0D), ElementsAre(0x40, 0x40));
}

TEST_F(ShutUpTest, VoicesFadeOneAfterAnotherAndNoneIsStopped) {
    Sounding(4, {0x8000, 0x4000, 0x0000});
    Sounding(9, {0x2000, 0x1800, 0x0400});
    const std::string printed = PrintedBy([] { GUSShutUp(); });

    Lines expected;
    for (uint8_t voice = 0; voice < 4; ++voice) Append(expected, Silent(voice));
    Append(expected, RampSetUp(4, 0x8000, 0x40), Read8(0x8D, 0x40), Read16(0x89, 0x4000), Read8(0x8D, 0x40),
           Read16(0x89, 0x0000));
    for (uint8_t voice = 5; voice < 9; ++voice) Append(expected, Silent(voice));
    Append(expected, RampSetUp(9, 0x2000, 0x40), Read8(0x8D, 0x40), Read16(0x89, 0x1800), Read8(0x8D, 0x40),
           Read16(0x89, 0x0400));
    for (uint8_t voice = 10; voice < 32; ++voice) Append(expected, Silent(voice));
    EXPECT_EQ(bus.Trace(), Seq(expected));
    EXPECT_TRUE(card.WritesTo(0x00).empty()) << "the fade-out leaves every voice mode alone";
    EXPECT_EQ(printed, "vol 0x4000 mode 0x00\rvol 0x1800 mode 0x00\r");
}

TEST_F(ShutUpTest, SelectsThroughTheCacheSoAVoiceSelectedBeforeIsNotWrittenAgain) {
    GUSSelectVoice(0);
    bus.ClearTrace();
    (void)PrintedBy([] { GUSShutUp(); });
    std::vector<uint16_t> voicesWritten;
    for (const PortAccess& access : bus.Accesses())
        if (access.port == ports.Voice()) voicesWritten.push_back(access.value);
    std::vector<uint16_t> oneToThirtyOne;
    for (uint16_t voice = 1; voice < 32; ++voice) oneToThirtyOne.push_back(voice);
    EXPECT_EQ(voicesWritten, oneToThirtyOne);
    EXPECT_EQ(GUSCurrentVoice, 31);
}

}  // namespace
}  // namespace gus_test
