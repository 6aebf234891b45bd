// The voice engine: what one voice does over a run of frames.
//
// Each frame a playing voice sounds the sample at its position, interpolated
// with the next, at its volume and balance, then moves its position by
// frequency / 1024 samples, forward or backward. One sample past its loop end
// (or before its loop start, going backward) a looping voice goes on from the
// other end of the loop, a bidirectional one turns, and any other voice stops
// with bit 0 of its mode set, its position left at the loop end (or start).
// At the loop end a looping voice interpolates towards the loop start, so the
// loop joins without a click.
//
// A running volume ramp steps the volume by its increment every 8^range
// frames towards one of its bounds (the ramp start and end registers, as
// volume bits 15-8): down when volume control bit 6 is set, else up. At the
// bound a looping ramp starts again from the other bound, a bidirectional
// one turns, and any other stops with bit 0 of the volume control set. The
// ramp runs whether the voice plays or not.
//
// With bit 5 of its mode set, a voice sets bit 7 of its mode each time it
// reaches an end of its loop (it stops, wraps or turns there); with bit 5 of
// its volume control set, a ramp sets bit 7 of the volume control each time
// it reaches its bound. The bits stay set until register 0x8F is read.
#pragma once

#include <cstdint>

#include "Chip.h"
#include "Kernels.h"

namespace card {

// True when the voice needs the engine at all: it plays, or its ramp runs.
inline bool isBusy(const VoiceRegisters& voice) { return voice.playing() || voice.ramping(); }

// The longest run the engine takes in one piece; the card mixes in chunks of
// this many frames.
inline constexpr unsigned kMaxRunFrames = 256;

// Advances the voice by frames frames and adds its sound to mix. dram is the
// card's memory with its guard bytes.
void runVoice(VoiceRegisters& voice, const uint8_t* dram, const Mix& mix, unsigned frames);

}  // namespace card
