// A program of a library user on the installed port layer, built by the
// fixture from a scratch install of this build with pkg-config alone
// (tone_program.cpp): it starts voice 0 looping on a tone of about 440 Hz,
// sleeps 2 s with nanosleep, and stops the voice. Nothing of the program
// touches the card while it sleeps, so what sounds meanwhile is the card
// playing by itself.
#include "ChildProcess.h"
#include "ScratchDir.h"
#include "SoundFile.h"
#include "Tone.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifndef USER_PROGRAM
#error "USER_PROGRAM must name the program that the fixture builds"
#endif

namespace {

using namespace test_support;
using audio_test::readRawSamples;
using audio_test::readSound;
using audio_test::readWavLayout;

constexpr double kFrameRate = 44100;
constexpr double kSleepSeconds = 2;
constexpr double kQuiet = 200;  // below this magnitude a frame is silent
// The voice steps 22000 / 43 / 1024 samples a 44100 Hz frame through a
// period of 50 samples.
constexpr double kToneHz = (22000 / 43) * kFrameRate / 1024 / 50;

// The longest run of silent frames within the span.
std::size_t longestSilence(const std::vector<double>& signal, Span span) {
    std::size_t longest = 0, run = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        run = std::abs(signal[i]) < kQuiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The tone, as a recording holds it: for the whole sleep (2 s, +-5 %), at
// its pitch, never silent for more than 5 ms.
void expectTheWholeTone(const std::vector<int16_t>& frames, const std::string& what) {
    const std::vector<double> signal = mono(frames);
    const Span span = soundingSpan(signal, kQuiet);
    ASSERT_GT(span.size(), 0u) << what << " is silent";
    EXPECT_NEAR(static_cast<double>(span.size()) / kFrameRate, kSleepSeconds, 0.05 * kSleepSeconds)
        << what << ": seconds of tone";
    EXPECT_LE(static_cast<double>(longestSilence(signal, span)) / kFrameRate, 0.005)
        << what << ": the longest silence within the tone, in seconds";
    EXPECT_NEAR(steadyCyclesPerFrame(signal, span) * kFrameRate / kToneHz, 1.0, 0.01) << what << ": pitch";
}

class UserProgram : public testing::Test {
protected:
    // Runs the program to its end on the given card and expects a clean run.
    Ending run(const std::string& card, bool liveOnDisk = false) const {
        ChildOptions options;
        options.program = USER_PROGRAM;
        options.underTest = true;
        options.env = {{"SONDREL_CARD", card}};
        if (liveOnDisk) {
            options.env.emplace_back("SDL_AUDIODRIVER", "disk");
            options.env.emplace_back("SDL_DISKAUDIOFILE", played());
        }
        options.input = ChildOptions::Input::Null;
        options.patience = std::chrono::seconds(60);
        ChildProcess program(options);
        Ending end = program.finish();
        EXPECT_TRUE(end.exited && end.status == 0) << describe(end);
        EXPECT_EQ(end.out, "Voice 0 plays.\nVoice 0 stopped.\n");
        return end;
    }

    std::string played() const { return dir_.file("played.raw"); }

    ScratchDir dir_;
};

// On the real clock the renderer plays the tone through the sleep: the live
// output (SDL's disk driver, which writes what a speaker would play at a
// device's pace) and the WAV capture of the same run both hold all of it.
TEST_F(UserProgram, CardPlaysThroughTheSleepOnTheRealClock) {
    const std::string wav = dir_.file("capture.wav");
    run("emulated:clock=real,audio=live,wav=" + wav, true);

    expectTheWholeTone(readRawSamples(played()), "the live output");
    EXPECT_TRUE(readWavLayout(wav).whole()) << "the WAV file's header does not tell its length";
    expectTheWholeTone(readSound(wav).samples, "the WAV capture");
}

// On the virtual clock time moves only with the port accesses and the
// platform's waits, never with the program's own sleep: every run makes the
// same few frames, byte for byte.
TEST_F(UserProgram, VirtualClockMakesTheSameCaptureEveryRun) {
    std::vector<std::string> captures;
    for (int i = 0; i < 2; ++i) {
        const std::string wav = dir_.file("capture" + std::to_string(i) + ".wav");
        run("emulated:clock=virtual,wav=" + wav);
        EXPECT_TRUE(readWavLayout(wav).whole()) << "run " << i;
        // The program's few thousand accesses make a few milliseconds of
        // card time; its sleep makes none.
        EXPECT_LT(static_cast<double>(readSound(wav).frames()) / kFrameRate, 0.05 * kSleepSeconds)
            << "run " << i << ": the sleep moved the card's time";
        captures.push_back(readFile(wav));
    }
    ASSERT_FALSE(captures[0].empty());
    EXPECT_EQ(captures[0], captures[1]) << "two runs made different captures";
}

}  // namespace
