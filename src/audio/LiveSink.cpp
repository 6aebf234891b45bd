#include "LiveSink.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace audio {

namespace {

constexpr std::size_t kFrameBytes = LiveSink::kChannels * sizeof(int16_t);
// The device's own buffer: 10 ms, well inside the latency buffer. A whole
// number of milliseconds, so that a device that waits by a millisecond timer
// between two buffers (SDL's disk driver does) takes the frames no faster
// than 44100 a second; at 512 frames it would wait 11 ms instead of 11.6 and
// run the queue dry every second or so.
constexpr Uint16 kDeviceFrames = LiveSink::kRate / 100;

// The sound libraries below SDL print their own complaints on standard error
// while they look for a device (a machine without sound says so in a dozen
// lines). This program reports a missing output itself, in one line, so they
// are kept quiet while the output opens.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

}  // namespace

LiveSink::LiveSink() {
    const QuietStandardError quiet;
    // The sound library would catch SIGINT and SIGTERM for an event loop that
    // this program does not have, and they would no longer end it. (A user's
    // own SDL_NO_SIGNAL_HANDLERS in the environment still wins.)
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("cannot start the sound output: ") + SDL_GetError());

    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kDeviceFrames;
    // No allowed changes: SDL converts to whatever the device really takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("cannot open the sound output: " + why);
    }
    queueSilence(kLatencyFrames);
    SDL_PauseAudioDevice(device_, 0);
}

LiveSink::~LiveSink() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void LiveSink::write(const int16_t* frames, std::size_t frameCount) {
    std::size_t queued = queuedFrames();
    if (queued == 0) {
        // The device ran dry (or never got going): it plays silence by itself
        // meanwhile; put the latency back before the sound resumes.
        queueSilence(kLatencyFrames);
        queued = kLatencyFrames;
    }
    const std::size_t room = kMaxQueuedFrames > queued ? kMaxQueuedFrames - queued : 0;
    const std::size_t taken = std::min(frameCount, room);
    if (taken > 0) SDL_QueueAudio(device_, frames, static_cast<Uint32>(taken * kFrameBytes));
}

void LiveSink::drain() {
    const auto queued = std::chrono::microseconds(queuedFrames() * 1'000'000 / kRate);
    const auto deadline = std::chrono::steady_clock::now() + 2 * queued;
    // The device takes a buffer at a time; look again about as often.
    while (queuedFrames() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(kDeviceFrames * 1'000'000 / kRate / 2));
}

std::size_t LiveSink::queuedFrames() const { return SDL_GetQueuedAudioSize(device_) / kFrameBytes; }

void LiveSink::queueSilence(std::size_t frameCount) {
    const std::vector<int16_t> silence(frameCount * kChannels, 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
}

}  // namespace audio
