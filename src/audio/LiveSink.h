// A sound sink that plays the card's output on the system's sound output.
//
// The device pulls from a small queue that starts with a latency buffer of
// silence, so that the short pauses of the program (printing a status line,
// a slice of a delay) do not starve it. When the queue runs dry the device
// plays silence, and the next frames are queued behind a fresh latency
// buffer. The queue is capped: frames that would grow it beyond the cap are
// dropped, so a producer faster than real time cannot make it grow without
// bound. The cap is a second, well above the latency: a device that takes
// its frames a little slower than real time (one that waits a buffer's time
// and then spends its own time writing it, as SDL's disk driver does on a
// busy machine) lets the queue grow slowly, and must not lose sound for it.
// write() never waits for the device.
#pragma once

#include "Card.h"

#include <cstddef>
#include <cstdint>

namespace audio {

class LiveSink final : public card::AudioSink {
public:
    static constexpr std::size_t kLatencyFrames = kRate / 20;             // 50 ms
    static constexpr std::size_t kMaxQueuedFrames = 20 * kLatencyFrames;  // 1 s

    // Opens the default sound output, 44100 Hz stereo 16-bit, and starts it
    // on the latency buffer; throws std::runtime_error (one line) when the
    // system's sound output cannot be opened.
    LiveSink();
    ~LiveSink() override;  // closes the device; what is still queued is dropped
    LiveSink(const LiveSink&) = delete;
    LiveSink& operator=(const LiveSink&) = delete;

    void write(const int16_t* frames, std::size_t frameCount) override;

    std::size_t queuedFrames() const;  // frames waiting for the device

    // Waits until the device has taken every frame queued, so that the end
    // of the sound is heard; gives up after twice the time those frames
    // last, on a device that has stopped taking them.
    void drain();

private:
    void queueSilence(std::size_t frameCount);

    uint32_t device_ = 0;
};

}  // namespace audio
