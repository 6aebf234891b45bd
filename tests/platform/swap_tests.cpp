/*
 * Checks that swapBytePairs exchanges neighbouring bytes in place and leaves bytes outside the
 * given count alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ByteSwap.h"

namespace {

struct SwapCase {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.before.size() << " bytes"; }

class SwapBytePairs : public testing::TestWithParam<SwapCase> {};

TEST_P(SwapBytePairs, SwapsEachPairInPlaceAndLeavesAnOddLastByte) {
    std::vector<uint8_t> block = GetParam().before;
    block.push_back(0xEE);  // past the count: must stay as it is
    // The count leaves out the guard byte. With 01 02 03 the block is 01 02 03 EE, and a swap that
    // ran one byte too far would trade 03 with EE.
    platform::swapBytePairs(block.data(), GetParam().before.size());
    block.pop_back();
    EXPECT_EQ(block, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwapBytePairs,
    testing::Values(SwapCase{{}, {}}, SwapCase{{0x01}, {0x01}}, SwapCase{{0x01, 0x02}, {0x02, 0x01}},
                    SwapCase{{0x01, 0x02, 0x03}, {0x02, 0x01, 0x03}},
                    SwapCase{{0x00, 0xFF, 0x80, 0x7F, 0x12, 0x34}, {0xFF, 0x00, 0x7F, 0x80, 0x34, 0x12}}));

TEST(SwapBytePairsPastTheCount, TouchesNothing) {
    std::vector<uint8_t> block{0x01, 0x02, 0x03, 0x04};
    platform::swapBytePairs(block.data(), 0);
    EXPECT_EQ(block, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04}));
    // Starts at the second byte, so pairs are counted from the pointer: 02 and 03 trade places
    // while 01 and 04 stay.
    platform::swapBytePairs(block.data() + 1, 2);
    EXPECT_EQ(block, (std::vector<uint8_t>{0x01, 0x03, 0x02, 0x04}));
}

}  // namespace
