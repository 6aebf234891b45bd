// The sound of the real program: sample files played by sondrel on the
// emulated card, captured to a WAV file under the virtual clock (where a
// status line stands for exactly 100 ms of card time), and once on the live
// output under the real clock. The program reads its keys from a pipe; each
// byte is one key.
#include "ChildProcess.h"
#include "Hints.h"
#include "QuietCard.h"
#include "ScratchDir.h"
#include "SoundFile.h"
#include "Tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#ifndef SONDREL_EXECUTABLE
#error "SONDREL_EXECUTABLE must name the sondrel executable"
#endif

namespace {

using namespace audio_test;
using namespace test_support;
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::Ending;
using test_support::ScratchDir;

constexpr double kFrameRate = 44100;
constexpr unsigned kDivisorFor14Voices = 43;
constexpr std::size_t kFramesPerStatusLine = 4410;  // 100 ms of card time

// The rate at which the card steps through samples when asked for hz: the
// frequency register holds hz / 43, in 1/1024 of a sample per 44100 Hz frame.
double playedSampleRate(unsigned hz) { return (hz / kDivisorFor14Voices) * kFrameRate / 1024; }

// One status line of the player, as printed.
struct StatusLine {
    uint32_t pos = 0;
    uint32_t lst = 0;
    uint32_t end = 0;
    unsigned frq = 0;
    bool wellFormed = false;  // the text is exactly what the fields print as
};

// Every status line of the output, each from "pos 0x" up to its carriage
// return.
std::vector<StatusLine> statusLines(const std::string& out) {
    std::vector<StatusLine> result;
    for (std::size_t at = out.find("pos 0x"); at != std::string::npos; at = out.find("pos 0x", at + 1)) {
        const std::size_t cr = out.find('\r', at);
        if (cr == std::string::npos) break;
        const std::string text = out.substr(at, cr + 1 - at);
        unsigned long pos = 0, lst = 0, end = 0;
        unsigned frq = 0, vl = 0, vlc = 0, md = 0;
        StatusLine line;
        if (std::sscanf(text.c_str(), "pos 0x%lx lst 0x%lx end 0x%lx frq %ud vl 0x%x vlc 0x%x md 0x%x", &pos, &lst,
                        &end, &frq, &vl, &vlc, &md) == 7) {
            char again[128];
            std::snprintf(again, sizeof again,
                          "pos 0x%05lx lst 0x%05lx end 0x%05lx frq %5ud vl 0x%04x vlc 0x%02x md 0x%02x\r", pos, lst,
                          end, frq, vl, vlc, md);
            line = {static_cast<uint32_t>(pos), static_cast<uint32_t>(lst), static_cast<uint32_t>(end), frq,
                    text == again};
        }
        result.push_back(line);
    }
    return result;
}

std::size_t countStatusLines(const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find("pos 0x"); at != std::string::npos; at = out.find("pos 0x", at + 1))
        if (out.find('\r', at) != std::string::npos) ++count;
    return count;
}

// Raw sample files, as the player reads them.
std::vector<uint8_t> sawtooth8(std::size_t samples) {
    std::vector<uint8_t> bytes(samples);
    for (std::size_t i = 0; i < samples; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(-100 + static_cast<int>(200 * i / samples)));
    return bytes;
}

class SoundEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(SONDREL_EXECUTABLE, X_OK), 0)
            << "the sondrel executable is missing at " << SONDREL_EXECUTABLE << " (build the sondrel target)";
    }

    // Writes a sample file into the scratch folder and returns its name as
    // the command line gives it: relative, since the program runs in that
    // folder and takes a word that begins with "/" for an option.
    std::string writeSample(const std::string& name, const std::vector<uint8_t>& bytes) const {
        dir_.write(name, bytes);
        return name;
    }

    // A run of the program in the scratch folder, its keys from a pipe.
    ChildOptions runIn(std::vector<std::string> args, const std::string& cardSetting) const {
        ChildOptions run;
        run.program = SONDREL_EXECUTABLE;
        run.underTest = true;
        run.args = std::move(args);
        run.env = {{"SONDREL_CARD", cardSetting}};
        run.directory = dir_.path();
        run.input = ChildOptions::Input::Pipe;
        run.outputPipeSize = 4096;  // the program prints its status lines little ahead of the reader
        run.patience = std::chrono::seconds(60);
        return run;
    }

    std::string cardSetting(const std::string& wav) const { return test_support::kQuietCard + ",wav=" + wav; }

    // Runs the program on the sample files with the given options until the
    // given number of status lines were printed, then presses the keys.
    Ending play(const std::vector<std::string>& options, const std::vector<std::string>& samples, std::size_t lines,
                const std::string& wav, const std::string& keys = "k",
                std::optional<unsigned long> fileSizeLimit = std::nullopt) const {
        std::vector<std::string> args = options;
        args.insert(args.end(), samples.begin(), samples.end());
        ChildOptions run = runIn(args, cardSetting(wav));
        run.fileSizeLimit = fileSizeLimit;
        ChildProcess program(run);
        const bool seen = program.waitUntil([&](const std::string& out) { return countStatusLines(out) >= lines; });
        program.trySend(keys);
        Ending end = program.finish();
        EXPECT_TRUE(seen) << "fewer than " << lines << " status lines; output:\n"
                          << end.out << "\nerrors:\n"
                          << end.err;
        return end;
    }

    // Runs the program on two files: a key after the first has shown the
    // given number of status lines, another after the second has shown its
    // own. Expects a clean run.
    Ending playBoth(const ChildOptions& run, std::size_t firstLines, std::size_t secondLines) const {
        EXPECT_EQ(run.args.size(), 2u);
        const std::string secondStarts = "Now playing sample file " + run.args.back() + ";";
        ChildProcess program(run);
        const bool firstSeen =
            program.waitUntil([&](const std::string& out) { return countStatusLines(out) >= firstLines; });
        program.trySend("k");
        const bool secondSeen = program.waitUntil([&](const std::string& out) {
            const std::size_t at = out.find(secondStarts);
            return at != std::string::npos && countStatusLines(out.substr(at)) >= secondLines;
        });
        program.trySend("k");
        Ending end = program.finish();
        EXPECT_TRUE(firstSeen && secondSeen) << "output:\n" << end.out << "\nerrors:\n" << end.err;
        EXPECT_TRUE(end.exited && end.status == 0) << "status " << end.status << "; errors:\n" << end.err;
        return end;
    }

    // Plays until the lines were seen and expects a clean run.
    Sound playAndCapture(const std::vector<std::string>& options, const std::string& sample, std::size_t lines,
                         std::vector<StatusLine>* status = nullptr) const {
        const std::string wav = dir_.file("capture.wav");
        const Ending end = play(options, {sample}, lines, wav);
        EXPECT_TRUE(end.exited && end.status == 0) << "status " << end.status << "; errors:\n" << end.err;
        EXPECT_EQ(end.err, "");
        EXPECT_NE(end.out.find("Done playing sample file " + sample + "."), std::string::npos) << end.out;
        if (status) *status = statusLines(end.out);
        EXPECT_TRUE(readWavLayout(wav).whole()) << "the WAV file's header does not tell its length";
        return readSound(wav);
    }

    ScratchDir dir_;
};

