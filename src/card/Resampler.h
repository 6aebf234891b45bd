// From the card's own frame rate to the sinks' 44100 Hz.
//
// The card makes 617400 / N frames a second for N active voices, so one card
// frame lasts N / 14 output frames: at 14 voices the rates are equal and the
// frames pass through untouched; above, each output frame is interpolated
// linearly between the two card frames around it.
//
// A card whose oscillator is off by a rate error makes its frames that much
// faster or slower; the resampler then interpolates every output frame, so
// that the sinks still get 44100 frames a second and hear the pitch shift.
#pragma once

#include <cstddef>
#include <cstdint>

namespace card {

class Resampler {
public:
    // The most output frames that inputFrames card frames can make: at 32
    // voices on an oscillator 10% slow.
    static constexpr std::size_t maxOutput(std::size_t inputFrames) { return inputFrames * 32 * 10 / (14 * 9) + 2; }

    // ratePpm: the card's oscillator error, within +-100000 parts per million.
    explicit Resampler(int32_t ratePpm = 0) : ratePpm_(ratePpm) {}

    void setActiveVoices(unsigned voices);

    // Takes interleaved stereo card frames, writes interleaved stereo output
    // frames; returns how many output frames it wrote.
    std::size_t process(const int16_t* in, std::size_t frames, int16_t* out);

private:
    std::size_t processOffRate(const int16_t* in, std::size_t frames, int16_t* out);

    int64_t ratePpm_;
    uint64_t offRatePhase_ = 0;  // as phase_, in 1/(voices_ * 10^6) of a card frame
    unsigned voices_ = 14;
    unsigned phase_ = 0;  // next output frame, after the previous card frame, in 1/voices_ of a frame
    int16_t previous_[2] = {0, 0};
};

}  // namespace card
