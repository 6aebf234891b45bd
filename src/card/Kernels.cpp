#include "Kernels.h"

#include <cstring>

#include "Chip.h"
#include "Mixer.h"

namespace card {
namespace {

constexpr uint32_t kFractionMask = kPositionOne - 1;

inline int32_t interpolate(int32_t s0, int32_t s1, uint32_t position) {
    return s0 + (((s1 - s0) * static_cast<int32_t>(position & kFractionMask)) >> kPositionFractionBits);
}

inline void add(int32_t* mix, int32_t sample, int32_t gainLeft, int32_t gainRight) {
    mix[0] += (sample * gainLeft) >> kGainBits;
    mix[1] += (sample * gainRight) >> kGainBits;
}

inline int32_t sample16At(const uint8_t* dram, uint32_t byteAddress) {
    int16_t value;
    std::memcpy(&value, dram + byteAddress, sizeof value);  // the card's memory is little-endian
    return value;
}

}  // namespace

void mixSpan8(const Span& span) {
    uint32_t position = span.position;
    int32_t* mix = span.mix;
    for (unsigned i = 0; i < span.frames; i++, mix += 2) {
        const uint32_t index = position >> kPositionFractionBits;
        const int32_t s0 = static_cast<int8_t>(span.dram[index]) * 256;
        const int32_t s1 = static_cast<int8_t>(span.dram[index + 1]) * 256;
        add(mix, interpolate(s0, s1, position), span.gainLeft, span.gainRight);
        position += static_cast<uint32_t>(span.step);
    }
}

void mixSpan16(const Span& span) {
    uint32_t position = span.position;
    int32_t* mix = span.mix;
    for (unsigned i = 0; i < span.frames; i++, mix += 2) {
        const uint32_t index = position >> kPositionFractionBits;
        const int32_t s0 = sample16At(span.dram, sixteenBitByteAddress(index));
        const int32_t s1 = sample16At(span.dram, sixteenBitByteAddress(index + 1));
        add(mix, interpolate(s0, s1, position), span.gainLeft, span.gainRight);
        position += static_cast<uint32_t>(span.step);
    }
}

}  // namespace card
