/*
 * Checks WavSink by writing known stereo tones through it and reading the file back: after a
 * normal close, after destruction alone, after a killed process, and where opening or writing must
 * fail. Frames are interleaved 16-bit pairs, so a vector of n frames holds 2n samples. Where a
 * process has to die or to live under a lowered file size limit, a forked child does the writing,
 * and the parent judges it by the file left behind or by a report sent through a pipe.
 */
#include "WavSink.h"

#include "ScratchDir.h"
#include "SoundFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using audio::WavSink;
using audio_test::readSound;
using audio_test::toneFrames;
using test_support::ScratchDir;

constexpr int kWavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Writes frames to the sink in pieces of the given sizes, round robin.
void writeInPieces(WavSink& sink, const std::vector<int16_t>& frames, const std::vector<std::size_t>& pieces) {
    // Counted in frames, so the sample offset is twice this. A piece of 0 makes an empty write and
    // moves on to the next size; at least one size must be above 0 for the loop to advance.
    std::size_t at = 0;
    for (std::size_t i = 0; at < frames.size() / 2; ++i) {
        // The last piece is cut to what is left: CardSlices adds up to 11002 frames a round, so
        // after four rounds, 44008 frames, the 441 due next becomes 92.
        const std::size_t n = std::min(pieces[i % pieces.size()], frames.size() / 2 - at);
        sink.write(frames.data() + 2 * at, n);
        at += n;
    }
}

struct RoundTrip {
    const char* name;
    std::size_t frames;
    std::vector<std::size_t> pieces;
};

// googletest finds this overload by argument lookup and prints the case's name in failure messages
// instead of raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class WavRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(WavRoundTrip, FramesReadBackIdentically) {
    const RoundTrip& c = GetParam();
    ScratchDir dir;
    const auto frames = toneFrames(c.frames, 37.3);
    {
        WavSink sink(dir.file("out.wav"));
        writeInPieces(sink, frames, c.pieces);
        EXPECT_TRUE(sink.close()) << sink.error();
        EXPECT_EQ(sink.error(), "");
    }
    EXPECT_TRUE(audio_test::readWavLayout(dir.file("out.wav")).whole());
    const auto sound = readSound(dir.file("out.wav"));
    EXPECT_EQ(sound.format, kWavPcm16);
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_EQ(sound.channels, 2);
    // Compares whole vectors, so a missing or extra frame fails as surely as a changed one.
    EXPECT_EQ(sound.samples, frames);
}