struct PitchCase {
    const char* name;
    std::vector<std::string> options;
    unsigned hz;    // the frequency the options ask for
    int bits;       // of the sample file
    double period;  // of the generated sine, in samples
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class SoundPitch : public SoundEndToEnd, public testing::WithParamInterface<PitchCase> {};

TEST_P(SoundPitch, ToneSoundsAtTheCardsRate) {
    const PitchCase& c = GetParam();
    const std::size_t samples = static_cast<std::size_t>(c.period * std::round(22000 / c.period));
    const std::string sample =
        writeSample("tone.raw", c.bits == 8 ? sine8(samples, c.period) : sine16(samples, c.period));
    const std::size_t lines = 10;

    std::vector<StatusLine> status;
    const Sound sound = playAndCapture(c.options, sample, lines, &status);
    ASSERT_EQ(sound.rate, 44100);
    ASSERT_EQ(sound.channels, 2);
    const auto signal = mono(sound.samples);
    const Span span = soundingSpan(signal, 200);
    // The tone sounds, looping, for as long as the status lines ran.
    const double shown = static_cast<double>(status.size() * kFramesPerStatusLine);
    EXPECT_NEAR(static_cast<double>(span.size()), shown, 0.01 * shown + 100)
        << status.size() << " status lines, " << span.size() << " frames of tone";

    const double expected = playedSampleRate(c.hz) / c.period;
    const double measured = cyclesPerFrame(signal, span) * kFrameRate;
    EXPECT_NEAR(measured / expected, 1.0, 0.005) << "measured " << measured << " Hz, expected " << expected << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundPitch,
    testing::Values(PitchCase{"Default8Bit", {}, 22000, 8, 50},           // about 440 Hz
                    PitchCase{"Fast8Bit", {"-f44100"}, 44100, 8, 50},     // twice the steps per frame
                    PitchCase{"Coarse8Bit", {"-f4342"}, 4342, 8, 10},     // 4342 / 43 loses almost a whole unit
                    PitchCase{"Default16Bit", {"-b16"}, 22000, 16, 22}),  // 1000 Hz
    [](const testing::TestParamInfo<PitchCase>& info) { return std::string(info.param.name); });

// Status lines shown for the first of two files: those printed before the
// second file's playing notice.
std::size_t firstFileLines(const std::string& out, const std::string& second) {
    return countStatusLines(out.substr(0, out.find("Now playing sample file " + second + ";")));
}

// The key stops the voice at once. A file of silence played after the tone
// keeps the card running past the stop (its loading alone takes a while
// of bus time, during which a voice that did not stop would go on
// sounding), so the capture shows where the tone ended: after as many
// status lines as the tone showed (100 ms of card time each, plus the little
// bus time of the register reads), then silence to the end.
TEST_F(SoundEndToEnd, ToneEndsWithTheKeyThatStopsTheVoice) {
    const std::string tone = writeSample("tone.raw", sine8(22000, 50));
    const std::string silence = writeSample("silence.raw", std::vector<uint8_t>(100000, 0));
    const std::string wav = dir_.file("capture.wav");
    const Ending end = playBoth(runIn({tone, silence}, cardSetting(wav)), 8, 3);

    const auto signal = mono(readSound(wav).samples);
    const Span span = soundingSpan(signal, 200);
    const std::size_t lines = firstFileLines(end.out, silence);
    const double shown = static_cast<double>(lines * kFramesPerStatusLine);
    EXPECT_NEAR(static_cast<double>(span.size()), shown, 0.01 * shown + 100)
        << lines << " status lines, " << span.size() << " frames of tone";
    EXPECT_GE(signal.size() - span.end, 3 * kFramesPerStatusLine) << "the silent file was not captured";
}

TEST_F(SoundEndToEnd, ShortLoopingSampleRepeatsItsPeriod) {
    const std::size_t loopBytes = 100;
    const std::string sample = writeSample("saw.raw", sawtooth8(loopBytes));
    const std::size_t lines = 10;
    const Sound sound = playAndCapture({}, sample, lines);
    const auto signal = mono(sound.samples);
    Span span = soundingSpan(signal, 200);
    // The program may run on for a while before it sees the key; only the
    // first lines' worth is looked at, the same in every run, and far from
    // the stop.
    ASSERT_GT(span.size(), lines * kFramesPerStatusLine);
    span.end = span.begin + lines * kFramesPerStatusLine;

    double low = 0, high = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        low = std::min(low, signal[i]);
        high = std::max(high, signal[i]);
    }
    const auto wraps = falls(signal, span, (high - low) / 2);
    ASSERT_GE(wraps.size(), 100u);

