#include "LiveSink.h"

#include "ScratchDir.h"
#include "SoundFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using audio::LiveSink;
using audio_test::readRawSamples;
using audio_test::toneFrames;
using test_support::ScratchDir;

// The live sink on SDL's disk driver, which writes what a speaker would play
// to a file, paced like a real device.
class LiveSinkOnDisk : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Waits until the device has taken everything queued and the file holds
    // at least the given number of frames; gives up after a generous while
    // (slow sanitizer builds), which the checks on the file then show.
    void waitUntilPlayed(const LiveSink& sink, std::size_t frames) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(played_, ec);
            if (sink.queuedFrames() == 0 && !ec && bytes >= frames * 4) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<int16_t> played() const { return readRawSamples(played_); }

    ScratchDir dir_;
    std::string played_ = dir_.file("played.raw");
};

// Index of the first frame at or after from that is not silent, or the frame count.
std::size_t firstSounding(const std::vector<int16_t>& samples, std::size_t from) {
    for (std::size_t i = from; i < samples.size() / 2; ++i)
        if (samples[2 * i] != 0 || samples[2 * i + 1] != 0) return i;
    return samples.size() / 2;
}

bool holdsAt(const std::vector<int16_t>& samples, std::size_t frame, const std::vector<int16_t>& part) {
    return samples.size() >= 2 * frame + part.size() &&
           std::equal(part.begin(), part.end(), samples.begin() + 2 * frame);
}

bool silent(const std::vector<int16_t>& samples, std::size_t fromFrame, std::size_t toFrame) {
    return std::all_of(samples.begin() + 2 * fromFrame, samples.begin() + 2 * toFrame,
                       [](int16_t s) { return s == 0; });
}

TEST_F(LiveSinkOnDisk, ToneComesOutBehindTheLatencyBuffer) {
    const auto tone = toneFrames(4410, 44.1);
    {
        LiveSink sink;
        sink.write(tone.data(), 4410);
        waitUntilPlayed(sink, LiveSink::kLatencyFrames + 4410 + 2048);
    }
    const auto samples = played();
    const std::size_t start = firstSounding(samples, 0);
    EXPECT_GE(start, LiveSink::kLatencyFrames);
    EXPECT_TRUE(holdsAt(samples, start, tone)) << "tone starts at frame " << start;
    EXPECT_TRUE(silent(samples, start + 4410, samples.size() / 2)) << "silence follows when the queue runs dry";
}

TEST_F(LiveSinkOnDisk, SoundAfterTheQueueRanDryGetsTheLatencyBufferAgain) {
    const auto first = toneFrames(2000, 30.0);
    const auto second = toneFrames(3000, 70.0, 5000);
    {
        LiveSink sink;
        sink.write(first.data(), 2000);
        waitUntilPlayed(sink, LiveSink::kLatencyFrames + 2000 + 1024);
        const std::size_t before = played().size() / 2;
        sink.write(second.data(), 3000);
        waitUntilPlayed(sink, before + LiveSink::kLatencyFrames + 3000 + 2048);
    }
    const auto samples = played();
    const std::size_t firstStart = firstSounding(samples, 0);
    ASSERT_TRUE(holdsAt(samples, firstStart, first));
    const std::size_t secondStart = firstSounding(samples, firstStart + 2000);
    EXPECT_GE(secondStart, firstStart + 2000 + LiveSink::kLatencyFrames);
    EXPECT_TRUE(holdsAt(samples, secondStart, second)) << "second tone starts at frame " << secondStart;
}

TEST_F(LiveSinkOnDisk, QueueIsCappedWhenFedFasterThanRealTime) {
    const auto tone = toneFrames(44100, 100.0);
    LiveSink sink;
    for (int second = 0; second < 5; ++second) {
        sink.write(tone.data(), 44100);
        EXPECT_LE(sink.queuedFrames(), LiveSink::kMaxQueuedFrames);
    }
    // What is kept is the oldest sound, in order: the newest is dropped.
    EXPECT_GE(sink.queuedFrames(), LiveSink::kMaxQueuedFrames - LiveSink::kLatencyFrames);
}

TEST(LiveSink, ThrowsOneLineWhenNoSoundOutputOpens) {
    setenv("SDL_AUDIODRIVER", "no-such-sound-driver", 1);
    try {
        LiveSink sink;
        ADD_FAILURE() << "opened a sound output";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("sound output"), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
