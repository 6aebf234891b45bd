// The card's sample memory through its data port: fitted and missing banks,
// faulty cells, the card held in reset, and the 20 address lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CardRig.h"

namespace card_test {
namespace {

// Each test builds its own card and, except where reset itself is tested, calls run() first,
// because a card in reset ignores the data port. Bytes then go in with poke and come back two
// ways: peek reads through the port as a program would, while peekDram looks at the card's memory
// directly. The second view tells a write that was lost from a read that went unanswered.
constexpr uint32_t kBank = 0x40000;

class DramBanks : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DramBanks, FittedBanksKeepBytesMissingBanksReadFFAndDropWrites) {
    const uint32_t installed = GetParam();
    CardRig rig(virtualCard(installed));
    rig.run();
    for (uint32_t bank = 0; bank < 4; bank++) {
        const uint32_t first = bank * kBank;
        const uint32_t offsets[] = {0, 1, 0x12345, kBank - 1};
        for (uint32_t offset : offsets) {
            const uint32_t address = first + offset;
            // The offset's low byte and the bank number vary the pattern: offset 0 gives 0x5A in
            // bank 0 and 0x5B in bank 1, and the last offset gives 0xA5 in bank 0. None of the
            // values is 0xFF, so a kept byte cannot pass for a missing bank.
            const auto value = static_cast<uint8_t>(0x5A ^ offset ^ bank);
            rig.poke(address, value);
            SCOPED_TRACE("address " + hex(address));
            // Sizes are whole multiples of kBank, so the bank's first address decides for all its
            // offsets.
            if (first < installed) {
                EXPECT_EQ(rig.peek(address), value);
                EXPECT_EQ(rig.card().peekDram(address), value);
            } else {
                EXPECT_EQ(rig.peek(address), 0xFF);
                EXPECT_EQ(rig.card().peekDram(address), 0xFF);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DramBanks, ::testing::Values(0u, kBank, 2 * kBank, 3 * kBank, 4 * kBank),
                         [](const auto& info) { return std::to_string(info.param / 1024) + "K"; });

TEST(Dram, EveryByteValueReadsBackAndNeighboursStayApart) {
    CardRig rig;
    rig.run();
    // The counter is wider than a byte; a uint8_t would wrap to 0 and never reach 256.
    for (unsigned value = 0; value < 256; value++) {
        rig.poke(0x8000, static_cast<uint8_t>(value));
        rig.poke(0x8001, static_cast<uint8_t>(~value));
        // Both cells are written before either is read, so a write that spilled into its neighbour
        // would show here.
        ASSERT_EQ(rig.peek(0x8000), value);
        ASSERT_EQ(rig.peek(0x8001), static_cast<uint8_t>(~value));
    }
}

TEST(Dram, ReadStraightAfterWriteSeesTheByte) {
    CardRig rig;
    rig.run();
    // The address is set once for both accesses, so the write must not advance it.
    rig.setDramAddress(0x3456);
    rig.card().outb(kDramPort, 0xC3);
    EXPECT_EQ(rig.card().inb(kDramPort), 0xC3);
}

// With readsOne false, read is written & ~mask: 0xF0 with mask 0x81 gives 0x70. With it true, read
// is written | mask: 0xF0 with 0x0F gives 0xFF.
struct StuckCase {
    const char* name;
    uint8_t mask;
    bool readsOne;
    uint8_t written;
    uint8_t read;
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

class StuckCells : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckCells, KeepTheirStuckBits) {
    const StuckCase& c = GetParam();
    card::Config config = virtualCard();
    config.stuck.push_back({0x2345, c.mask, c.readsOne});
    CardRig rig(config);
    rig.run();
    rig.poke(0x2345, c.written);
    rig.poke(0x2344, c.written);
    rig.poke(0x2346, c.written);
    EXPECT_EQ(rig.peek(0x2345), c.read);
    EXPECT_EQ(rig.card().peekDram(0x2345), c.read);
    // The cells around it are sound.
    EXPECT_EQ(rig.peek(0x2344), c.written);
    EXPECT_EQ(rig.peek(0x2346), c.written);
}

INSTANTIATE_TEST_SUITE_P(Faults, StuckCells,
                         ::testing::Values(StuckCase{"Stuck0Ones", 0x10, false, 0xFF, 0xEF},
                                           StuckCase{"Stuck0Zeros", 0x10, false, 0x00, 0x00},
                                           StuckCase{"Stuck0Pattern", 0x81, false, 0xF0, 0x70},
                                           StuckCase{"Stuck1Zeros", 0x04, true, 0x00, 0x04},
                                           StuckCase{"Stuck1Ones", 0x04, true, 0xFF, 0xFF},
                                           StuckCase{"Stuck1Pattern", 0x0F, true, 0xF0, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dram, HeldInResetDoesNotAnswer) {
    CardRig rig;  // power-on: held in reset
    rig.poke(0x0000, 0xAA);
    rig.poke(0x0001, 0x55);
    EXPECT_EQ(rig.peek(0x0000), 0xFF);
    EXPECT_EQ(rig.card().peekDram(0x0000), 0x00);  // the write did not reach the cell

    rig.setReset(0x01);
    rig.poke(0x0000, 0xAA);
    EXPECT_EQ(rig.peek(0x0000), 0xAA);

    rig.setReset(0x00);  // back into reset: the memory keeps its bytes but does not answer
    EXPECT_EQ(rig.peek(0x0000), 0xFF);
    // This write is dropped, so 0xAA must still be there after release.
    rig.poke(0x0000, 0x11);
    rig.setReset(0x01);
    EXPECT_EQ(rig.peek(0x0000), 0xAA);
}

TEST(Dram, AddressesAboveTwentyBitsWrap) {
    CardRig rig;
    rig.run();
    // Each pair holds an address and its low 20 bits, as 0xF0ABCD & 0xFFFFF = 0x0ABCD.
    const uint32_t cases[][2] = {
        {0x100005, 0x00005},
        {0xF0ABCD, 0x0ABCD},
        {0x1FFFFF, 0xFFFFF},
        {0x340000, 0x40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("address " + hex(c[0]));
        const auto value = static_cast<uint8_t>(c[1] * 7 + 1);
        rig.poke(c[0], value);
        EXPECT_EQ(rig.card().peekDram(c[1]), value);
        EXPECT_EQ(rig.peek(c[1]), value);
        // The complement goes in through the short address and comes back through the long one, so
        // the earlier value cannot satisfy the check.
        rig.poke(c[1], static_cast<uint8_t>(~value));
        EXPECT_EQ(rig.peek(c[0]), static_cast<uint8_t>(~value));
    }
}

}  // namespace
}  // namespace card_test