    // The loop runs from the loop start to the loop end, the last byte; a
    // card may play the end sample or jump from it.
    const double framesPerSample = kFrameRate / playedSampleRate(22000);
    const double period = static_cast<double>(wraps.back() - wraps.front()) / static_cast<double>(wraps.size() - 1);
    EXPECT_GE(period, (loopBytes - 1) * framesPerSample * 0.995);
    EXPECT_LE(period, loopBytes * framesPerSample * 1.005);
    for (std::size_t k = 1; k < wraps.size(); ++k) {
        EXPECT_NEAR(static_cast<double>(wraps[k] - wraps[k - 1]), period, 2.0) << "wrap " << k;
        // Between the wraps the sample's rising ramp plays again. The jump
        // from the loop end back to the start is interpolated over one sample
        // step (about two frames): the frame where a fall is found may be the
        // first one on it, and the lowest frame may lie up to four frames
        // later, so a few frames on each side of a wrap are left out.
        for (std::size_t i = wraps[k - 1] + 5; i < wraps[k]; ++i)
            ASSERT_GE(signal[i], signal[i - 1]) << "at frame " << i << " in period " << k;
    }
}

TEST_F(SoundEndToEnd, StatusLinePositionAdvancesAndWrapsWithinTheLoop) {
    const std::size_t sampleBytes = 5000;
    const std::string sample = writeSample("loop.raw", sine8(sampleBytes, 50));
    std::vector<StatusLine> lines;
    playAndCapture({}, sample, 12, &lines);
    ASSERT_GE(lines.size(), 12u);

    const double perLine = playedSampleRate(22000) * 0.1;
    std::size_t wraps = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const StatusLine& s = lines[k];
        ASSERT_TRUE(s.wellFormed) << "line " << k;
        EXPECT_EQ(s.lst, 0u);
        EXPECT_EQ(s.end, sampleBytes - 1);
        EXPECT_EQ(s.frq, 511u * 43u);
        EXPECT_GE(s.pos, s.lst);
        EXPECT_LE(s.pos, s.end);
        const uint32_t before = k == 0 ? 0 : lines[k - 1].pos;
        double advance = static_cast<double>(s.pos) - before;
        if (advance < 0) {
            ++wraps;
            advance += s.end - s.lst + 1;
        }
        EXPECT_NEAR(advance, perLine, perLine * 0.01) << "line " << k << ": pos 0x" << std::hex << s.pos;
    }
    EXPECT_GE(wraps, 3u);
}

TEST_F(SoundEndToEnd, WavOnAFullDeviceFailsTheRunWithOneLine) {
    const std::string sample = writeSample("tone.raw", sine8(2200, 50));
    ChildProcess program(runIn({sample}, cardSetting("/dev/full")));
    program.trySend("k");
    const Ending end = program.finish();
    EXPECT_FALSE(end.exited && end.status == 0) << "the run succeeded";
    EXPECT_TRUE(end.exited) << "ended by a signal";
    EXPECT_NE(end.err.find("/dev/full"), std::string::npos) << end.err;
    EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
}

TEST_F(SoundEndToEnd, WavRunningOutOfRoomFailsTheRunWithOneLine) {
    // Two seconds of sound do not fit in 256 KB.
    const std::string sample = writeSample("tone.raw", sine8(22000, 50));
    const std::string wav = dir_.file("capped.wav");
    const Ending end = play({}, {sample}, 20, wav, "k", 256 * 1024);
    EXPECT_TRUE(end.exited) << "ended by a signal";
    EXPECT_NE(end.status, 0);
    EXPECT_NE(end.err.find(wav), std::string::npos) << end.err;
    EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
    // What went in before the disk filled is still a readable file.
    EXPECT_GT(readSound(wav).frames(), 0u);
}

