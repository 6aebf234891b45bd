#include "Kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstring>

#include "Chip.h"
#include "Mixer.h"

namespace card {
namespace {

constexpr uint32_t kFractionMask = kPositionOne - 1;

// ---- Portable loops ----

inline int32_t interpolate(int32_t s0, int32_t s1, uint32_t position) {
    return s0 + (((s1 - s0) * static_cast<int32_t>(position & kFractionMask)) >> kPositionFractionBits);
}

inline int32_t sample16At(const uint8_t* dram, uint32_t byteAddress) {
    int16_t value;
    std::memcpy(&value, dram + byteAddress, sizeof value);  // the card's memory is little-endian
    return value;
}

template <typename Fetch>
inline void mixPortable(const Span& span, Fetch fetch) {
    const uint32_t step = static_cast<uint32_t>(span.step);
    const int32_t gainLeft = span.gainLeft;
    const int32_t gainRight = span.gainRight;
    const unsigned frames = span.frames;
    int32_t* const left = span.mix.left;
    int32_t* const right = span.mix.right;
    uint32_t position = span.position;
    for (unsigned i = 0; i < frames; i++) {
        int32_t s0, s1;
        fetch(position >> kPositionFractionBits, s0, s1);
        const int32_t sample = interpolate(s0, s1, position);
        left[i] += (sample * gainLeft) >> kGainBits;
        right[i] += (sample * gainRight) >> kGainBits;
        position += step;
    }
}

void mixSpan8Portable(const Span& span) {
    const uint8_t* const dram = span.dram;
    mixPortable(span, [dram](uint32_t index, int32_t& s0, int32_t& s1) {
        s0 = static_cast<int8_t>(dram[index]) * 256;
        s1 = static_cast<int8_t>(dram[index + 1]) * 256;
    });
}

void mixSpan16Portable(const Span& span) {
    const uint8_t* const dram = span.dram;
    mixPortable(span, [dram](uint32_t index, int32_t& s0, int32_t& s1) {
        s0 = sample16At(dram, sixteenBitByteAddress(index));
        s1 = sample16At(dram, sixteenBitByteAddress(index + 1));
    });
}

// ---- The same loops, eight frames at a time, where the processor has AVX2 ----
// They give exactly the results of the portable loops.

#if defined(__x86_64__) || defined(__i386__)
#define SONDREL_CARD_AVX2 1

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i framePositions(uint32_t position, int32_t step) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(position)),
                            _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
}

AVX2 inline __m256i interpolate8(__m256i s0, __m256i s1, __m256i position) {
    const __m256i fraction = _mm256_and_si256(position, _mm256_set1_epi32(kFractionMask));
    const __m256i slope = _mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction);
    return _mm256_add_epi32(s0, _mm256_srai_epi32(slope, kPositionFractionBits));
}

AVX2 inline void addFrames(int32_t* left, int32_t* right, __m256i sample, __m256i gainLeft, __m256i gainRight) {
    __m256i* l = reinterpret_cast<__m256i*>(left);
    __m256i* r = reinterpret_cast<__m256i*>(right);
    const __m256i toLeft = _mm256_srai_epi32(_mm256_mullo_epi32(sample, gainLeft), kGainBits);
    const __m256i toRight = _mm256_srai_epi32(_mm256_mullo_epi32(sample, gainRight), kGainBits);
    _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), toLeft));
    _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), toRight));
}

// Eight frames whose samples lie within 16 bytes of DRAM from base: one load
// and two byte shuffles fetch every sample and its successor. The shuffle
// control holds, per 16-bit lane, the bytes to take (0x80 takes a zero).
AVX2 inline __m256i shuffleSamples(__m128i window, __m128i control) {
    return _mm256_cvtepi16_epi32(_mm_shuffle_epi8(window, control));
}

// The lanes' sample offsets from base, as eight 16-bit values.
AVX2 inline __m128i offsets16(__m256i index, __m256i base) {
    const __m256i offset = _mm256_sub_epi32(index, base);
    const __m256i packed = _mm256_packus_epi32(offset, offset);  // 0 1 2 3 0 1 2 3 | 4 5 6 7 4 5 6 7
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// The lowest sample index of a block: its first frame's going forward, its
// last frame's going backward.
AVX2 inline __m256i lowestIndex(__m256i index, bool backward) {
    return backward ? _mm256_permutevar8x32_epi32(index, _mm256_set1_epi32(7))
                    : _mm256_permutevar8x32_epi32(index, _mm256_setzero_si256());
}

// Whether every block of eight frames spans fewer than window samples,
// successors included.
inline bool blocksFit(int32_t step, uint32_t window) {
    const uint64_t reach = uint64_t{static_cast<uint32_t>(step < 0 ? -step : step)} * 7;
    return (reach >> kPositionFractionBits) + 2 + 1 < window;
}

template <typename Block>
AVX2 inline void mixBlocks(const Span& span, Block block, void (*portable)(const Span&)) {
    const unsigned blocks = span.frames / 8;
    const __m256i gainLeft = _mm256_set1_epi32(span.gainLeft);
    const __m256i gainRight = _mm256_set1_epi32(span.gainRight);
    const __m256i advance = _mm256_set1_epi32(span.step * 8);
    int32_t* left = span.mix.left;
    int32_t* right = span.mix.right;
    __m256i position = framePositions(span.position, span.step);
    for (unsigned b = 0; b < blocks; b++, left += 8, right += 8) {
        __m256i s0, s1;
        block(position, s0, s1);
        addFrames(left, right, interpolate8(s0, s1, position), gainLeft, gainRight);
        position = _mm256_add_epi32(position, advance);
    }
    Span rest = span;
    rest.frames = span.frames - 8 * blocks;
    rest.position = span.position + static_cast<uint32_t>(span.step) * 8 * blocks;
    rest.mix = span.mix.at(8 * blocks);
    portable(rest);
}

// Each block's fetch of its samples (s0) and their successors (s1), in the
// 16-bit scale.
struct Window8 {
    const uint8_t* dram;
    bool backward;
    AVX2 void operator()(__m256i position, __m256i& s0, __m256i& s1) const {
        const __m256i index = _mm256_srli_epi32(position, kPositionFractionBits);
        const __m256i base = lowestIndex(index, backward);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + _mm256_cvtsi256_si32(base)));
        // Each sample byte into the high half of its lane: the sample times 256.
        const __m128i control = _mm_or_si128(_mm_slli_epi16(offsets16(index, base), 8), _mm_set1_epi16(0x0080));
        s0 = shuffleSamples(window, control);
        s1 = shuffleSamples(window, _mm_add_epi16(control, _mm_set1_epi16(0x0100)));
    }
};

