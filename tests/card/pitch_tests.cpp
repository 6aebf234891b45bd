// Pitch: a voice stepping through a sine at its frequency register sounds at
// frequency / 1024 samples per card frame, at the card's frame rate of
// 617400 / active voices (44100 Hz at 14 voices or fewer), whatever the
// sinks' rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CardRig.h"
#include "GUS.h"
#include "LibraryPorts.h"

namespace card_test {
namespace {

// Measures the pitch the card really produces: a sine of known period is loaded and looped, one
// second of output is captured after the start has settled, and the tone found must lie within
// half a percent of the computed one. One suite programs voice registers through CardRig for 8-bit
// and 16-bit samples. The other goes through the GUS library calls and first reads back the
// frequency register, since its expected tone rests on that value.
struct PitchCase {
    // Also serves as the test's name suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    unsigned activeVoices;
    uint16_t frequency;
    unsigned period;  // samples per sine period
    bool sixteenBit;
};

void PrintTo(const PitchCase& c, std::ostream* out) { *out << c.name; }

// Fewer than 14 voices count as 14. Register 511 with 14 voices and a period of 64 gives 511 /
// 1024 * 44100 / 64, about 343.9 Hz, and 4 voices give the same.
double expectedTone(const PitchCase& c) {
    const unsigned cycled = c.activeVoices < 14 ? 14 : c.activeVoices;
    return c.frequency / 1024.0 * (kMasterRate / cycled) / c.period;
}

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, ToneMatchesFrequencyRegister) {
    const PitchCase& c = GetParam();
    constexpr unsigned kCycles = 16;
    CardRig rig;
    rig.run();
    rig.setActiveVoices(c.activeVoices);

    VoiceSetup voice;
    if (c.sixteenBit) {
        // 16-bit voice addresses count samples within a 256 KB bank: sample
        // 0x40080 is byte 0x40100. Other tones sit where a plain doubling
        // (0x80100) or a lost bank (0x00100) would fetch from.
        constexpr uint32_t kStart = 0x40080;
        rig.load(sixteenBitByteAddress(kStart), sine16(c.period * kCycles, c.period));
        // The decoys have three and five times the period, so a fetch from either wrong address
        // sounds much lower and misses the tolerance.
        rig.load(2 * kStart, sine16(c.period * 3 * kCycles, c.period * 3));
        rig.load(sixteenBitByteAddress(kStart) & 0x3FFFF, sine16(c.period * 5 * kCycles, c.period * 5));
        voice.mode = kLoop | kSixteenBit;
        voice.loopStart = kStart;
    } else {
        voice.loopStart = 0x1000;
        rig.load(voice.loopStart, sine8(c.period * kCycles, c.period));
    }
    // The end is inclusive and leaves sixteen whole periods in the loop, so wrapping keeps the
    // phase.
    voice.loopEnd = voice.loopStart + c.period * kCycles - 1;
    voice.position = voice.loopStart;
    voice.frequency = c.frequency;
    rig.play(voice);

    rig.wait(20'000'000);
    rig.sink().clear();
    rig.wait(1'000'000'000);
    const auto left = rig.sink().channel(0);
    // A frequency read from near silence would mean nothing, so the test stops here if the voice
    // is not audible.
    ASSERT_GT(rms(left), 1000.0);
    const double expected = expectedTone(c);
    EXPECT_NEAR(toneFrequency(left, kOutputRate), expected, expected * 0.005);
    EXPECT_NEAR(toneFrequency(rig.sink().channel(1), kOutputRate), expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Voices, Pitch,
                         ::testing::Values(PitchCase{"Register511At14Voices", 14, 511, 64, false},
                                           PitchCase{"Register2048At14Voices", 14, 2048, 100, false},
                                           PitchCase{"Register300At14Voices", 14, 300, 20, false},
                                           PitchCase{"Register511At4VoicesRunsAsAt14", 4, 511, 64, false},
                                           PitchCase{"Register700At24Voices", 24, 700, 40, false},
                                           PitchCase{"Register511At32Voices", 32, 511, 64, false},
                                           PitchCase{"Register1024At32Voices", 32, 1024, 24, false},
                                           PitchCase{"SixteenBitRegister511At14Voices", 14, 511, 64, true},
                                           PitchCase{"SixteenBitRegister1500At14Voices", 14, 1500, 48, true},
                                           PitchCase{"SixteenBitRegister800At32Voices", 32, 800, 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace card_test

namespace card_test {
namespace {

// The library's frequency in Hz goes through its divisor for the active
// voice count: 22000 Hz at 14 voices is register 511.
struct LibraryPitchCase {
    const char* name;
    uint8_t voices;
    uint16_t hertz;
    uint16_t expectedRegister;
};

void PrintTo(const LibraryPitchCase& c, std::ostream* out) { *out << c.name; }

class LibraryPitch : public ::testing::TestWithParam<LibraryPitchCase> {};

TEST_P(LibraryPitch, FrequencyInHertzSoundsAtTheRegistersPitch) {
    const LibraryPitchCase& c = GetParam();
    constexpr unsigned kPeriod = 50;
    LibraryRig rig;
    rig.load(0, sine8(kPeriod * 20, kPeriod));
    // The voice count is set before the frequency, as the conversion from Hz to the register
    // depends on it.
    GUSSetVoices(c.voices);
    GUSSetVoiceMode(0, kLoop);
    GUSSetLoopStart(0, 0);
    GUSSetLoopEnd(0, kPeriod * 20 - 1);
    GUSSetPosition(0, 0);
    GUSSetVoiceFreq(0, c.hertz);
    GUSSetVolume(0, 0xF000);
    GUSStartVoice(0);
    // Per-voice registers are read through the selected voice, so voice 0 is chosen first.
    rig.selectVoice(0);
    ASSERT_EQ(rig.read16(0x81), c.expectedRegister);

    rig.wait(10'000'000);
    rig.sink().clear();
    rig.wait(1'000'000'000);
    const unsigned cycled = c.voices < 14 ? 14 : c.voices;
    // The tone follows the register, not the requested Hz: at 32 voices register 1222 gives about
    // 460.5 Hz, while 22000 / 50 would be 440, outside the tolerance.
    const double expected = c.expectedRegister / 1024.0 * (kMasterRate / cycled) / kPeriod;
    EXPECT_NEAR(toneFrequency(rig.sink().channel(0), kOutputRate), expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryPitch,
                         ::testing::Values(LibraryPitchCase{"At14Voices22000Hz", 14, 22000, 511},
                                           LibraryPitchCase{"At32Voices22000Hz", 32, 22000, 1222},
                                           LibraryPitchCase{"At20Voices11025Hz", 20, 11025, 367}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace card_test