INSTANTIATE_TEST_SUITE_P(Pieces, WavRoundTrip,
                         testing::Values(RoundTrip{"Empty", 0, {1}}, RoundTrip{"OneFrame", 1, {1}},
                                         RoundTrip{"OneBigBlock", 44100, {44100}}, RoundTrip{"FrameByFrame", 5000, {1}},
                                         RoundTrip{"CardSlices", 44100, {441, 7, 4410, 0, 2048, 2047, 2049}},
                                         RoundTrip{"SmallThenLarge", 30000, {3, 10000}}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The inner scope ends without a close, so the destructor alone has to complete the file before it
// is read.
TEST(WavSink, DestructorFinishesTheFileWithoutClose) {
    ScratchDir dir;
    const auto frames = toneFrames(3000, 11.0);
    {
        WavSink sink(dir.file("out.wav"));
        sink.write(frames.data(), 3000);
    }
    EXPECT_EQ(readSound(dir.file("out.wav")).samples, frames);
}

TEST(WavSink, CloseIsIdempotentAndLaterFramesAreDropped) {
    ScratchDir dir;
    const auto frames = toneFrames(1000, 20.0);
    WavSink sink(dir.file("out.wav"));
    sink.write(frames.data(), 1000);
    EXPECT_TRUE(sink.close()) << sink.error();
    EXPECT_TRUE(sink.close()) << sink.error();
    // Must neither reach the file nor count as a failure: the file read below has to hold 1000
    // frames, not 2000.
    sink.write(frames.data(), 1000);
    EXPECT_TRUE(sink.close()) << sink.error();
    EXPECT_EQ(readSound(dir.file("out.wav")).samples, frames);
}

// A run killed without any clean-up still leaves a file that reads, holding
// all but the last few tens of milliseconds.
TEST(WavSink, FileOfAKilledRunIsReadable) {
    ScratchDir dir;
    const std::string path = dir.file("killed.wav");
    const auto frames = toneFrames(44100, 100.0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WavSink sink(path);
        sink.write(frames.data(), 44100);
        // SIGKILL cannot be caught, so no destructor or exit handler runs in the child. The _exit
        // below is reached only if the signal does not end the process, and the WIFSIGNALED check
        // then fails.
        kill(getpid(), SIGKILL);
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The header was kept up to date as the file grew.
    const auto layout = audio_test::readWavLayout(path);
    EXPECT_GT(layout.dataSize, 0u);
    EXPECT_LE(layout.dataSize, layout.dataOnDisk());
    const auto sound = readSound(path);
    EXPECT_EQ(sound.format, kWavPcm16);
    // 4410 frames are 100 ms, so at least 39690 of the 44100 written must have survived.
    EXPECT_GE(sound.frames(), 44100u - 4410u);
    // Has to end the test on failure, because std::equal below reads frames for the length of
    // sound.samples and would run past the end.
    ASSERT_LE(sound.samples.size(), frames.size());
    EXPECT_TRUE(std::equal(sound.samples.begin(), sound.samples.end(), frames.begin()));
}

class WavUnopenable : public testing::TestWithParam<std::string> {};

TEST_P(WavUnopenable, ThrowsOneLineNamingThePath) {
    ScratchDir dir;
    std::string path = GetParam();
    if (path.empty()) path = dir.path();  // a folder cannot be a WAV file
    try {
        WavSink sink(path);
        FAIL() << "opened " << path;
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        // Asks for more than ten characters besides the path, so the path alone does not pass as a
        // message.
        EXPECT_GT(what.size(), path.size() + 10) << "no reason given: " << what;
    }
}

// On Linux /dev/full opens normally but refuses writes for lack of space, so the constructor has
// to throw there even though the open itself works.
INSTANTIATE_TEST_SUITE_P(Paths, WavUnopenable, testing::Values("/nonexistent-folder/out.wav", "", "/dev/full"));

// What a child process saw of a sink that ran out of room.
struct FullDiskReport {
    // The three flags start at the values the test rejects, so a report left unfilled cannot pass.
    bool failedBeforeLimit = true;
    bool failedAfterLimit = false;
    bool failedAfterClose = false;
    std::string error;
    std::string errorAfterClose;
};

// Writes through a sink in a child whose file size limit stands in for a
// full disk; the child reports what the sink said through a pipe.
FullDiskReport writeOverTheLimit(const std::string& path, rlim_t limitBytes) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        close(channel[0]);
        // By default SIGXFSZ kills a process that writes past its limit. Ignored, it lets the
        // write fail with EFBIG instead, whose text is the "File too large" the test looks for.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto frames = toneFrames(44100, 50.0);
        std::string out;
        {
            WavSink sink(path);
            sink.write(frames.data(), 10);
            out += sink.error().empty() ? '0' : '1';
            // 44100 frames are 176400 bytes, well over the 65536 the test allows, while the 10
            // frames before took only 40. The second large write meets a sink that has already
            // failed and must keep its first error.
            sink.write(frames.data(), 44100);
            sink.write(frames.data(), 44100);
            out += sink.error().empty() ? '0' : '1';
            // The NUL separates the two error texts, since neither has a fixed length.
            out += sink.error() + '\0';
            out += sink.close() ? '0' : '1';
            out += sink.error();
        }
        const ssize_t ignored = write(channel[1], out.data(), out.size());
        (void)ignored;
        // Leaves without running destructors or exit handlers, so the child neither destroys its
        // copy of the test's ScratchDir nor carries on with the test run.
        _exit(0);
    }
    // The parent's own write end must go first, or the read loop would never see the end of the
    // pipe.
    close(channel[1]);
    std::string in;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) in.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.size() < 3) throw std::runtime_error("child crashed");
    FullDiskReport report;
    report.failedBeforeLimit = in[0] == '1';
    report.failedAfterLimit = in[1] == '1';
    // The search starts after the two flags. For "01", "msg", NUL, "1", "msg" the NUL is at 5, the
    // first text is the 3 characters from 2, the close flag is at 6 and the second text starts at
    // 7.
    const std::size_t end = in.find('\0', 2);
    report.error = in.substr(2, end - 2);
    report.failedAfterClose = in[end + 1] == '1';
    report.errorAfterClose = in.substr(end + 2);
    return report;
}

TEST(WavSink, FullDiskSetsFailedWithOneLine) {
    ScratchDir dir;
    const std::string path = dir.file("full.wav");
    const FullDiskReport report = writeOverTheLimit(path, 64 * 1024);
    EXPECT_FALSE(report.failedBeforeLimit);
    EXPECT_TRUE(report.failedAfterLimit);
    EXPECT_TRUE(report.failedAfterClose);
    EXPECT_NE(report.error.find(path), std::string::npos) << report.error;
    EXPECT_NE(report.error.find("File too large"), std::string::npos) << report.error;
    EXPECT_EQ(report.error.find('\n'), std::string::npos) << report.error;
    EXPECT_EQ(report.errorAfterClose, report.error) << "the first failure is the one reported";
}

}  // namespace
