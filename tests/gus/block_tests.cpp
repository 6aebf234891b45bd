// DRAM block transfers: write, read and fill, across 64 KB pages.
//
// Each case describes the traffic it must cause as a list of steps: a page
// select (0x44 := page, then 0x43 left selected) or a run of bytes, each byte
// one 16-bit low address on GUSDataLo followed by one transfer on GUSDRAMIO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "GUSFixture.h"

namespace gus_test {
namespace {

enum class BlockOp { Set, Read, Fill };

// Only the fields that belong to the step's kind are meaningful; Page and Bytes set the others to
// zero.
struct Step {
    bool page;          // a page select, or a run of bytes
    uint8_t value;      // the page byte
    uint16_t firstLow;  // the run's first low address
    uint32_t bytes;     // the run's length
};

Step Page(uint8_t page) { return {true, page, 0, 0}; }

// A run stays within the current page, so a block that crosses a boundary needs one run for each
// side, with a Page step between them.
Step Bytes(uint16_t firstLow, uint32_t bytes) { return {false, 0, firstLow, bytes}; }

// The lengths of the byte runs must add up to count, which the first BlockTest asserts before it
// runs the operation.
struct BlockCase {
    const char* name;
    uint32_t address;
    uint32_t count;
    std::vector<Step> steps;
};

// The expected rule is a page select at the start and another whenever the low address wraps to 0,
// even if no byte follows. From 0x3FFFE, two bytes use lows 0xFFFE and 0xFFFF, then page 4 is
// selected with nothing left to transfer. Only address bits 0 to 23 count, so 0xFF02FFFF starts on
// page 2.
const BlockCase blockCases[] = {
    {"CountZeroStillSelectsThePage", 0x00012345, 0, {Page(0x01)}},
    {"TwoBytesAtPageTwo", 0x00020000, 2, {Page(0x02), Bytes(0x0000, 2)}},
    {"InsideOnePage", 0x00053FF0, 5, {Page(0x05), Bytes(0x3FF0, 5)}},
    {"EndingAtA64KBoundarySelectsTheNextPageAfterTheLastByte",
     0x0003FFFE,
     2,
     {Page(0x03), Bytes(0xFFFE, 2), Page(0x04)}},
    {"ThreeBytesFrom1FFFFCrossIntoPageTwo",
     0x0001FFFF,
     3,
     {Page(0x01), Bytes(0xFFFF, 1), Page(0x02), Bytes(0x0000, 2)}},
    {"Bits24To31Ignored", 0xFF02FFFF, 2, {Page(0x02), Bytes(0xFFFF, 1), Page(0x03), Bytes(0x0000, 1)}},
    {"Bit31AloneIgnored", 0x80000010, 1, {Page(0x00), Bytes(0x0010, 1)}},
    {"PageByteWrapsAfterFF", 0x00FFFFFF, 2, {Page(0xFF), Bytes(0xFFFF, 1), Page(0x00), Bytes(0x0000, 1)}},
    {"TwoWholePagesFromZero",
     0x00000000,
     0x20000,
     {Page(0x00), Bytes(0x0000, 0x10000), Page(0x01), Bytes(0x0000, 0x10000), Page(0x02)}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

// A byte sequence without a short period, so that a byte out of place shows.
uint8_t Pattern(uint32_t i) { return static_cast<uint8_t>(i * 37 + (i >> 8) * 11 + 5); }

constexpr uint8_t FillValue = 0xA5;
// Differs from FillValue, so a fill that spills over the edge of the block changes a neighbour
// visibly.
constexpr uint8_t Untouched = 0x5C;

// The DRAM addresses a case's byte runs cover, in transfer order.
std::vector<uint32_t> Addresses(const BlockCase& c) {
    std::vector<uint32_t> addresses;
    // Each case in the table begins with a Page step, so this initial value is replaced before any
    // address is formed.
    uint8_t page = 0;
    for (const Step& step : c.steps) {
        if (step.page) {
            page = step.value;
            continue;
        }
        for (uint32_t i = 0; i < step.bytes; ++i)
            addresses.push_back((uint32_t{page} << 16) | static_cast<uint16_t>(step.firstLow + i));
    }
    return addresses;
}

// The accesses a case must cause; `data(i)` is the i-th byte on the data port.
template <typename Data>
std::vector<PortAccess> ExpectedAccesses(const BlockCase& c, BlockOp op, Data data, CardPorts card = {}) {
    std::vector<PortAccess> accesses;
    const PortOp transfer = op == BlockOp::Read ? PortOp::InB : PortOp::OutB;
    // Counts bytes over the whole block, not per run: in the case from 0x1FFFF, the run on page 2
    // begins with data(1).
    uint32_t byte = 0;
    for (const Step& step : c.steps) {
        if (step.page) {
            accesses.push_back({PortOp::OutB, card.Command(), 0x44});
            accesses.push_back({PortOp::OutB, card.DataHi(), step.value});
            // Leaving 0x43 selected lets each following word on DataLo set the low address without
            // another index write, so a byte costs two accesses.
            accesses.push_back({PortOp::OutB, card.Command(), 0x43});
            continue;
        }
        for (uint32_t i = 0; i < step.bytes; ++i, ++byte) {
            accesses.push_back({PortOp::OutW, card.DataLo(), static_cast<uint16_t>(step.firstLow + i)});
            accesses.push_back({transfer, card.DramIO(), data(byte)});
        }
    }
    return accesses;
}

// "" when the traces agree, else where they first part (traces here run to 262 000 lines).
std::string Difference(const std::vector<PortAccess>& actual, const std::vector<PortAccess>& expected) {
    std::ostringstream out;
    // Comparing only the shared length keeps both indexes in range; a trace that is merely shorter
    // or longer is reported after the loop.
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i)
        if (!(actual[i] == expected[i])) {
            out << "access " << i << ": got \"" << FormatAccess(actual[i]) << "\", expected \""
                << FormatAccess(expected[i]) << "\"";
            return out.str();
        }
    // Reached only when the shared part is equal, so a difference in length is reported only if no
    // access differs.
    if (actual.size() != expected.size()) out << actual.size() << " accesses, expected " << expected.size();
    return out.str();
}

std::string OpName(BlockOp op) {
    switch (op) {
        case BlockOp::Set: return "Set";
        case BlockOp::Read: return "Read";
        case BlockOp::Fill: return "Fill";
    }
    return "";
}

void PrintTo(BlockOp op, std::ostream* out) { *out << OpName(op); }

// The fixture is built anew for each parameter, so every combination starts with an empty trace
// and an empty DRAM.
class BlockTest : public GusTest, public ::testing::WithParamInterface<std::tuple<BlockOp, BlockCase>> {
protected:
    // The buffer must hold at least count bytes for Set and Read; Fill ignores it and writes
    // FillValue.
    void Run(const BlockCase& c, BlockOp op, std::vector<uint8_t>& buffer) {
        switch (op) {
            case BlockOp::Set: GUSSetDRAM(c.address, buffer.data(), c.count); break;
            case BlockOp::Read: GUSReadDRAM(c.address, buffer.data(), c.count); break;
            case BlockOp::Fill: GUSFillDRAM(c.address, FillValue, c.count); break;
        }
    }
};

TEST_P(BlockTest, SelectsThePageAtTheStartAndAfterEachWrapAndAddressesEveryByte) {
    const auto& [op, c] = GetParam();
    std::vector<uint8_t> buffer(c.count);
    // Pattern(0) is 5 and Pattern(256) is 16: the shifted term makes each stretch of 256 bytes
    // differ from the one before, so data taken from the wrong stretch does not match.
    for (uint32_t i = 0; i < c.count; ++i) buffer[i] = Pattern(i);
    const std::vector<uint32_t> addresses = Addresses(c);
    // A fatal assertion, because the read set-up below indexes addresses up to count.
    ASSERT_EQ(addresses.size(), c.count) << "the case's steps must cover its count";
    // Filled through the model rather than the ports, so the preparation adds nothing to the trace
    // under comparison.
    if (op == BlockOp::Read)
        for (uint32_t i = 0; i < c.count; ++i) card.Dram(addresses[i]) = Pattern(i);

    Run(c, op, buffer);

    // The expected value on the data port is the same for Set and Read, as the DRAM was loaded
    // with the pattern the buffer holds; only Fill has a constant.
    const auto data = [op = op](uint32_t i) -> uint16_t { return op == BlockOp::Fill ? FillValue : Pattern(i); };
    EXPECT_EQ(Difference(bus.Accesses(), ExpectedAccesses(c, op, data)), "");
}

TEST_P(BlockTest, SelectsNoVoiceAndLeavesTheVoiceCacheAlone) {
    const auto& [op, c] = GetParam();
    // A real voice number, unlike the fixture's -1, so both a reset and a change of the cached
    // voice would be noticed.
    GUSCurrentVoice = 6;
    std::vector<uint8_t> buffer(c.count);
    Run(c, op, buffer);
    EXPECT_FALSE(bus.Touched(ports.Voice()));
    EXPECT_EQ(GUSCurrentVoice, 6);
}

// Three operations over nine cases give 27 runs of each BlockTest. The largest case makes 262153
// accesses: two for each of 0x20000 bytes and three for each of three page selects.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockTest,
                         ::testing::Combine(::testing::Values(BlockOp::Set, BlockOp::Read, BlockOp::Fill),
                                            ::testing::ValuesIn(blockCases)),
                         [](const auto& info) {
                             // Joins operation and case, as in "FillInsideOnePage". Case names
                             // must be unique and made of letters and digits to be valid in a
                             // GoogleTest name.
                             return OpName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// What lands where: the DRAM after a write or fill, the buffer after a read,
// and the neighbours of the block left alone.
class BlockContentTest : public GusTest, public ::testing::WithParamInterface<BlockCase> {
protected:
    // The addresses right before and after the block, holding a marker byte.
    std::vector<uint32_t> MarkNeighbours(const std::vector<uint32_t>& addresses) {
        // front() and back() are undefined on an empty vector, and a block of no bytes has no
        // edges to mark.
        if (addresses.empty()) return {};
        // The neighbours wrap within 24 bits as the block does: a block starting at 0 has 0xFFFFFF
        // before it, and the two bytes from 0xFFFFFF have 0xFFFFFE and 0x000001 around them.
        const std::vector<uint32_t> neighbours = {(addresses.front() - 1) & 0xFFFFFF,
                                                  (addresses.back() + 1) & 0xFFFFFF};
        for (const uint32_t address : neighbours) card.Dram(address) = Untouched;
        return neighbours;
    }
};

TEST_P(BlockContentTest, SetPutsTheBufferAtConsecutiveAddresses) {
    const BlockCase& c = GetParam();
    const std::vector<uint32_t> addresses = Addresses(c);
    // The markers must be in place before the library call, since they are compared afterwards to
    // show that nothing was written outside the block.
    const std::vector<uint32_t> neighbours = MarkNeighbours(addresses);
    std::vector<uint8_t> buffer(c.count);
    for (uint32_t i = 0; i < c.count; ++i) buffer[i] = Pattern(i);

    GUSSetDRAM(c.address, buffer.data(), c.count);

    // Addresses come from the case's steps, so a byte sent to the wrong page is missed here even
    // when its low address is right.
    for (uint32_t i = 0; i < c.count; ++i)
        ASSERT_EQ(card.Dram(addresses[i]), Pattern(i)) << std::hex << "address 0x" << addresses[i];
    for (const uint32_t address : neighbours)
        EXPECT_EQ(card.Dram(address), Untouched) << std::hex << "address 0x" << address;
}

TEST_P(BlockContentTest, FillWritesTheValueAtEveryAddressOfTheBlockOnly) {
    const BlockCase& c = GetParam();
    const std::vector<uint32_t> addresses = Addresses(c);
    const std::vector<uint32_t> neighbours = MarkNeighbours(addresses);

    GUSFillDRAM(c.address, FillValue, c.count);

    for (const uint32_t address : addresses)
        ASSERT_EQ(card.Dram(address), FillValue) << std::hex << "address 0x" << address;
    for (const uint32_t address : neighbours)
        EXPECT_EQ(card.Dram(address), Untouched) << std::hex << "address 0x" << address;
}

TEST_P(BlockContentTest, ReadStoresTheBytesInAddressOrderFromTheFirstByteOfTheBuffer) {
    const BlockCase& c = GetParam();
    const std::vector<uint32_t> addresses = Addresses(c);
    // With the markers around the block, a read that starts one address early returns 0x5C first,
    // where Pattern(0), which is 5, is expected.
    MarkNeighbours(addresses);
    for (uint32_t i = 0; i < c.count; ++i) card.Dram(addresses[i]) = Pattern(i);
    constexpr std::size_t Guard = 4;
    // Four extra bytes follow the requested ones. They must still hold 0xEE afterwards, which
    // shows that the read stored no more than count bytes.
    std::vector<uint8_t> buffer(c.count + Guard, 0xEE);

    GUSReadDRAM(c.address, buffer.data(), c.count);

    for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(buffer[i], Pattern(i)) << "buffer byte " << i;
    for (std::size_t i = c.count; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE) << "past the count, buffer byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockContentTest, ::testing::ValuesIn(blockCases),
                         [](const auto& info) { return info.param.name; });

// A few small blocks, one of each operation, spelled out as trace lines.
using BlockTraceTest = GusTest;

// The expected lines are written directly, without Step or ExpectedAccesses, so the protocol is
// also checked apart from those helpers.
TEST_F(BlockTraceTest, TwoBytesFrom20000AsTheTraceShowsThem) {
    const uint8_t bytes[] = {0x12, 0x34};
    GUSSetDRAM(0x20000, bytes, 2);
    EXPECT_EQ(bus.Trace(), Seq(Write8(0x44, 0x02), OutB(ports.Command(), 0x43), OutW(ports.DataLo(), 0x0000),
                               OutB(ports.DramIO(), 0x12), OutW(ports.DataLo(), 0x0001), OutB(ports.DramIO(), 0x34)));
}

TEST_F(BlockTraceTest, CountZeroWritesOnlyTheThreePageSelectAccesses) {
    uint8_t unused = 0;
    GUSReadDRAM(0x40000, &unused, 0);
    // Write8 supplies two of the three lines, 0x44 on the command port and page 4 on DataHi; the
    // final select of 0x43 has no data access after it.
    EXPECT_EQ(bus.Trace(), Seq(Write8(0x44, 0x04), OutB(ports.Command(), 0x43)));
    EXPECT_EQ(unused, 0);
}

TEST_F(BlockTraceTest, FillAcrossAPageRepeatsOnlyThePageSelect) {
    // The first byte uses low address 0xFFFF on page 1. The wrap then causes a select of page 2,
    // and the second byte goes to low address 0x0000.
    GUSFillDRAM(0x1FFFF, 0x00, 2);
    EXPECT_EQ(bus.Trace(), Seq(Write8(0x44, 0x01), OutB(ports.Command(), 0x43), OutW(ports.DataLo(), 0xFFFF),
                               OutB(ports.DramIO(), 0x00), Write8(0x44, 0x02), OutB(ports.Command(), 0x43),
                               OutW(ports.DataLo(), 0x0000), OutB(ports.DramIO(), 0x00)));
}

}  // namespace
}  // namespace gus_test
