// The mixing loops: the fast ones this processor runs must give exactly the
// sums of the portable ones, for every sample width, direction and step, at
// the ends of the memory and across the 128 K sample boundaries of the
// 16-bit banks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Kernels.h"

namespace card_test {
namespace {

constexpr uint32_t kDramBytes = 0x100000 + 32;  // the memory and its mirrored guard bytes
constexpr uint32_t kLastPosition = 0xFFFFFu << 10;

struct StepRange {
    const char* name;
    uint32_t largest;  // the step is drawn from 0 to this, in 1/1024 samples
};

void PrintTo(const StepRange& range, std::ostream* out) { *out << range.name; }

class FastLoops : public ::testing::TestWithParam<StepRange> {};

TEST_P(FastLoops, MatchThePortableOnesExactly) {
    // Elsewhere mixSpan8 and mixSpan16 are the portable loops, and the test
    // would compare them with themselves.
    if (!card::fastLoopsRun())
        GTEST_SKIP() << "no fast loops run here: they are built only for x86 and need a processor with AVX2";
    std::mt19937 random(12345);
    std::vector<uint8_t> dram(kDramBytes);
    for (uint8_t& byte : dram) byte = static_cast<uint8_t>(random());
    unsigned mismatches = 0;
    for (unsigned trial = 0; trial < 4000; trial++) {
        const unsigned frames = random() % 70;
        const bool backward = (trial & 1) != 0;
        const uint32_t size = random() % (GetParam().largest + 1);
        // Start anywhere the whole span stays within the memory, near its
        // ends, or across the 128 K sample boundaries.
        const uint64_t reach = uint64_t{size} * frames;
        uint64_t start;
        switch (trial % 4) {
            case 0: start = random() % (kLastPosition - reach + 1); break;
            case 1: start = backward ? reach + random() % 4096 : kLastPosition - reach - random() % 4096; break;
            // Across a 128 K sample boundary, the span's middle on it.
            default: {
                const uint64_t boundary = uint64_t{(1 + random() % 7) * 0x20000} << 10;
                start = boundary - 2048 + random() % 4096;
                start = backward ? start + reach / 2 : start - reach / 2;
                break;
            }
        }
        if (start + (backward ? 0 : reach) > kLastPosition || (backward && start < reach)) continue;
        const int32_t step = backward ? -static_cast<int32_t>(size) : static_cast<int32_t>(size);
        const int32_t gainLeft = static_cast<int32_t>(random() % 32768);
        const int32_t gainRight = static_cast<int32_t>(random() % 32768);
        for (bool sixteen : {false, true}) {
            std::vector<int32_t> fastLeft(frames, 7), fastRight(frames, -7);
            std::vector<int32_t> plainLeft = fastLeft, plainRight = fastRight;
            const card::Span fast{dram.data(), static_cast<uint32_t>(start),       step, frames, gainLeft,
                                  gainRight,   {fastLeft.data(), fastRight.data()}};
            card::Span plain = fast;
            plain.mix = {plainLeft.data(), plainRight.data()};
            if (sixteen) {
                card::mixSpan16(fast);
                card::mixSpan16Reference(plain);
            } else {
                card::mixSpan8(fast);
                card::mixSpan8Reference(plain);
            }
            if (fastLeft != plainLeft || fastRight != plainRight) {
                ADD_FAILURE() << (sixteen ? "16" : "8") << "-bit, " << frames << " frames from " << start << ", step "
                              << step;
                if (++mismatches == 5) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FastLoops,
                         ::testing::Values(StepRange{"BelowOneSample", 1023}, StepRange{"UpToThreeSamples", 3 * 1024},
                                           StepRange{"UpToTheLargest", 0xFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace card_test
