// The card's output stage: the volume and balance curves, and the stereo mix
// of all voices into 16-bit frames.
//
// Volume is logarithmic: bits 15-12 of the volume register are an exponent,
// bits 11-4 a mantissa, gain = 2^(exponent - 16) * (1 + mantissa / 256), so
// one exponent step is 6.02 dB, 0xFFF0 is just under full scale and 0 is
// silent. Balance follows a constant-power pan law over 16 positions:
// left = cos(theta), right = sin(theta), theta = balance / 15 * 90 degrees, so
// 0 is left only, 15 right only, and 7 sits just left of the middle
// (-2.6 dB left, -3.5 dB right).
#pragma once

#include <cstddef>
#include <cstdint>

namespace card {

// Gains are Q15 fixed point: 32768 is unity.
inline constexpr unsigned kGainBits = 15;

int32_t volumeGain(uint16_t volume);
int32_t balanceLeft(uint8_t balance);
int32_t balanceRight(uint8_t balance);

// Converts the mixed channels to interleaved 16-bit frames, saturating at the
// ends of the range.
void saturate(const int32_t* left, const int32_t* right, int16_t* out, std::size_t frames);

}  // namespace card
