#include "Voice.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Kernels.h"
#include "Mixer.h"

namespace card {
namespace {

// The loop of a voice in 20.10 fixed point: from start up to, not including,
// limit, one whole sample past the loop end.
struct Loop {
    uint32_t start;
    uint32_t limit;
    uint32_t endIndex;    // integer part of the loop end
    uint32_t startIndex;  // integer part of the loop start
};

Loop loopOf(const VoiceRegisters& voice) {
    const uint32_t start = voice.loopStart << (kPositionFractionBits - 4);
    const uint32_t end = voice.loopEnd << (kPositionFractionBits - 4);
    return {start, end + kPositionOne, voice.loopEnd >> 4, voice.loopStart >> 4};
}

int32_t sampleAt(const VoiceRegisters& voice, const uint8_t* dram, uint32_t index) {
    if (voice.mode & mode::SixteenBit) {
        const uint32_t at = sixteenBitByteAddress(index);
        return static_cast<int16_t>(dram[at] | (dram[at + 1] << 8));
    }
    return static_cast<int8_t>(dram[index & kAddressIntegerMask]) * 256;
}

struct Gains {
    int32_t left;
    int32_t right;
};

Gains gainsOf(const VoiceRegisters& voice) {
    const int32_t gain = volumeGain(voice.volume);
    return {(gain * balanceLeft(voice.balance)) >> kGainBits, (gain * balanceRight(voice.balance)) >> kGainBits};
}

// Unity in the left channel, nothing in the right: the voice's bare samples.
constexpr Gains kBareSamples{1 << kGainBits, 0};

// One frame at the loop end of a looping voice: the sample is interpolated
// towards the loop start instead of the DRAM byte that follows.
void mixJoinFrame(const VoiceRegisters& voice, const Loop& loop, const uint8_t* dram, const Mix& mix, uint32_t position,
                  Gains gains) {
    const int32_t s0 = sampleAt(voice, dram, position >> kPositionFractionBits);
    const int32_t s1 = sampleAt(voice, dram, loop.startIndex);
    const int32_t fraction = static_cast<int32_t>(position & (kPositionOne - 1));
    const int32_t sample = s0 + (((s1 - s0) * fraction) >> kPositionFractionBits);
    *mix.left += (sample * gains.left) >> kGainBits;
    *mix.right += (sample * gains.right) >> kGainBits;
}

void mixFrames(const VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, uint32_t position, int32_t step,
               unsigned frames, Gains gains) {
    if (frames == 0) return;
    const Span span{dram, position, step, frames, gains.left, gains.right, mix};
    if (voice.mode & mode::SixteenBit)
        mixSpan16(span);
    else
        mixSpan8(span);
}

// Frames, from 0, whose position p = position + i * step (step > 0) stays
// below bound: ceil((bound - position) / step), or all of them.
unsigned framesBelow(uint32_t position, uint32_t step, uint32_t bound, unsigned frames) {
    if (position >= bound) return 0;
    // Most runs stay inside the loop: no division for them.
    if (frames == 0 || uint64_t{frames - 1} * step < bound - position) return frames;
    const uint64_t count = (uint64_t{bound} - position + step - 1) / step;
    return static_cast<unsigned>(std::min<uint64_t>(count, frames));
}

// Frames whose position p = position - i * step stays at or above bound.
unsigned framesAtOrAbove(uint32_t position, uint32_t step, uint32_t bound, unsigned frames) {
    if (position < bound) return 0;
    if (frames == 0 || uint64_t{frames - 1} * step <= position - bound) return frames;
    const uint64_t count = (uint64_t{position} - bound) / step + 1;
    return static_cast<unsigned>(std::min<uint64_t>(count, frames));
}

// The voice has just left its loop at one end: wrap, turn or stop. Going
// forward, beyond is how far past the limit the position went (0 or more);
// going backward, how far below the start (1 or more).
void leaveLoop(VoiceRegisters& voice, const Loop& loop, bool backward, uint64_t beyond) {
    if (voice.mode & mode::IrqEnable) voice.mode |= mode::IrqPending;  // stop, wrap and turn alike
    const uint64_t length = loop.limit > loop.start ? loop.limit - loop.start : 0;
    if (!(voice.mode & mode::Loop) || length == 0) {
        voice.mode |= mode::Stopped;
        voice.position = backward ? loop.start : loop.limit - kPositionOne;
        return;
    }
    // Both ends turn on the boundary between the last position inside the
    // loop and the first outside it, so a wrap or turn keeps every step.
    const uint64_t excess = backward ? (beyond - 1) % length : beyond % length;
    if (voice.mode & mode::Bidirectional) {
        voice.mode ^= mode::Backward;
        voice.position = static_cast<uint32_t>(backward ? loop.start + excess : loop.limit - 1 - excess);
    } else {
        voice.position = static_cast<uint32_t>(backward ? loop.limit - 1 - excess : loop.start + excess);
    }
}

// Plays up to frames frames; returns how many it played. It stops early only
// when the voice leaves its loop, so the caller comes back for the rest.

unsigned playSpan(VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, unsigned frames, Gains gains) {
    const Loop loop = loopOf(voice);
    const uint32_t step = voice.frequency;
    const bool looping = (voice.mode & mode::Loop) != 0;
    const uint32_t joinFrom = loop.endIndex << kPositionFractionBits;  // frames here sound the join
    uint32_t position = voice.position;

    if (!(voice.mode & mode::Backward)) {
        if (position >= loop.limit) {  // set beyond its loop end: it leaves the loop at once
            leaveLoop(voice, loop, false, 0);
            return 0;
        }
        const unsigned inside = framesBelow(position, step, loop.limit, frames);
        const unsigned plain = looping ? framesBelow(position, step, joinFrom, inside) : inside;
        mixFrames(voice, dram, mix, position, static_cast<int32_t>(step), plain, gains);
        position += plain * step;
        for (unsigned i = plain; i < inside; i++, position += step)
            mixJoinFrame(voice, loop, dram, mix.at(i), position, gains);
        if (inside == frames && uint64_t{position} < loop.limit) {
            voice.position = position;
            return frames;
        }
        leaveLoop(voice, loop, false, uint64_t{position} - loop.limit);
        return inside;
    }

    if (position < loop.start) {  // set below its loop start: it leaves the loop at once
        leaveLoop(voice, loop, true, 1);
        return 0;
    }
    const unsigned inside = framesAtOrAbove(position, step, loop.start, frames);
    // Going backward the join frames come first, right after a wrap to the loop end.
    const unsigned join = looping ? std::min(framesAtOrAbove(position, step, joinFrom, inside), inside) : 0;
    for (unsigned i = 0; i < join; i++, position -= step) mixJoinFrame(voice, loop, dram, mix.at(i), position, gains);
    mixFrames(voice, dram, mix.at(join), position, -static_cast<int32_t>(step), inside - join, gains);
    const int64_t next = int64_t{position} - int64_t{inside - join} * step;
    if (inside == frames && next >= loop.start) {
        voice.position = static_cast<uint32_t>(next);
        return frames;
    }
    leaveLoop(voice, loop, true, static_cast<uint64_t>(int64_t{loop.start} - next));
    return inside;
}

// One step of the volume ramp.
void stepRamp(VoiceRegisters& voice) {
    const int32_t increment = voice.rampRate & 0x3F;
    const int32_t low = std::min(voice.rampStart, voice.rampEnd) << 4;
    const int32_t high = std::max(voice.rampStart, voice.rampEnd) << 4;
    const bool down = (voice.volumeControl & ramp::Down) != 0;
    int32_t volume = voice.volume >> 4;
    volume += down ? -increment : increment;
    const bool reached = down ? volume <= low : volume >= high;
    if (reached) {
        const uint8_t control = voice.volumeControl;
        if (control & ramp::IrqEnable) voice.volumeControl |= ramp::IrqPending;  // stop, restart and turn alike
        if (!(control & ramp::Loop)) {
            volume = down ? low : high;
            voice.volumeControl |= ramp::Stopped;
        } else if (control & ramp::Bidirectional) {
            volume = down ? low : high;
            voice.volumeControl ^= ramp::Down;
        } else {
            volume = down ? high : low;
        }
    }
    voice.volume = static_cast<uint16_t>(volume << 4);
    voice.rampCountdown = rampPeriod(voice.rampRate);
}

// Plays frames frames at the voice's volume, which does not change meanwhile.
void playSteady(VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, unsigned frames) {
    const Gains gains = gainsOf(voice);
    for (unsigned done = 0; done < frames && voice.playing();)
        done += playSpan(voice, dram, mix.at(done), frames - done, gains);
}

// Plays frames frames while the volume ramp runs: the voice's bare samples
// first, then each frame scaled by the volume the ramp has reached by then.
// The arithmetic is that of a steady voice at each volume in turn.
void playRamping(VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, unsigned frames) {
    std::array<int32_t, kMaxRunFrames> bare{};
    std::array<int32_t, kMaxRunFrames> unused{};
    const bool sounding = voice.playing();
    if (sounding) {
        const Mix scratch{bare.data(), unused.data()};
        for (unsigned done = 0; done < frames && voice.playing();)
            done += playSpan(voice, dram, scratch.at(done), frames - done, kBareSamples);
    }
    Gains gains = gainsOf(voice);
    for (unsigned i = 0; i < frames; i++) {
        if (sounding) {
            mix.left[i] += (bare[i] * gains.left) >> kGainBits;
            mix.right[i] += (bare[i] * gains.right) >> kGainBits;
        }
        if (voice.ramping() && --voice.rampCountdown == 0) {
            stepRamp(voice);
            gains = gainsOf(voice);
        }
    }
}

}  // namespace

void runVoice(VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, unsigned frames) {
    for (unsigned done = 0; done < frames && isBusy(voice);) {
        const unsigned run = std::min(frames - done, kMaxRunFrames);
        if (voice.ramping())
            playRamping(voice, dram, mix.at(done), run);
        else
            playSteady(voice, dram, mix.at(done), run);
        done += run;
    }
}

}  // namespace card
