// The card check against the emulated card, healthy and with each fault the
// card can be given: every check reports exactly the findings the fault
// explains, with their places, and nothing anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CheckRun.h"

namespace check_test {
namespace {

struct Case {
    std::string name = {};  // the test's name
    std::string keys = {};  // card keys
    std::vector<std::string> args = {};
    // Findings by check, as JSON: {"address": [{"kind": ..., ...}], ...}. Every
    // check not named here must show none; rate findings are judged apart.
    std::string expected = "{}";
    unsigned base = 0x220;
    unsigned dramKB = 1024;
    long ratePpm = 0;                           // the card's clock error, for the rate findings
    std::optional<long long> marchErrors = {};  // the march check's error count, when it runs
    std::vector<std::string> skipped = {};      // checks that cannot run on this card
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " {" << c.keys << "}"; }

// Findings that are facts, not faults: a passing check may show them.
bool informational(const Json& finding) { return finding["kind"] == "bank_absent" || finding["kind"] == "rate"; }

Json sorted(Json findings) {
    std::sort(findings.begin(), findings.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
    return findings;
}

// The healthy card's findings for a card of kb: its missing top banks.
Json absentBanks(unsigned kb) {
    Json banks = Json::array();
    for (unsigned b = kb / 256; b < 4; b++) banks.push_back({{"kind", "bank_absent"}, {"bank", b}});
    return banks;
}

class Findings : public ::testing::TestWithParam<Case> {};

TEST_P(Findings, ExactlyTheFaultsOfTheCard) {
    const Case& c = GetParam();
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = run(args, c.keys);
    const Json doc = document(outcome);
    ASSERT_TRUE(doc.is_object()) << test_support::describe(outcome);
    EXPECT_EQ(doc["card"]["base"], c.base);
    EXPECT_EQ(doc["card"]["dram_kb"], c.dramKB);

    Json expected = Json::parse(c.expected);
    if (!expected.contains("banks")) expected["banks"] = absentBanks(c.dramKB);
    bool anyFails = false;
    for (const Json& check : doc["checks"]) {
        const std::string name = check["name"];
        SCOPED_TRACE("check " + name);
        Json found = Json::array();
        for (const Json& f : check["findings"])
            if (f["kind"] != "rate") found.push_back(f);
        const Json want = expected.contains(name) ? expected[name] : Json::array();
        EXPECT_EQ(sorted(found).dump(), sorted(want).dump());
        bool fails = std::any_of(want.begin(), want.end(), [](const Json& f) { return !informational(f); });
        if (name == "rate") {
            fails = std::labs(c.ratePpm) > 5000;
            ASSERT_EQ(check["findings"].size(), 2u);
            for (const Json& f : check["findings"]) {
                const double exact = 617400.0 / f["voices"].get<double>() * (1 + c.ratePpm / 1e6);
                EXPECT_EQ(f["expected_hz"], std::llround(617400.0 / f["voices"].get<double>()));
                EXPECT_NEAR(f["hz"].get<double>(), exact, exact * 0.001) << f.dump();
            }
        }
        if (name == "march") {
            ASSERT_TRUE(c.marchErrors.has_value());
            EXPECT_EQ(check["errors"], *c.marchErrors);
        }
        const bool skips = std::find(c.skipped.begin(), c.skipped.end(), name) != c.skipped.end();
        EXPECT_EQ(check["result"], skips ? "skip" : fails ? "fail" : "pass");
        anyFails = anyFails || fails;
    }
    EXPECT_EQ(outcome.status, anyFails ? 2 : 0) << test_support::describe(outcome);
}

std::vector<Case> healthyCards() {
    std::vector<Case> cases;
    for (unsigned kb : {256u, 512u, 768u, 1024u}) {
        for (unsigned base = 0x210; base <= 0x260; base += 0x10) {
            Case c;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", base);
            c.name = "healthy_" + std::to_string(kb) + "kb_at_" + hex;
            c.keys = "dram=" + std::to_string(kb) + ",base=0x" + hex;
            c.base = base;
            c.dramKB = kb;
            // The march, the longest check, on one base per size.
            if (base == 0x240) {
                c.args = {"--march"};
                c.marchErrors = 0;
            }
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Healthy, Findings, ::testing::ValuesIn(healthyCards()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Faulty cells: only the march sees them, cell by cell.
const Case kCellFaults[] = {
    {.name = "cell_bit3_low",
     .keys = "stuck0=0x12345:0x08",
     .args = {"--march"},
     .expected = R"({"march": [{"kind": "cell", "address": 74565, "expected": 255, "actual": 247},
                               {"kind": "cell", "address": 74565, "expected": 255, "actual": 247},
                               {"kind": "cell", "address": 74565, "expected": 170, "actual": 162},
                               {"kind": "cell", "address": 74565, "expected": 170, "actual": 162}]})",
     .marchErrors = 4},
    {.name = "cell_bits_high_in_bank3",
     .keys = "stuck1=0xC1234:0x81",
     .args = {"--march"},
     .expected = R"({"march": [{"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 170, "actual": 171},
                               {"kind": "cell", "address": 791092, "expected": 170, "actual": 171}]})",
     .marchErrors = 8},
    // A cell that a read destroys: the second of two reads in a row sees it
    // flipped, once with each value of each background.
    {.name = "cell_flipped_by_a_read",
     .keys = "read_flip=0x34567",
     .args = {"--march"},
     .expected = R"({"march": [{"kind": "cell", "address": 214375, "expected": 0, "actual": 255},
                               {"kind": "cell", "address": 214375, "expected": 255, "actual": 0},
                               {"kind": "cell", "address": 214375, "expected": 85, "actual": 170},
                               {"kind": "cell", "address": 214375, "expected": 170, "actual": 85}]})",
     .marchErrors = 4},
    // The same cell where banks and address read twice: at offset 0, which
    // every line's offset is compared with, and at the first byte of a bank,
    // which a mirror would reach. It is a cell, not an address fault.
    {.name = "cell_flipped_by_a_read_at_offset_0", .keys = "read_flip=0x0", .args = {}},
    {.name = "cell_flipped_by_a_read_at_a_bank_start",
     .keys = "read_flip=0x40000",
     .args = {"--march"},
     .expected = R"({"march": [{"kind": "cell", "address": 262144, "expected": 0, "actual": 255},
                               {"kind": "cell", "address": 262144, "expected": 255, "actual": 0},
                               {"kind": "cell", "address": 262144, "expected": 85, "actual": 170},
                               {"kind": "cell", "address": 262144, "expected": 170, "actual": 85}]})",
     .marchErrors = 4},
    // More errors than the report keeps: the first 16 in the march's order
    // (five cells up, down, up, then the highest going down), all 20 counted.
    {.name = "more_errors_than_the_report_keeps",
     .keys = "stuck0=0x01234:0x08,stuck0=0x23456:0x08,stuck0=0x45678:0x08,stuck0=0x6789A:0x08,stuck0=0x89ABC:0x08",
     .args = {"--march"},
     .expected = R"({"march": [
         {"kind": "cell", "address": 4660, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 144470, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 284280, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 424090, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 563900, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 4660, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 144470, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 284280, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 424090, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 563900, "expected": 255, "actual": 247},
         {"kind": "cell", "address": 4660, "expected": 170, "actual": 162},
         {"kind": "cell", "address": 144470, "expected": 170, "actual": 162},
         {"kind": "cell", "address": 284280, "expected": 170, "actual": 162},
         {"kind": "cell", "address": 424090, "expected": 170, "actual": 162},
         {"kind": "cell", "address": 563900, "expected": 170, "actual": 162},
         {"kind": "cell", "address": 563900, "expected": 170, "actual": 162}]})",
     .marchErrors = 20},
};