// Runs that end in a failure after the card has sounded: whatever way the
// program leaves, the capture is a complete file holding what was played.
struct WayOut {
    const char* name;
    std::vector<std::string> options;
    const char* nextName;  // a name after the played file; nullptr: none
    bool nextExists;       // the next name is an empty file (else it is missing)
    std::string keys;      // pressed after the played file's status lines
    int status;
    const char* message;  // printed last, before the program ends (%s: the next name)
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class SoundWayOut : public SoundEndToEnd, public testing::WithParamInterface<WayOut> {};

TEST_P(SoundWayOut, CaptureIsCompleteAfterAFailingEnd) {
    const WayOut& c = GetParam();
    const double period = 50;
    const std::string sample = writeSample("tone.raw", sine8(22000, period));
    std::vector<std::string> names{sample};
    std::string message = c.message;
    if (c.nextName != nullptr) {
        const std::string next = c.nextName;
        if (c.nextExists) writeSample(next, {});
        names.push_back(next);
        message.replace(message.find("%s"), 2, next);
    }
    const std::string wav = dir_.file("capture.wav");
    const std::size_t lines = 5;
    const Ending end = play(c.options, names, lines, wav, c.keys);
    EXPECT_TRUE(end.exited && end.status == c.status) << "status " << end.status << "; errors:\n" << end.err;
    // A file that cannot be opened is named on stderr with the reason; nothing else goes there.
    EXPECT_EQ(end.err, c.status == 3 ? test_support::openHint(names.back()) : "");
    // The failure comes after the played file: the card has sounded.
    const std::size_t played = end.out.find("Done playing sample file " + sample + ".\n");
    ASSERT_NE(played, std::string::npos) << end.out;
    EXPECT_NE(end.out.find(message, played), std::string::npos) << end.out;

    EXPECT_TRUE(readWavLayout(wav).whole()) << "the WAV file was not finished";
    const Sound sound = readSound(wav);
    ASSERT_EQ(sound.rate, 44100);
    ASSERT_EQ(sound.channels, 2);
    const auto signal = mono(sound.samples);
    const Span span = soundingSpan(signal, 200);
    EXPECT_GE(span.size(), 0.98 * lines * kFramesPerStatusLine) << "the capture lost sound that was played";
    const double expected = playedSampleRate(22000) / period;
    EXPECT_NEAR(cyclesPerFrame(signal, span) * kFrameRate / expected, 1.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SoundWayOut,
    testing::Values(WayOut{"NextFileMissing", {}, "missing.raw", false, "k", 3, "Error opening sample file %s.\n"},
                    WayOut{
                        "NextFileEmpty", {}, "empty.raw", true, "k", 5, "\rError reading from sample file %s.      \n"},
                    WayOut{"DumpStoppedByAKey", {"-d"}, nullptr, false, "kk", 2, "Dump stopped at "}),
    [](const testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// A run ended by a signal while it plays: the capture is a file that reads,
// holding the sound up to about the moment of the signal (the WAV file's
// header is kept up to date as it grows; the last few tens of milliseconds
// may be missing).
struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& e, std::ostream* os) { *os << e.name; }

class SoundSignalled : public SoundEndToEnd, public testing::WithParamInterface<SignalCase> {};

TEST_P(SoundSignalled, CaptureHoldsTheSoundPlayedBeforeTheSignal) {
    const double period = 50;
    const std::string sample = writeSample("tone.raw", sine8(22000, period));
    const std::string wav = dir_.file("capture.wav");
    const std::size_t lines = 10;
    ChildProcess program(runIn({sample}, cardSetting(wav)));
    ASSERT_TRUE(program.waitUntil([&](const std::string& out) { return countStatusLines(out) >= lines; }));
    const Ending end = program.endBySignal(GetParam().signal);
    EXPECT_FALSE(end.exited) << "the run ended with status " << end.status << " instead of by the signal";

    // The header may lag behind the last block written, never run ahead of it.
    const WavLayout layout = readWavLayout(wav);
    EXPECT_GT(layout.dataSize, 0u) << "the header was never brought up to date";
    EXPECT_LE(layout.dataSize, layout.dataOnDisk());
    const Sound sound = readSound(wav);
    ASSERT_EQ(sound.rate, 44100);
    ASSERT_EQ(sound.channels, 2);
    const auto signal = mono(sound.samples);
    const Span span = soundingSpan(signal, 200);
    EXPECT_GE(static_cast<double>(span.size()), 0.9 * lines * kFramesPerStatusLine);
    const double expected = playedSampleRate(22000) / period;
    EXPECT_NEAR(cyclesPerFrame(signal, span) * kFrameRate / expected, 1.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Signals, SoundSignalled,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"Kill", SIGKILL}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Interleaved stereo frames without those that are silent on both channels.
std::vector<int16_t> withoutSilentFrames(const std::vector<int16_t>& frames) {
    std::vector<int16_t> result;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        if (frames[i] != 0 || frames[i + 1] != 0) {
            result.push_back(frames[i]);
            result.push_back(frames[i + 1]);
        }
    }
    return result;
}

// The live output, on SDL's disk driver, which writes what a speaker would
// play to a file at the pace of a real device, beside a WAV capture of the
// same run. The card runs on the real clock, so the run takes as long as it
// plays: well under a second.
TEST_F(SoundEndToEnd, LiveOutputPlaysTheToneAndStopsWithTheVoice) {
    const double period = 50;
    const std::string tone = writeSample("tone.raw", sine8(22000, period));
    // After the tone, a file of silence keeps the program (and the device)
    // running, so that the stop and what follows it reach the disk file.
    const std::string silence = writeSample("silence.raw", std::vector<uint8_t>(22000, 0));
    const std::string played = dir_.file("played.raw");
    const std::string wav = dir_.file("capture.wav");

    ChildOptions run = runIn({tone, silence}, "emulated:clock=real,audio=live,wav=" + wav);
    run.env.emplace_back("SDL_AUDIODRIVER", "disk");
    run.env.emplace_back("SDL_DISKAUDIOFILE", played);
    run.patience = std::chrono::seconds(30);
    const std::size_t toneLines = 3;
    const Ending end = playBoth(run, toneLines, 3);
    // SDL warns on its error stream that the disk driver is in use; nothing
    // else may be there.
    std::string errors;
    std::istringstream errLines(end.err);
    for (std::string line; std::getline(errLines, line);)
        if (!line.starts_with("CRITICAL: ")) errors += line + "\n";
    EXPECT_EQ(errors, "");

    const auto samples = readRawSamples(played);
    std::vector<double> signal(samples.size() / 2);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = (samples[2 * i] + static_cast<double>(samples[2 * i + 1])) / 2;
    const Span span = soundingSpan(signal, 200);
    ASSERT_GT(span.size(), 0u) << "the live output stayed silent";
    EXPECT_GE(span.size(), 0.98 * toneLines * kFramesPerStatusLine) << "less tone than the card played";
    const double expected = playedSampleRate(22000) / period;
    EXPECT_NEAR(steadyCyclesPerFrame(signal, span) * kFrameRate / expected, 1.0, 0.005);

    // The card made the tone from the start of the voice to the key: as many
    // status lines as the tone showed (100 ms of real time each) and, on a
    // busy machine, at most one more line's worth before the stop.
    const double toneShown = static_cast<double>(firstFileLines(end.out, silence) * kFramesPerStatusLine);
    const Sound captured = readSound(wav);
    const auto capturedSignal = mono(captured.samples);
    const Span capturedSpan = soundingSpan(capturedSignal, 200);
    EXPECT_GE(static_cast<double>(capturedSpan.size()), 0.98 * toneShown);
    EXPECT_LE(static_cast<double>(capturedSpan.size()), toneShown + kFramesPerStatusLine) << "the voice played on";

    // The stop: the tone ends at full strength, with no fade, and silence
    // follows until the program ends.
    const std::size_t cycle = static_cast<std::size_t>(kFrameRate / expected) + 1;
    ASSERT_GT(span.size(), 2 * cycle);
    EXPECT_GE(peak(signal, {span.end - cycle, span.end}), 0.8 * peak(signal, span)) << "the tone faded out";
    EXPECT_GE(signal.size() - span.end, kFramesPerStatusLine) << "the silence after the stop did not reach the device";

    // The device played what the card made, frame for frame, up to the end
    // of the tone: the only difference allowed is silence (the latency
    // buffer, and a moment of starving on a busy machine), and the last
    // frames that were still queued when the program ended.
    const std::vector<int16_t> capturedTone(
        captured.samples.begin(), captured.samples.begin() + static_cast<std::ptrdiff_t>(2 * capturedSpan.end));
    const auto cardMade = withoutSilentFrames(capturedTone);
    const auto devicePlayed = withoutSilentFrames(samples);
    ASSERT_GE(devicePlayed.size(), cardMade.size()) << "the device lost some of the tone";
    EXPECT_TRUE(std::equal(cardMade.begin(), cardMade.end(), devicePlayed.begin())) << "the device played other sound";
}

}  // namespace
