// The voice engine at the card's pace: it catches the voices up to the card's
// time, frame by frame at 617400 / active voices, mixes them and hands the
// frames, resampled to 44100 Hz, to the sinks.
//
// The engine runs only when asked to: before every port access that may see
// or change what the voices play, and when the card's time moves on by a
// delay. While no voice plays or ramps (busy is false) the port path does not
// ask it at all.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Card.h"
#include "Chip.h"
#include "Dram.h"
#include "Resampler.h"
#include "Voice.h"

namespace card {

class Engine {
public:
    // deadVoices: bit N set, voice N's position never moves (a fault);
    // ratePpm: the oscillator's error, for the resampling to the sinks;
    // noBackward: bit N set, voice N's position never counts down (a fault).
    explicit Engine(uint32_t deadVoices = 0, int32_t ratePpm = 0, uint32_t noBackward = 0)
        : deadVoices_(deadVoices), noBackward_(noBackward), resampler_(ratePpm) {}

    // True while the card runs and some active voice plays or ramps.
    bool busy() const { return busy_; }

    // Plays every frame between the last catch-up and now, the time of the
    // card's oscillator in nanoseconds.
    [[gnu::noinline]] void catchUp(Chip& chip, Dram& dram, uint64_t now);

    // After a register write that may start, stop or re-pace the voices.
    void registersChanged(const Chip& chip);

    // The card does not own its sinks.
    void addSink(AudioSink* sink);
    void removeSink(AudioSink* sink);

private:
    // Card frames rendered in one pass of the mixer.
    static constexpr unsigned kChunkFrames = kMaxRunFrames;

    static bool anyBusy(const Chip& chip);
    void render(Chip& chip, Dram& dram, uint64_t count);
    void runDeadVoice(VoiceRegisters& voice, const uint8_t* samples, const Mix& mix, unsigned frames);
    void runForwardOnly(VoiceRegisters& voice, const uint8_t* samples, const Mix& mix, unsigned frames);

    bool busy_ = false;
    uint32_t deadVoices_;
    uint32_t noBackward_;
    uint64_t renderedUntil_ = 0;  // nanoseconds of the oscillator's time already played
    uint64_t framePhase_ = 0;     // the part of a frame not yet played, in ns * master rate
    Resampler resampler_;
    std::vector<AudioSink*> sinks_;
    std::array<int32_t, kChunkFrames> mixLeft_{};
    std::array<int32_t, kChunkFrames> mixRight_{};
    std::array<int16_t, kChunkFrames * 2> frames_{};
    std::array<int16_t, Resampler::maxOutput(kChunkFrames) * 2> output_{};
};

}  // namespace card
