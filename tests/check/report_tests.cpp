// The report's line for each kind of finding, and what the JSON document
// keeps of a skipped check: what a repairer reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "Finding.h"
#include "Report.h"

namespace check_test {
namespace {

struct Line {
    std::string name;
    check::Finding finding;
    std::string text;
};

void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }

class Describe : public ::testing::TestWithParam<Line> {};

TEST_P(Describe, OneLinePerFinding) { EXPECT_EQ(check::describe(GetParam().finding), GetParam().text); }

check::Finding seen(check::Finding f, std::string text) {
    f.seen = std::move(text);
    return f;
}

const Line kLines[] = {
    Line{"second_card", check::secondCard(0x240), "a second card answers at 0x240"},
    Line{"probe_failed", check::probeFailed(0x210),
         "the card at 0x210 fails the detection probe (0xaa at DRAM 0, 0x55 at 1)"},
    Line{"probe_failed_no_dram", check::probeFailed(0x260, true),
         "the card at 0x260 fails the detection probe (0xaa at DRAM 0, 0x55 at 1): no DRAM answers"},
    Line{"bank_absent", check::bankAbsent(3), "bank 3 (768-1023 KB) absent"},
    Line{"bank_hole", check::bankHole(1), "bank 1 (256-511 KB) absent below a present bank"},
    Line{"bank_mirror", seen(check::bankMirror(2, 1), "as it says"), "bank 2 (512-767 KB) mirrors bank 1: as it says"},
    Line{"bank_partial", check::bankPartial(0, 64), "bank 0 (0-255 KB) answers only in part: 64 KB answer"},
    Line{"data_bit_stuck", check::dataBitStuck(6, 0), "data bit 6 stuck at 0"},
    Line{"data_bits_shorted", check::dataBitsShorted(1, 3), "data bits 1 and 3 shorted"},
    Line{"data_bits_wrong", check::dataBitsWrong(0x04, 0x20, std::nullopt), "0x04 written, 0x20 read: bits 2, 5 wrong"},
    Line{"data_bits_wrong_in_a_bank", check::dataBitsWrong(0xFF, 0x7F, 1),
         "0xff written, 0x7f read in bank 1: bit 7 wrong"},
    Line{"address_line_stuck", check::addressLineStuck(12, std::nullopt, "0x01000 reads as 0x00000"),
         "address line A12 stuck low or high: 0x01000 reads as 0x00000"},
    Line{"address_line_stuck_low", check::addressLineStuck(4, 0, ""), "address line A4 stuck low"},
    Line{"address_line_stuck_high", check::addressLineStuck(4, 1, ""), "address line A4 stuck high"},
    Line{"address_lines_shorted", check::addressLinesShorted({3, 9}, ""), "address lines A3 and A9 shorted"},
    Line{"address_lines_bridged", check::addressLinesShorted({4, 5, 6, 19}, "seen"),
         "address lines A4, A5, A6 and A19 shorted: seen"},
    Line{"register_bit", check::registerBit(0x09, 5, 9, "wrote 0xffff, read 0xfdff"),
         "register 0x09 voice 5 bit 9: wrote 0xffff, read 0xfdff"},
    Line{"voice_select_bit", check::registerBit(0x102, 19, 4, ""), "voice select port voice 19 bit 4"},
    Line{"register_select_bit", check::registerBit(0x103, 0, 7, ""), "register select port voice 0 bit 7"},
    Line{"voice_dead", check::voiceDead(13), "voice 13 is dead: its position never moves"},
    Line{"voice_feature", check::voiceFeature(7, "backward", "position 0x01c9c"), "voice 7 backward: position 0x01c9c"},
    Line{"irq_missing", check::irqMissing(20, "volume", ""), "voice 20 volume interrupt"},
    Line{"rate", check::rate(32, 19410, 19294), "19410 Hz at 32 voices (expected 19294)"},
    Line{"cell", check::cell(0xC1234, 0x55, 0xD5), "0xc1234: expected 0x55, read 0xd5 (xor 0x80)"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Describe, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<Line>& info) { return info.param.name; });

// A kind added without a line above, or without a name of its own, fails
// here: each kind's first line is named after the kind.
TEST(Describe, EveryKindHasItsNameAndALineAbove) {
    std::set<std::string_view> names;
    for (std::size_t k = 0; k < check::kKindCount; k++) {
        const auto kind = static_cast<check::Kind>(k);
        const std::string_view name = check::kindName(kind);
        EXPECT_FALSE(name.empty()) << "kind " << k;
        EXPECT_TRUE(names.insert(name).second) << name << " names two kinds";
        const auto line =
            std::find_if(std::begin(kLines), std::end(kLines), [&](const Line& l) { return l.finding.kind == kind; });
        ASSERT_NE(line, std::end(kLines)) << name << " has no line in the report's tests";
        EXPECT_EQ(line->name, name);
    }
}

TEST(Json, ASkippedCheckKeepsItsReasonAndNoCardIsNull) {
    check::Report report;
    report.card = check::CardFound{0x220, 768};
    check::CheckResult skipped{"address"};
    skipped.result = check::Result::Skip;
    skipped.reason = "bank 0 is not present";
    report.checks.push_back(skipped);
    const auto doc = nlohmann::json::parse(check::formatJson(report));
    EXPECT_EQ(doc["card"]["dram_kb"], 768);
    EXPECT_EQ(doc["checks"][0]["result"], "skip");
    EXPECT_EQ(doc["checks"][0]["reason"], "bank 0 is not present");
    EXPECT_EQ(doc["checks"][0]["findings"], nlohmann::json::array());

    EXPECT_TRUE(nlohmann::json::parse(check::formatJson(check::Report{}))["card"].is_null());
}

}  // namespace
}  // namespace check_test