INSTANTIATE_TEST_SUITE_P(Cells, Findings, ::testing::ValuesIn(kCellFaults),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

std::string probeFailed() { return R"("detect": [{"kind": "probe_failed", "base": 544}])"; }
std::string noDram() { return R"("detect": [{"kind": "probe_failed", "base": 544, "reason": "no DRAM answers"}])"; }

// Address lines: every line stuck low and stuck high. Lines inside the first
// bank fold one offset onto 0; the two lines above it fold whole banks.
std::vector<Case> addressLineFaults() {
    std::vector<Case> cases;
    for (unsigned line = 0; line < 20; line++) {
        for (unsigned value : {0u, 1u}) {
            Case c;
            c.name = "address_line_" + std::to_string(line) + (value ? "_high" : "_low");
            c.keys = std::string(value ? "addr_stuck1=" : "addr_stuck0=") + std::to_string(line);
            c.args = {};
            if (line < 18) {
                c.expected = R"({"address": [{"kind": "address_line_stuck", "line": )" + std::to_string(line) +
                             R"(, "value": null}]})";
                // Bytes 0 and 1 are one cell: the library's probe fails.
                if (line == 0) c.expected.insert(1, probeFailed() + ", ");
            } else if (line == 18) {
                c.expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                                          {"kind": "bank_mirror", "bank": 3, "of": 2}]})";
                c.dramKB = 512;
            } else {
                c.expected = R"({"banks": [{"kind": "bank_mirror", "bank": 2, "of": 0},
                                          {"kind": "bank_mirror", "bank": 3, "of": 1}]})";
                c.dramKB = 512;
            }
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AddressLines, Findings, ::testing::ValuesIn(addressLineFaults()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

const Case kMemoryFaults[] = {
    {.name = "lines_3_9_shorted",
     .keys = "addr_short=3:9",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [3, 9]}]})"},
    {.name = "lines_12_17_shorted",
     .keys = "addr_short=12:17",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [12, 17]}]})"},
    // A bank line shorted to another: its banks mirror lower ones, as with a
    // stuck bank line, and the offset with both lines set stays apart.
    {.name = "lines_17_18_shorted",
     .keys = "addr_short=17:18",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 2}],
                     "address": [{"kind": "address_lines_shorted", "lines": [17, 18]}]})",
     .dramKB = 512},
    {.name = "lines_5_19_shorted",
     .keys = "addr_short=5:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 1}],
                     "address": [{"kind": "address_lines_shorted", "lines": [5, 19]}]})",
     .dramKB = 512},
    {.name = "lines_18_19_shorted",
     .keys = "addr_short=18:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0}],
                     "address": [{"kind": "address_lines_shorted", "lines": [18, 19]}]})",
     .dramKB = 512},
    {.name = "lines_3_18_shorted_on_512",
     .keys = "dram=512,addr_short=3:18",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_absent", "bank": 2}, {"kind": "bank_absent", "bank": 3}],
                     "address": [{"kind": "address_lines_shorted", "lines": [3, 18]}]})",
     .dramKB = 256},
    // 0xC0000 lies in a bank that is not fitted: on the bus the card is one
    // whose array does not decode A18 and A19, so only the mirrors show.
    {.name = "lines_18_19_shorted_on_512",
     .keys = "dram=512,addr_short=18:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0}, {"kind": "bank_absent", "bank": 3}]})",
     .dramKB = 256},
    // A line inside the bank bridged with the bank lines, the offset with
    // every line set in a bank that is not fitted: the bank where all bank
    // lines are set answers only where the inner line is low, folded onto
    // fitted memory, so it is a mirror, not a partial bank; and the inner
    // line moves with the bank lines, so it is a bridge, not a stuck line.
    {.name = "lines_17_18_19_bridged_on_512",
     .keys = "dram=512,addr_short=17:18:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 0}],
                     "address": [{"kind": "address_lines_shorted", "lines": [17, 18, 19]}]})",
     .dramKB = 256},
    // Two such bridges, each with one bank line: each line taken out of the
    // offset with all four set reaches memory, one cell for each bridge.
    {.name = "two_bridges_with_the_bank_lines_on_768",
     .keys = "dram=768,addr_short=17:18,addr_short=16:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 0}],
                     "address": [{"kind": "address_lines_shorted", "lines": [16, 19]},
                                 {"kind": "address_lines_shorted", "lines": [17, 18]}]})",
     .dramKB = 256},
    {.name = "lines_17_19_bridged_on_768",
     .keys = "dram=768,addr_short=17:19",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 1}],
                     "address": [{"kind": "address_lines_shorted", "lines": [17, 19]}]})",
     .dramKB = 512},
    // Bridges of three or more lines: one finding each, with every line of
    // it, whether the low driver wins (AND) or the high one (OR).
    {.name = "lines_0_1_2_bridged",
     .keys = "addr_short=0:1,addr_short=1:2",
     .args = {},
     .expected = "{" + probeFailed() + R"(, "address": [{"kind": "address_lines_shorted", "lines": [0, 1, 2]}]})"},
    {.name = "lines_4_5_6_bridged",
     .keys = "addr_short=4:5:6",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [4, 5, 6]}]})"},
    {.name = "two_bridges_and_a_stuck_line",
     .keys = "addr_short=4:5:6,addr_short=9:10,addr_stuck1=14",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [4, 5, 6]},
                                 {"kind": "address_lines_shorted", "lines": [9, 10]},
                                 {"kind": "address_line_stuck", "line": 14, "value": null}]})"},
    {.name = "lines_3_9_18_bridged",
     .keys = "addr_short=3:9:18",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 2}],
                     "address": [{"kind": "address_lines_shorted", "lines": [3, 9, 18]}]})",
     .dramKB = 512},
    {.name = "lines_3_9_wired_or",
     .keys = "addr_short_or=3:9",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [3, 9]}]})"},
    {.name = "wired_or_and_wired_and_bridges",
     .keys = "addr_short_or=4:5:6,addr_short=9:10:11",
     .args = {},
     .expected = R"({"address": [{"kind": "address_lines_shorted", "lines": [4, 5, 6]},
                                 {"kind": "address_lines_shorted", "lines": [9, 10, 11]}]})"},
    // The offset with every folding line set lies in the bank that is not
    // fitted: the bank lines are left out, the other bridge still shows.
    {.name = "bank_lines_bridged_beside_a_bridge_on_512",
     .keys = "dram=512,addr_short=18:19,addr_short=4:5",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0}, {"kind": "bank_absent", "bank": 3}],
                     "address": [{"kind": "address_lines_shorted", "lines": [4, 5]}]})",
     .dramKB = 256},
    {.name = "lines_4_and_11_stuck",
     .keys = "addr_stuck0=4,addr_stuck1=11",
     .args = {},
     .expected = R"({"address": [{"kind": "address_line_stuck", "line": 4, "value": null},
                                 {"kind": "address_line_stuck", "line": 11, "value": null}]})"},
    {.name = "alias_256",
     .keys = "alias=256",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 0}]})",
     .dramKB = 256},
    {.name = "alias_512",
     .keys = "alias=512",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 1}]})",
     .dramKB = 512},
    {.name = "alias_512_on_768",
     .keys = "dram=768,alias=512",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_absent", "bank": 3}]})",
     .dramKB = 512},
    {.name = "hole_at_bank1",
     .keys = "bank_absent=1",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_hole", "bank": 1}]})",
     .dramKB = 768},
    {.name = "hole_at_bank0",
     .keys = "bank_absent=0",
     .args = {},
     .expected = "{" + probeFailed() + R"(, "banks": [{"kind": "bank_hole", "bank": 0}]})",
     .dramKB = 768,
     .skipped = {"address"}},
    // No DRAM answers at all: the card is found by its registers, and every
    // check that needs no memory runs.
    {.name = "no_dram_fitted",
     .keys = "dram=0",
     .args = {},
     .expected = "{" + noDram() + "}",
     .dramKB = 0,
     .skipped = {"databus", "address"}},
    {.name = "every_bank_dead",
     .keys = "bank_absent=0,bank_absent=1,bank_absent=2,bank_absent=3",
     .args = {},
     .expected = "{" + noDram() + "}",
     .dramKB = 0,
     .skipped = {"databus", "address"}},
    {.name = "every_data_line_stuck",
     .keys = "data_stuck0=0,data_stuck0=1,data_stuck0=2,data_stuck0=3,data_stuck1=4,data_stuck1=5,data_stuck1=6,"
             "data_stuck1=7",
     .args = {},
     .expected = "{" + noDram() + "}",
     .dramKB = 0,
     .skipped = {"databus", "address"}},
    {.name = "top_bank_missing",
     .keys = "bank_absent=3",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_absent", "bank": 3}]})",
     .dramKB = 768},
    // A partial bank counts with the KB that answer, and is tested over them.
    {.name = "bank1_partial",
     .keys = "bank_partial=1:128",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_partial", "bank": 1, "kb": 128}]})",
     .dramKB = 896},
    {.name = "bank0_partial",
     .keys = "bank_partial=0:64",
     .args = {"--march"},
     .expected = R"({"banks": [{"kind": "bank_partial", "bank": 0, "kb": 64}]})",
     .dramKB = 832,
     .marchErrors = 0},
    {.name = "bank3_partial_at_its_last_kb",
     .keys = "bank_partial=3:255",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_partial", "bank": 3, "kb": 255}]})",
     .dramKB = 1023},
    // A mirror that answers only in part is both.
    {.name = "alias_256_and_bank2_partial",
     .keys = "alias=256,bank_partial=2:64",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_partial", "bank": 2, "kb": 64},
                               {"kind": "bank_mirror", "bank": 3, "of": 0}]})",
     .dramKB = 256},
    // The half of a mirror with A17 set does not answer, but A17 does not
    // fold the bank it mirrors: the half is cut off, the bank is partial.
    {.name = "alias_256_and_the_top_half_of_bank2_missing",
     .keys = "alias=256,bank_partial=2:128",
     .args = {},
     .expected = R"({"banks": [{"kind": "bank_mirror", "bank": 1, "of": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_partial", "bank": 2, "kb": 128},
                               {"kind": "bank_mirror", "bank": 3, "of": 0}]})",
     .dramKB = 256},
    // One dead byte is a cell, not a missing bank: banks names it, and the
    // march tests every byte around it and it too.
    {.name = "dead_byte_in_bank0",
     .keys = "stuck0=0x10000:0xFF",
     .args = {"--march"},
     .expected = R"({"banks": [{"kind": "cell", "address": 65536, "expected": 255, "actual": 0}],
                     "march": [{"kind": "cell", "address": 65536, "expected": 255, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 255, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 85, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 170, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 85, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 170, "actual": 0},
                               {"kind": "cell", "address": 65536, "expected": 85, "actual": 0}]})",
     .marchErrors = 7},
    // Dead bytes where banks tries a bank, stuck low and stuck high: each is a
    // cell of its own, at its place, told from a region by the one neighbour
    // that holds (the next byte of 0x20000 is dead too, the middle of the
    // last KB as well).
    {.name = "dead_bytes_where_banks_tries",
     .keys = "stuck0=0x20000:0xFF,stuck0=0x20001:0xFF,stuck1=0xFFC00:0xFF,stuck1=0xFFE00:0xFF",
     .args = {},
     .expected = R"({"banks": [{"kind": "cell", "address": 131072, "expected": 255, "actual": 0},
                               {"kind": "cell", "address": 1047552, "expected": 0, "actual": 255}]})"},
    // Cells at the offsets of the address test that read nearer the mark than
    // the background: a dead byte that reads 0xaa (banks names it), one that
    // holds 0x00 and 0xff apart but reads 0x55 as 0xfe (address names it),
    // and a dead byte at offset 0, without which the test cannot run. None
    // is an address line.
    {.name = "dead_byte_reading_the_mark_at_a_line_offset",
     .keys = "stuck0=0x1000:0x55,stuck1=0x1000:0xAA",
     .args = {},
     .expected = R"({"banks": [{"kind": "cell", "address": 4096, "expected": 0, "actual": 170}]})"},
    {.name = "cell_reading_the_background_as_the_mark_at_a_line_offset",
     .keys = "stuck1=0x1000:0xAA,stuck0=0x1000:0x01",
     .args = {},
     .expected = R"({"address": [{"kind": "cell", "address": 4096, "expected": 85, "actual": 254}]})"},
    {.name = "dead_byte_reading_the_mark_at_offset_0",
     .keys = "stuck0=0x0:0x55,stuck1=0x0:0xAA",
     .args = {},
     .expected = R"({"banks": [{"kind": "cell", "address": 0, "expected": 0, "actual": 170}]})",
     .skipped = {"address"}},
    // The same on a card with one bank: the card's DRAM answers past it.
    {.name = "dead_byte_at_offset_0_of_the_only_bank",
     .keys = "dram=256,stuck0=0x0:0xFF",
     .args = {},
     .expected = "{" + probeFailed() + R"(, "banks": [{"kind": "cell", "address": 0, "expected": 255, "actual": 0},
                               {"kind": "bank_absent", "bank": 1}, {"kind": "bank_absent", "bank": 2},
                               {"kind": "bank_absent", "bank": 3}]})",
     .dramKB = 256,
     .skipped = {"address"}},
    // A dead byte at the first byte of a bank that a higher bank mirrors: the
    // mirror and databus both look past it.
    {.name = "dead_byte_at_the_start_of_a_mirrored_bank",
     .keys = "alias=512,stuck0=0x40000:0xFF",
     .args = {},
     .expected = R"({"banks": [{"kind": "cell", "address": 262144, "expected": 255, "actual": 0},
                               {"kind": "bank_mirror", "bank": 2, "of": 0},
                               {"kind": "bank_mirror", "bank": 3, "of": 1}]})",
     .dramKB = 512},
};