struct Gather8 {
    const uint8_t* dram;
    AVX2 void operator()(__m256i position, __m256i& s0, __m256i& s1) const {
        const __m256i index = _mm256_srli_epi32(position, kPositionFractionBits);
        // Four bytes from each sample on: the sample and the one after it.
        const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(dram), index, 1);
        s0 = _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(bytes, 24), 24), 8);
        s1 = _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(bytes, 16), 24), 8);
    }
};

AVX2 void mixSpan8Avx2(const Span& span) {
    if (blocksFit(span.step, 16))
        mixBlocks(span, Window8{span.dram, span.step < 0}, mixSpan8Portable);
    else
        mixBlocks(span, Gather8{span.dram}, mixSpan8Portable);
}

// 16-bit samples, one gather per block: the sample and, in the high half, the
// one after it, except where the sample index crosses a 128 K boundary: there
// the successor is the first sample of the bank that the next index selects.
AVX2 inline void gather16(const uint8_t* dram, __m256i position, __m256i& s0, __m256i& s1) {
    const __m256i bank = _mm256_set1_epi32(0xC0000);
    const __m256i lastInBank = _mm256_set1_epi32(0x1FFFF);
    const __m256i index = _mm256_srli_epi32(position, kPositionFractionBits);
    const __m256i at = _mm256_or_si256(_mm256_and_si256(index, bank),
                                       _mm256_and_si256(_mm256_slli_epi32(index, 1), _mm256_set1_epi32(0x3FFFE)));
    const int* words32 = reinterpret_cast<const int*>(dram);
    const __m256i words = _mm256_i32gather_epi32(words32, at, 1);
    s0 = _mm256_srai_epi32(_mm256_slli_epi32(words, 16), 16);
    s1 = _mm256_srai_epi32(words, 16);
    const __m256i wraps = _mm256_cmpeq_epi32(_mm256_and_si256(index, lastInBank), lastInBank);
    if (!_mm256_testz_si256(wraps, wraps)) {
        const __m256i successor = _mm256_add_epi32(index, _mm256_set1_epi32(1));
        const __m256i next = _mm256_i32gather_epi32(words32, _mm256_and_si256(successor, bank), 1);
        s1 = _mm256_blendv_epi8(s1, _mm256_srai_epi32(_mm256_slli_epi32(next, 16), 16), wraps);
    }
}

struct Window16 {
    const uint8_t* dram;
    bool backward;
    AVX2 void operator()(__m256i position, __m256i& s0, __m256i& s1) const {
        const __m256i index = _mm256_srli_epi32(position, kPositionFractionBits);
        const __m256i base = lowestIndex(index, backward);
        const uint32_t first = static_cast<uint32_t>(_mm256_cvtsi256_si32(base));
        // Within a bank the samples lie in order, up to its last one.
        if ((first & 0x1FFFF) + 8 > 0x1FFFF) return gather16(dram, position, s0, s1);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + sixteenBitByteAddress(first)));
        // Bytes 2r and 2r + 1 into the lane of offset r.
        const __m128i control =
            _mm_add_epi16(_mm_mullo_epi16(offsets16(index, base), _mm_set1_epi16(0x0202)), _mm_set1_epi16(0x0100));
        s0 = shuffleSamples(window, control);
        s1 = shuffleSamples(window, _mm_add_epi16(control, _mm_set1_epi16(0x0202)));
    }
};

struct Gather16 {
    const uint8_t* dram;
    AVX2 void operator()(__m256i position, __m256i& s0, __m256i& s1) const { gather16(dram, position, s0, s1); }
};

AVX2 void mixSpan16Avx2(const Span& span) {
    if (blocksFit(span.step, 8))
        mixBlocks(span, Window16{span.dram, span.step < 0}, mixSpan16Portable);
    else
        mixBlocks(span, Gather16{span.dram}, mixSpan16Portable);
}
#undef AVX2
#endif

using SpanMixer = void (*)(const Span&);

struct Kernels {
    SpanMixer eightBit = mixSpan8Portable;
    SpanMixer sixteenBit = mixSpan16Portable;
    bool fast = false;
    Kernels() {
#ifdef SONDREL_CARD_AVX2
        if (__builtin_cpu_supports("avx2")) {
            eightBit = mixSpan8Avx2;
            sixteenBit = mixSpan16Avx2;
            fast = true;
        }
#endif
    }
};

const Kernels& kernels() {
    static const Kernels chosen;
    return chosen;
}

}  // namespace

void mixSpan8(const Span& span) { kernels().eightBit(span); }
void mixSpan16(const Span& span) { kernels().sixteenBit(span); }

bool fastLoopsRun() { return kernels().fast; }

void mixSpan8Reference(const Span& span) { mixSpan8Portable(span); }
void mixSpan16Reference(const Span& span) { mixSpan16Portable(span); }

}  // namespace card
