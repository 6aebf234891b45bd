#include "LiveSink.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace audio {

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(int16_t);
// The device's own buffer: about 12 ms, well inside the latency buffer.
constexpr Uint16 kDeviceFrames = 512;

}  // namespace

LiveSink::LiveSink() {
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

std::size_t LiveSink::queuedFrames() const { return SDL_GetQueuedAudioSize(device_) / kFrameBytes; }

void LiveSink::queueSilence(std::size_t frameCount) {
    const std::vector<int16_t> silence(frameCount * kChannels, 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
}

}  // namespace audio
