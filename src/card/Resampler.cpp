#include "Resampler.h"

#include <algorithm>
#include <cstring>

namespace card {

namespace {
constexpr unsigned kOutputVoices = 14;  // the voice count at which the card runs at 44100 Hz
constexpr int64_t kPpm = 1'000'000;
}  // namespace

void Resampler::setActiveVoices(unsigned voices) {
    if (voices == voices_) return;
    phase_ = phase_ * voices / voices_;
    offRatePhase_ = offRatePhase_ * voices / voices_;
    voices_ = voices;
}

// A card frame spans voices * 10^6 phase units and an output frame
// 14 * (10^6 + ppm) of them: a fast oscillator makes shorter card frames.
// With no rate error that is the ratio of process().
std::size_t Resampler::processOffRate(const int16_t* in, std::size_t frames, int16_t* out) {
    const int64_t span = int64_t{voices_} * kPpm;
    const auto step = static_cast<uint64_t>(int64_t{kOutputVoices} * (kPpm + ratePpm_));
    std::size_t written = 0;
    for (std::size_t i = 0; i < frames; i++) {
        const int16_t* current = in + 2 * i;
        while (offRatePhase_ < static_cast<uint64_t>(span)) {
            const auto t = static_cast<int64_t>(offRatePhase_);
            for (int channel = 0; channel < 2; channel++) {
                const int64_t a = previous_[channel];
                const int64_t b = current[channel];
                out[2 * written + channel] = static_cast<int16_t>(a + (b - a) * t / span);
            }
            written++;
            offRatePhase_ += step;
        }
        offRatePhase_ -= static_cast<uint64_t>(span);
        std::memcpy(previous_, current, sizeof previous_);
    }
    return written;
}

std::size_t Resampler::process(const int16_t* in, std::size_t frames, int16_t* out) {
    if (ratePpm_ != 0) [[unlikely]]
        return processOffRate(in, frames, out);
    if (voices_ == kOutputVoices && phase_ == 0) {
        // Equal rates: each output frame is the card frame before it, so the
        // stream runs one frame late, as it does at any other rate.
        if (frames == 0) return 0;
        std::memcpy(out, previous_, sizeof previous_);
        std::memcpy(out + 2, in, (frames - 1) * 2 * sizeof(int16_t));
        std::memcpy(previous_, in + 2 * (frames - 1), sizeof previous_);
        return frames;
    }
    std::size_t written = 0;
    const int32_t span = static_cast<int32_t>(voices_);
    for (std::size_t i = 0; i < frames; i++) {
        const int16_t* current = in + 2 * i;
        while (phase_ < voices_) {
            const int32_t t = static_cast<int32_t>(phase_);
            for (int channel = 0; channel < 2; channel++) {
                const int32_t a = previous_[channel];
                const int32_t b = current[channel];
                out[2 * written + channel] = static_cast<int16_t>(a + (b - a) * t / span);
            }
            written++;
            phase_ += kOutputVoices;
        }
        phase_ -= voices_;
        std::memcpy(previous_, current, sizeof previous_);
    }
    return written;
}

}  // namespace card
