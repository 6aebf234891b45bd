#include "Engine.h"

#include <algorithm>

#include "Kernels.h"
#include "Mixer.h"

namespace card {
namespace {

// Time handed to the engine in one go, so that the frame count stays small.
inline constexpr uint64_t kMaxCatchUpNanoseconds = 1'000'000'000;

}  // namespace

bool Engine::anyBusy(const Chip& chip) {
    if (!(chip.global.reset & resetbits::Run)) return false;  // held in reset, nothing moves
    const unsigned active = chip.activeVoices();
    for (unsigned v = 0; v < active; v++)
        if (isBusy(chip.voices[v])) return true;
    return false;
}

void Engine::registersChanged(const Chip& chip) {
    resampler_.setActiveVoices(chip.activeVoices());
    busy_ = anyBusy(chip);
}

void Engine::catchUp(Chip& chip, Dram& dram, uint64_t now) {
    uint64_t elapsed = now - renderedUntil_;
    renderedUntil_ += elapsed;
    const uint64_t framePeriod = uint64_t{chip.activeVoices()} * 1'000'000'000u;
    while (elapsed > 0) {
        const uint64_t slice = std::min(elapsed, kMaxCatchUpNanoseconds);
        elapsed -= slice;
        framePhase_ += slice * kMasterRate;
        const uint64_t count = framePhase_ / framePeriod;
        framePhase_ -= count * framePeriod;
        render(chip, dram, count);
    }
}

void Engine::render(Chip& chip, Dram& dram, uint64_t count) {
    if (!busy_ && sinks_.empty()) return;  // nothing moves and nobody listens
    // Held in reset, or with its output off, the card is silent.
    const uint8_t on = resetbits::Run | resetbits::Output;
    const bool audible = (chip.global.reset & on) == on;
    const unsigned active = chip.activeVoices();
    const uint8_t* samples = dram.samples();
    while (count > 0) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(count, kChunkFrames));
        count -= n;
        std::fill_n(mixLeft_.begin(), n, 0);
        std::fill_n(mixRight_.begin(), n, 0);
        const Mix mix{mixLeft_.data(), mixRight_.data()};
        if (busy_) {
            for (unsigned v = 0; v < active; v++) {
                VoiceRegisters& voice = chip.voices[v];
                if (!isBusy(voice)) continue;
                if (deadVoices_ & (1u << v)) [[unlikely]]
                    runDeadVoice(voice, samples, mix, n);
                else if (noBackward_ & (1u << v)) [[unlikely]]
                    runForwardOnly(voice, samples, mix, n);
                else
                    runVoice(voice, samples, mix, n);
            }
            busy_ = anyBusy(chip);
        }
        if (sinks_.empty()) continue;
        if (audible)
            saturate(mixLeft_.data(), mixRight_.data(), frames_.data(), n);
        else
            std::fill_n(frames_.begin(), 2 * n, 0);
        const std::size_t produced = resampler_.process(frames_.data(), n, output_.data());
        for (AudioSink* sink : sinks_) sink->write(output_.data(), produced);
    }
}

// A dead voice's position counter never counts: it plays on the spot, as at
// frequency 0, while its registers keep what the program wrote.
void Engine::runDeadVoice(VoiceRegisters& voice, const uint8_t* samples, const Mix& mix, unsigned frames) {
    const uint16_t frequency = voice.frequency;
    voice.frequency = 0;
    runVoice(voice, samples, mix, frames);
    voice.frequency = frequency;
}

// A voice whose counter ignores its direction bit plays forward, frame by
// frame; the bit keeps what was written and flips where a bidirectional
// loop turns (which, counting up, it then does at every frame).
void Engine::runForwardOnly(VoiceRegisters& voice, const uint8_t* samples, const Mix& mix, unsigned frames) {
    for (unsigned i = 0; i < frames && isBusy(voice); i++) {
        const uint8_t direction = voice.mode & mode::Backward;
        voice.mode &= static_cast<uint8_t>(~mode::Backward);
        runVoice(voice, samples, mix.at(i), 1);
        voice.mode ^= direction;
    }
}

void Engine::addSink(AudioSink* sink) {
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Engine::removeSink(AudioSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

}  // namespace card
