// The inner loops of the voice engine: one voice's samples, interpolated and
// scaled, added into the stereo mix.
//
// A span is a run of frames in which nothing happens to the voice but its
// position moving by step: no loop boundary, no ramp step. Within a span
// every sample is interpolated linearly with the one that follows it in DRAM.
#pragma once

#include <cstdint>

namespace card {

// The stereo mix of a run of frames: one sum per channel and frame.
struct Mix {
    int32_t* left;
    int32_t* right;
    Mix at(unsigned frame) const { return {left + frame, right + frame}; }
};

struct Span {
    const uint8_t* dram;  // the card's memory, with its mirrored guard bytes
    uint32_t position;    // 20.10 fixed point, of the first frame
    int32_t step;         // per frame; negative when the voice plays backward
    unsigned frames;
    int32_t gainLeft;  // Q15
    int32_t gainRight;
    Mix mix;  // frames sums per channel
};

// The byte address of 16-bit sample index within its 256 KB bank: bits 19-18
// choose the bank, bits 16-0 the sample in it.
inline uint32_t sixteenBitByteAddress(uint32_t index) { return (index & 0xC0000) | ((index << 1) & 0x3FFFE); }

// The fastest loops this processor runs.
void mixSpan8(const Span& span);
void mixSpan16(const Span& span);

// Whether mixSpan8 and mixSpan16 run fast loops of their own: only where the
// build has them for the processor (AVX2, on x86) and it has the instructions.
bool fastLoopsRun();

// The portable loops, which the fast ones match exactly (for tests).
void mixSpan8Reference(const Span& span);
void mixSpan16Reference(const Span& span);

}  // namespace card
