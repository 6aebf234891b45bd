// The card check against the emulated card, healthy and with each fault the
// card can be given: every check reports exactly the findings the fault
// explains, with their places, and nothing anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CheckRun.h"

namespace check_test {
namespace {

struct Case {
    std::string name;  // the test's name
    std::string keys;  // card keys
    std::vector<std::string> args;
    // Findings by check, as JSON: {"address": [{"kind": ..., ...}], ...}. Every
    // check not named here must show none; rate findings are judged apart.
    std::string expected = "{}";
    unsigned base = 0x220;
    unsigned dramKB = 1024;
    long ratePpm = 0;                      // the card's clock error, for the rate findings
    std::optional<long long> marchErrors;  // the march check's error count, when it runs
    std::vector<std::string> skipped = {};  // checks that cannot run on this card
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

const std::string kAllButIrq = "detect,banks,databus,address,registers,voices,rate";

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
                c.args = {"--only", kAllButIrq + ",march"};
                c.marchErrors = 0;
            } else {
                c.args = {"--only", kAllButIrq};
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
     .args = {"--only", kAllButIrq + ",march"},
     .expected = R"({"march": [{"kind": "cell", "address": 74565, "expected": 255, "actual": 247},
                               {"kind": "cell", "address": 74565, "expected": 255, "actual": 247},
                               {"kind": "cell", "address": 74565, "expected": 170, "actual": 162},
                               {"kind": "cell", "address": 74565, "expected": 170, "actual": 162}]})",
     .marchErrors = 4},
    {.name = "cell_bits_high_in_bank3",
     .keys = "stuck1=0xC1234:0x81",
     .args = {"--only", kAllButIrq + ",march"},
     .expected = R"({"march": [{"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 0, "actual": 129},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 85, "actual": 213},
                               {"kind": "cell", "address": 791092, "expected": 170, "actual": 171},
                               {"kind": "cell", "address": 791092, "expected": 170, "actual": 171}]})",
     .marchErrors = 8},
};

INSTANTIATE_TEST_SUITE_P(Cells, Findings, ::testing::ValuesIn(kCellFaults),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace check_test
