// The sound of the real program: sample files played by sondrel on the
// emulated card under the virtual clock, captured to a WAV file.
#include "ProgramRun.h"
#include "SoundFile.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef SONDREL_EXECUTABLE
#error "SONDREL_EXECUTABLE must name the sondrel executable"
#endif

namespace {

using namespace audio_test;

constexpr double kFrameRate = 44100;
// The division in playedSampleRate is on integers and drops the remainder: 22000 / 43 gives 511,
// and 511 * 44100 / 1024 is about 22006.9 samples a second. The tests expect this rate, not the
// one asked for.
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
};

std::vector<StatusLine> statusLines(const std::string& out) {
    // The closing carriage return keeps out a line that was cut off while being printed. The
    // frequency is padded with blanks to five places, which stoul skips.
    static const std::regex line(
        "pos 0x([0-9a-f]{5,}) lst 0x([0-9a-f]{5,}) end 0x([0-9a-f]{5,}) frq ([ 0-9]{5})d vl 0x[0-9a-f]{4} "
        "vlc 0x[0-9a-f]{2} md 0x[0-9a-f]{2}\r");
    std::vector<StatusLine> result;
    for (std::sregex_iterator it(out.begin(), out.end(), line), last; it != last; ++it) {
        const auto& m = *it;
        result.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                          static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                          static_cast<uint32_t>(std::stoul(m[3], nullptr, 16)),
                          static_cast<unsigned>(std::stoul(m[4]))});
    }
    return result;
}

// Runs after every piece of output that readUntil receives, so it makes do with a plain search
// instead of the regular expression. A line counts once a carriage return follows it.
std::size_t countStatusLines(const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find("pos 0x"); at != std::string::npos; at = out.find("pos 0x", at + 1))
        if (out.find('\r', at) != std::string::npos) ++count;
    return count;
}

// Raw sample files, as the player reads them.
std::vector<uint8_t> sine8(std::size_t samples, double period, double amplitude = 100) {
    // The samples are signed and stored as their two's complement bytes. An amplitude above 127
    // would not fit in int8_t.
    std::vector<uint8_t> bytes(samples);
    for (std::size_t i = 0; i < samples; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return bytes;
}

std::vector<uint8_t> sine16(std::size_t samples, double period, double amplitude = 20000) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
        bytes.push_back(static_cast<uint8_t>(s & 0xff));  // low byte first
        bytes.push_back(static_cast<uint8_t>(s >> 8));
    }
    return bytes;
}

// Rises from -100 in equal steps and stops short of +100. With 100 samples the values are -100,
// -98 and so on up to 98, so a loop over them has one sharp drop of 196 and is otherwise rising.
std::vector<uint8_t> sawtooth8(std::size_t samples) {
    std::vector<uint8_t> bytes(samples);
    for (std::size_t i = 0; i < samples; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(-100 + static_cast<int>(200 * i / samples)));
    return bytes;
}

