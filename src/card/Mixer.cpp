/*
 * Turns volume and balance registers into Q15 gains by table lookup, and narrows the 32-bit mix to
 * 16-bit frames. The first gain lookup builds all the tables in floating point; later ones only
 * index them. The narrowing step shares no state with the tables.
 */
#include "Mixer.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <array>
#include <cmath>
#include <numbers>

namespace card {
namespace {

struct Curves {
    std::array<int32_t, 4096> volume{};  // by the 12 significant bits of the volume
    std::array<int32_t, 16> left{};
    std::array<int32_t, 16> right{};

    Curves() {
        // Starts at 1 so that entry 0 stays silent: the formula would give it half a step, which
        // lround takes up to 1.
        for (unsigned v = 1; v < volume.size(); v++) {
            const double exponent = static_cast<double>(v >> 8);
            const double mantissa = static_cast<double>(v & 0xFF);
            // For v = 0xFFF this is 2^-1 * (1 + 255/256), stored as 32704.
            const double gain = std::ldexp(1.0 + mantissa / 256.0, static_cast<int>(exponent) - 16);
            volume[v] = static_cast<int32_t>(std::lround(gain * (1 << kGainBits)));
        }
        for (unsigned b = 0; b < left.size(); b++) {
            const double theta = b / 15.0 * std::numbers::pi / 2.0;
            left[b] = static_cast<int32_t>(std::lround(std::cos(theta) * ((1 << kGainBits) - 1)));
            right[b] = static_cast<int32_t>(std::lround(std::sin(theta) * ((1 << kGainBits) - 1)));
        }
    }
};

const Curves& curves() {
    static const Curves built;
    return built;
}

}  // namespace

// The shift drops the low four bits, keeping the index within 4096 entries.
int32_t volumeGain(uint16_t volume) { return curves().volume[volume >> 4]; }
int32_t balanceLeft(uint8_t balance) { return curves().left[balance & 0x0F]; }
int32_t balanceRight(uint8_t balance) { return curves().right[balance & 0x0F]; }

void saturate(const int32_t* left, const int32_t* right, int16_t* out, std::size_t frames) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Four frames at a time: the saturating pack, then left and right interleaved.
    for (; i + 4 <= frames; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
        // Each pack repeats its four samples in both halves, so the low-half unpack yields L0 R0
        // to L3 R3.
        const __m128i frames4 = _mm_unpacklo_epi16(_mm_packs_epi32(l, l), _mm_packs_epi32(r, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), frames4);
    }
#endif
    for (; i < frames; i++) {
        out[2 * i] = static_cast<int16_t>(std::clamp<int32_t>(left[i], INT16_MIN, INT16_MAX));
        out[2 * i + 1] = static_cast<int16_t>(std::clamp<int32_t>(right[i], INT16_MIN, INT16_MAX));
    }
}

}  // namespace card