INSTANTIATE_TEST_SUITE_P(Memory, Findings, ::testing::ValuesIn(kMemoryFaults),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Data lines: a few bits each way. A bit that the probe's 0xAA needs makes
// the library's probe fail.
std::vector<Case> dataLineFaults() {
    std::vector<Case> cases;
    for (unsigned bit : {0u, 3u, 6u, 7u}) {
        for (unsigned value : {0u, 1u}) {
            Case c;
            c.name = "data_bit_" + std::to_string(bit) + (value ? "_high" : "_low");
            c.keys = std::string(value ? "data_stuck1=" : "data_stuck0=") + std::to_string(bit);
            c.args = {};
            c.expected = R"({"databus": [{"kind": "data_bit_stuck", "bit": )" + std::to_string(bit) + R"(, "value": )" +
                         std::to_string(value) + "}]}";
            if (((0xAA >> bit) & 1) != value) c.expected.insert(1, probeFailed() + ", ");
            cases.push_back(c);
        }
    }
    Case shorted{.name = "data_bits_1_3_shorted",
                 .keys = "data_short=1:3",
                 .args = {},
                 .expected = R"({"databus": [{"kind": "data_bits_shorted", "bits": [1, 3]}]})"};
    cases.push_back(shorted);
    Case shortedApart{
        .name = "data_bits_0_5_shorted",
        .keys = "data_short=0:5",
        .args = {},
        .expected = "{" + probeFailed() + R"(, "databus": [{"kind": "data_bits_shorted", "bits": [0, 5]}]})"};
    cases.push_back(shortedApart);
    // Wrong values that are neither stuck nor shorted bits: each pattern that
    // shows one, with what was written and what was read.
    const auto wrong = [](unsigned written, unsigned read, const std::string& bank) {
        std::string bits;
        for (unsigned bit = 0; bit < 8; bit++)
            if (((written ^ read) >> bit) & 1) bits += (bits.empty() ? "" : ",") + std::to_string(bit);
        return R"({"kind": "data_bits_wrong", "written": )" + std::to_string(written) + R"(, "read": )" +
               std::to_string(read) + R"(, "bits": [)" + bits + R"(], "bank": )" + bank + "}";
    };
    Case crossed{.name = "data_lines_2_5_crossed_on_writes", .keys = "data_cross=2:5", .args = {}};
    crossed.expected = "{" + probeFailed() + R"(, "databus": [)" + wrong(0x04, 0x20, "null") + ", " +
                       wrong(0x20, 0x04, "null") + ", " + wrong(0xFB, 0xDF, "null") + ", " + wrong(0xDF, 0xFB, "null") +
                       "]}";
    cases.push_back(crossed);
    // Bit 7 reads 0 whenever seven or more bits are set: 0xFF and the seven
    // walking zeros that keep bit 7.
    Case droop{.name = "data_bit_7_droops_under_load", .keys = "data_droop=7", .args = {}};
    droop.expected = R"({"databus": [)" + wrong(0xFF, 0x7F, "null");
    for (unsigned bit = 0; bit < 7; bit++)
        droop.expected += ", " + wrong(0xFF & ~(1u << bit), 0x7F & ~(1u << bit), "null");
    droop.expected += "]}";
    cases.push_back(droop);
    // Bits stuck high at the first byte of bank 0 (bit 2) and of bank 1 (bit
    // 3) of a 512 KB card: no data line, but each wrong echo is a finding of
    // its bank, apart even where both banks read wrong.
    Case perBank{.name = "bits_high_at_the_start_of_each_bank",
                 .keys = "dram=512,stuck1=0x00000:0x04,stuck1=0x40000:0x08",
                 .args = {},
                 .dramKB = 512};
    perBank.expected = "{" + probeFailed() + R"(, "databus": [)";
    std::string separator;
    for (unsigned written : {0x00u, 0xFFu, 0x01u, 0xFEu, 0x02u, 0xFDu, 0x04u, 0xFBu, 0x08u, 0xF7u, 0x10u, 0xEFu, 0x20u,
                             0xDFu, 0x40u, 0xBFu, 0x80u, 0x7Fu}) {
        for (auto [bank, bit] : {std::pair{0u, 0x04u}, std::pair{1u, 0x08u}}) {
            if (written & bit) continue;
            perBank.expected += separator + wrong(written, written | bit, std::to_string(bank));
            separator = ", ";
        }
    }
    perBank.expected += "]}";
    cases.push_back(perBank);
    // Data lines crossed beside a cell of bank 1 at the second byte tried:
    // the crossed bits stay the bus's, and the cell is bank 1's, also where
    // it reads them crossed.
    Case crossedBesideACell{.name = "data_lines_crossed_beside_a_cell",
                            .keys = "dram=512,data_cross=2:5,stuck1=0x40400:0x01",
                            .args = {},
                            .dramKB = 512};
    crossedBesideACell.expected = "{" + probeFailed() + R"(, "databus": [)" + wrong(0x04, 0x20, "null") + ", " +
                                  wrong(0x04, 0x21, "1") + ", " + wrong(0x20, 0x04, "null") + ", " +
                                  wrong(0x20, 0x05, "1") + ", " + wrong(0xFB, 0xDF, "null") + ", " +
                                  wrong(0xDF, 0xFB, "null");
    for (unsigned written : {0x00u, 0xFEu, 0x02u, 0x08u, 0x10u, 0x40u, 0x80u})
        crossedBesideACell.expected += ", " + wrong(written, written | 1, "1");
    crossedBesideACell.expected += "]}";
    cases.push_back(crossedBesideACell);
    // A bit stuck low at the first byte of the one bank of a 256 KB card: a
    // cell of that bank, not a data line, though no other bank can tell.
    Case oneBank{.name = "bit_low_at_the_start_of_the_only_bank",
                 .keys = "dram=256,stuck0=0x00000:0x08",
                 .args = {},
                 .dramKB = 256};
    oneBank.expected = "{" + probeFailed() + R"(, "databus": [)";
    separator.clear();
    for (unsigned written : {0xFFu, 0x08u, 0xFEu, 0xFDu, 0xFBu, 0xEFu, 0xDFu, 0xBFu, 0x7Fu}) {
        oneBank.expected += separator + wrong(written, written & ~0x08u, "0");
        separator = ", ";
    }
    oneBank.expected += "]}";
    cases.push_back(oneBank);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DataLines, Findings, ::testing::ValuesIn(dataLineFaults()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

const Case kVoiceAndClockFaults[] = {
    {.name = "voice0_dead",
     .keys = "dead_voice=0",
     .args = {},
     .expected = R"({"voices": [{"kind": "voice_dead", "voice": 0}]})"},
    {.name = "voices_13_and_31_dead",
     .keys = "dead_voice=13,dead_voice=31",
     .args = {},
     .expected = R"({"voices": [{"kind": "voice_dead", "voice": 13}, {"kind": "voice_dead", "voice": 31}]})"},
    // Its counter only counts up: backward it wraps forward from the loop
    // end, and the bidirectional loop hangs at its end, turning each frame.
    {.name = "voice7_never_backward",
     .keys = "no_backward=7",
     .args = {},
     .expected = R"({"voices": [{"kind": "voice_feature", "voice": 7, "feature": "backward"},
                                {"kind": "voice_feature", "voice": 7, "feature": "bidirectional"}]})"},
    // Run alone, rate does not know that voice 0 is dead: a voice that does
    // not move is not the clock.
    {.name = "voice0_dead_under_rate_alone", .keys = "dead_voice=0", .args = {"--only=rate"}},
    {.name = "clock_fast", .keys = "rate=6000", .args = {}, .ratePpm = 6000},
    {.name = "clock_slow", .keys = "rate=-8000", .args = {}, .ratePpm = -8000},
    {.name = "clock_a_little_off", .keys = "rate=2500", .args = {}, .ratePpm = 2500},
};

INSTANTIATE_TEST_SUITE_P(VoicesAndClock, Findings, ::testing::ValuesIn(kVoiceAndClockFaults),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace check_test