class SoundEndToEnd : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing program gives this
    // one message.
    void SetUp() override {
        ASSERT_EQ(access(SONDREL_EXECUTABLE, X_OK), 0)
            << "the sondrel executable is missing at " << SONDREL_EXECUTABLE << " (build the sondrel target)";
    }

    std::string writeSample(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = dir_.file(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a program is given its path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string cardSetting(const std::string& wav) const {
        return "emulated:clock=virtual,audio=none,wav=" + wav;
    }

    // Plays the sample with the given options until the given number of
    // status lines were printed, then presses a key.
    ProgramEnd play(const std::vector<std::string>& options, const std::string& sample, std::size_t lines,
                    const std::string& wav, std::optional<unsigned long> fileSizeLimit = std::nullopt) const {
        ProgramOptions run;
        run.args = options;
        run.args.push_back(sample);
        run.env = {{"SONDREL_CARD", cardSetting(wav)}};
        run.fileSizeLimit = fileSizeLimit;
        ProgramRun program(SONDREL_EXECUTABLE, run);
        const bool seen = program.readUntil([&](const std::string& out) { return countStatusLines(out) >= lines; });
        // The key is sent even when too few lines came, so that a player still waiting for one can
        // end. The check on seen waits until after finish, when the complete output and errors are
        // there for its message.
        program.send("k");
        ProgramEnd end = program.finish();
        EXPECT_TRUE(seen) << "fewer than " << lines << " status lines; output:\n" << end.out << "\nerrors:\n" << end.err;
        return end;
    }

    // Plays until the lines were seen and expects a clean run.
    Sound playAndCapture(const std::vector<std::string>& options, const std::string& sample, std::size_t lines,
                         std::vector<StatusLine>* status = nullptr) const {
        const std::string wav = dir_.file("capture.wav");
        const ProgramEnd end = play(options, sample, lines, wav);
        // These are EXPECT checks because the ASSERT macros work only in functions that return
        // void. The capture is read last, after play has waited for the program to exit, because
        // the platform is ended only after main returns.
        EXPECT_TRUE(end.exited && end.status == 0) << "status " << end.status << "; errors:\n" << end.err;
        EXPECT_EQ(end.err, "");
        EXPECT_NE(end.out.find("Done playing sample file " + sample + "."), std::string::npos) << end.out;
        if (status) *status = statusLines(end.out);
        return readSound(wav);
    }

    ScratchDir dir_;
};

// The fields have to agree by hand: options goes to the program, while hz and bits tell the test
// what to expect and which kind of file to write. A case with "-b16" therefore needs bits set to
// 16.
struct PitchCase {
    const char* name;
    std::vector<std::string> options;
    unsigned hz;       // the frequency the options ask for
    int bits;          // of the sample file
    double period;     // of the generated sine, in samples
};

class SoundPitch : public SoundEndToEnd, public testing::WithParamInterface<PitchCase> {};

TEST_P(SoundPitch, ToneSoundsAtTheCardsRate) {
    const PitchCase& c = GetParam();
    // Rounds to a whole number of periods, so that the sine joins up where the sample loops and
    // the pitch is not disturbed there. A period of 50 gives 440 periods, or 22000 samples; a
    // period of 30 would give 733 periods, or 21990 samples.
    const std::size_t samples = static_cast<std::size_t>(c.period * std::round(22000 / c.period));
    const std::string sample = writeSample("tone.raw", c.bits == 8 ? sine8(samples, c.period) : sine16(samples, c.period));
    const std::size_t lines = 10;

    const Sound sound = playAndCapture(c.options, sample, lines);
    ASSERT_EQ(sound.rate, 44100);
    ASSERT_EQ(sound.channels, 2);
    const auto signal = mono(sound);
    const Span span = soundingSpan(signal, 200);
    // Ten lines stand for 44100 frames, of which at least 43218 must sound.
    EXPECT_GE(span.size(), 0.98 * lines * kFramesPerStatusLine) << "less sound than the card played";

    // For 22000 Hz and a period of 50 this is about 440.1 Hz. In the coarse case 4342 / 43 is cut
    // to 100, which gives about 430.7 Hz where an exact rate would give 434.2. That gap of 0.8
    // percent is wider than the tolerance below, so the case proves that the remainder is dropped.
    const double expected = playedSampleRate(c.hz) / c.period;
    const double measured = cyclesPerFrame(signal, span) * kFrameRate;
    EXPECT_NEAR(measured / expected, 1.0, 0.005) << "measured " << measured << " Hz, expected " << expected << " Hz";
}

// GoogleTest builds the test names from the name field, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundPitch,
    testing::Values(PitchCase{"Default8Bit", {}, 22000, 8, 50},           // about 440 Hz
                    PitchCase{"Fast8Bit", {"-f44100"}, 44100, 8, 50},     // twice the steps per frame
                    PitchCase{"Coarse8Bit", {"-f4342"}, 4342, 8, 10},     // 4342 / 43 loses almost a whole unit
                    PitchCase{"Default16Bit", {"-b16"}, 22000, 16, 22}),  // 1000 Hz
    [](const testing::TestParamInfo<PitchCase>& info) { return std::string(info.param.name); });

TEST_F(SoundEndToEnd, ShortLoopingSampleRepeatsItsPeriod) {
    const std::size_t loopBytes = 100;
    const std::string sample = writeSample("saw.raw", sawtooth8(loopBytes));
    const Sound sound = playAndCapture({}, sample, 10);
    const auto signal = mono(sound);
    const Span span = soundingSpan(signal, 200);
    // Half of the second asked for is enough here: 22050 frames hold about 110 periods of some 200
    // frames, more than the 100 wraps required below.
    ASSERT_GT(span.size(), 10 * kFramesPerStatusLine / 2);

    double low = 0, high = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        low = std::min(low, signal[i]);
        high = std::max(high, signal[i]);
    }
    // The threshold is half of the measured swing, so it follows the output level of the capture
    // instead of assuming one.
    const auto wraps = falls(signal, span, (high - low) / 2);
    ASSERT_GE(wraps.size(), 100u);

    // The loop runs from the loop start to the loop end, the last byte; a
    // card may play the end sample or jump from it.
    const double framesPerSample = kFrameRate / playedSampleRate(22000);
    // The average over all gaps is far finer than one frame. The check on wraps.size() above keeps
    // the divisor from being zero.
    const double period = static_cast<double>(wraps.back() - wraps.front()) / static_cast<double>(wraps.size() - 1);
    // One sample lasts 1024 / 511, about 2.004 frames. A loop of 99 samples takes about 198.4
    // frames and one of 100 about 200.4, and half a percent is allowed on either side.
    EXPECT_GE(period, (loopBytes - 1) * framesPerSample * 0.995);
    EXPECT_LE(period, loopBytes * framesPerSample * 1.005);
    for (std::size_t k = 1; k < wraps.size(); ++k) {
        // A wrap is found at a whole frame while the period is fractional, so single gaps may
        // differ a little from the average. The ramp check below starts a few frames after the
        // wrap, so the drop itself is not compared.
        EXPECT_NEAR(static_cast<double>(wraps[k] - wraps[k - 1]), period, 2.0) << "wrap " << k;
        // Between the wraps the sample's rising ramp plays again.
        for (std::size_t i = wraps[k - 1] + 3; i < wraps[k]; ++i)
            ASSERT_GE(signal[i], signal[i - 1]) << "at frame " << i << " in period " << k;
    }
}

TEST_F(SoundEndToEnd, StatusLinePositionAdvancesAndWrapsWithinTheLoop) {
    const std::size_t sampleBytes = 5000;
    const std::string sample = writeSample("loop.raw", sine8(sampleBytes, 50));
    std::vector<StatusLine> lines;
    playAndCapture({}, sample, 12, &lines);
    ASSERT_GE(lines.size(), 12u);

    // About 2200.7 samples pass in the 100 ms between two lines. The loop must stay longer than
    // this, because the code below can make up for only one wrap per line.
    const double perLine = playedSampleRate(22000) * 0.1;
    std::size_t wraps = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const StatusLine& s = lines[k];
        EXPECT_EQ(s.lst, 0u);
        EXPECT_EQ(s.end, sampleBytes - 1);
        // The printed frequency is the rounded one: 511 * 43 is 21973, not 22000.
        EXPECT_EQ(s.frq, 511u * 43u);
        EXPECT_GE(s.pos, s.lst);
        EXPECT_LE(s.pos, s.end);
        // The first line is measured from position 0, where the sample starts.
        const uint32_t before = k == 0 ? 0 : lines[k - 1].pos;
        double advance = static_cast<double>(s.pos) - before;
        if (advance < 0) {
            ++wraps;
            // Adds one loop length to undo the wrap: going from 4401 to 1602 gives -2799, and with
            // 5000 added 2201. The tolerance of about 22 samples covers the rounding of the
            // positions.
            advance += s.end - s.lst + 1;
        }
        EXPECT_NEAR(advance, perLine, perLine * 0.01) << "line " << k << ": pos 0x" << std::hex << s.pos;
    }
    // Twelve lines cover about 26400 samples, a little over five loops of 5000.
    EXPECT_GE(wraps, 3u);
}

TEST_F(SoundEndToEnd, WavOnAFullDeviceFailsTheRunWithOneLine) {
    const std::string sample = writeSample("tone.raw", sine8(2200, 50));
    ProgramOptions run;
    run.args = {sample};
    // Writing to /dev/full fails with "no space left on device", whatever the size.
    run.env = {{"SONDREL_CARD", cardSetting("/dev/full")}};
    ProgramRun program(SONDREL_EXECUTABLE, run);
    // The key is sent without waiting for status lines, since the run may fail before it prints
    // one. It stays in the pipe until the program reads it.
    program.send("k");
    const ProgramEnd end = program.finish();
    EXPECT_FALSE(end.exited && end.status == 0) << "the run succeeded";
    EXPECT_TRUE(end.exited) << "ended by a signal";
    EXPECT_NE(end.err.find("/dev/full"), std::string::npos) << end.err;
    EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
}

TEST_F(SoundEndToEnd, WavRunningOutOfRoomFailsTheRunWithOneLine) {
    // Two seconds of sound do not fit in 256 KB.
    const std::string sample = writeSample("tone.raw", sine8(22000, 50));
    const std::string wav = dir_.file("capped.wav");
    // Twenty lines are 88200 stereo frames, or 352800 bytes at two bytes a sample, against a limit
    // of 262144. play also expects all twenty lines, so the player has to carry on after the
    // capture stops growing.
    const ProgramEnd end = play({}, sample, 20, wav, 256 * 1024);
    // A program ended by a signal has status -1, which would pass the next check, so a normal exit
    // is checked on its own.
    EXPECT_TRUE(end.exited) << "ended by a signal";
    EXPECT_NE(end.status, 0);
    EXPECT_NE(end.err.find(wav), std::string::npos) << end.err;
    EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
    // What went in before the disk filled is still a readable file.
    EXPECT_GT(readSound(wav).frames(), 0u);
}

}  // namespace
