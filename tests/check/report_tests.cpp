// The report's line for each kind of finding, and what the JSON document
// keeps of a skipped check: what a repairer reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "JsonSchema.h"
#include "Report.h"
#include "TestPlatform.h"

namespace check_test {
namespace {

// One row of the table: the name becomes the test's name, and the text is the whole line the
// report must give for the finding. Names must differ from row to row and hold only letters,
// digits and underscores, or googletest refuses them.
struct Line {
    std::string name;
    check::Finding finding;
    std::string text;
};

// googletest finds this through the namespace of Line, so it has to stay beside the struct.
// Without it a failure would dump the parameter's bytes instead of the row's name.
void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }

class Describe : public ::testing::TestWithParam<Line> {};

// The text is built in a check::Line local to this function, so it is copied into a string before
// that buffer goes away.
std::string describe(const check::Finding& f) {
    check::Line line;
    check::describe(f, line);
    return std::string(line.view());
}

TEST_P(Describe, OneLinePerFinding) { EXPECT_EQ(describe(GetParam().finding), GetParam().text); }

// Takes the finding by value and hands it back changed, so a table row can attach the observed
// text in one expression. Rows that skip this expect no observed text after the description, as in
// "address line A4 stuck low".
check::Finding seen(check::Finding f, std::string_view text) {
    f.seen = text;  // a literal
    return f;
}

// The expected texts hold values worked out from the arguments. Bank 3 starts at 3 * 256 = 768 KB;
// 0x04 written and 0x20 read differ by 0x24, so bits 2 and 5 are wrong; a mask with bits 3 and 9
// set names A3 and A9; 0x55 against 0xd5 gives xor 0x80. Register numbers 0x102 and 0x103 must
// come out as the two select ports, not as registers.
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
    Line{"address_line_stuck", seen(check::addressLineStuck(12, std::nullopt), "0x01000 reads as 0x00000"),
         "address line A12 stuck low or high: 0x01000 reads as 0x00000"},
    Line{"address_line_stuck_low", check::addressLineStuck(4, 0), "address line A4 stuck low"},
    Line{"address_line_stuck_high", check::addressLineStuck(4, 1), "address line A4 stuck high"},
    Line{"address_lines_shorted", check::addressLinesShorted((1u << 3) | (1u << 9)), "address lines A3 and A9 shorted"},
    Line{"address_lines_bridged",
         seen(check::addressLinesShorted((1u << 4) | (1u << 5) | (1u << 6) | (1u << 19)), "seen"),
         "address lines A4, A5, A6 and A19 shorted: seen"},
    Line{"register_bit", seen(check::registerBit(0x09, 5, 9), "wrote 0xffff, read 0xfdff"),
         "register 0x09 voice 5 bit 9: wrote 0xffff, read 0xfdff"},
    Line{"voice_select_bit", check::registerBit(0x102, 19, 4), "voice select port voice 19 bit 4"},
    Line{"register_select_bit", check::registerBit(0x103, 0, 7), "register select port voice 0 bit 7"},
    Line{"voice_dead", check::voiceDead(13), "voice 13 is dead: its position never moves"},
    Line{"voice_feature", seen(check::voiceFeature(7, "backward"), "position 0x01c9c"),
         "voice 7 backward: position 0x01c9c"},
    Line{"irq_missing", check::irqMissing(20, "volume"), "voice 20 volume interrupt"},
    Line{"rate", check::rate(32, 19410, 19294), "19410 Hz at 32 voices (expected 19294)"},
    Line{"cell", check::cell(0xC1234, 0x55, 0xD5), "0xc1234: expected 0x55, read 0xd5 (xor 0x80)"},
};

// Each row runs as a test of its own under its name, so one wrong text does not hide the others.
INSTANTIATE_TEST_SUITE_P(Kinds, Describe, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<Line>& info) { return info.param.name; });

// A kind added without a line above, or without a name of its own, fails
// here: each kind's first line is named after the kind.
TEST(Describe, EveryKindHasItsNameAndALineAbove) {
    std::set<std::string_view> names;
    // The cast takes the kinds to be numbered from 0 up to kKindCount without gaps.
    for (std::size_t k = 0; k < check::kKindCount; k++) {
        const auto kind = static_cast<check::Kind>(k);
        const std::string_view name = check::kindName(kind);
        EXPECT_FALSE(name.empty()) << "kind " << k;
        // insert() reports false in second when the name is already in the set, which is how two
        // kinds sharing a name are caught.
        EXPECT_TRUE(names.insert(name).second) << name << " names two kinds";
        // find_if stops at the first row of the kind, so only that row has to carry the kind's
        // name. Variants such as bank_hole's neighbours or probe_failed_no_dram must come after
        // the plain row of their kind.
        const auto line =
            std::find_if(std::begin(kLines), std::end(kLines), [&](const Line& l) { return l.finding.kind == kind; });
        // This has to be an ASSERT: it leaves the test before the next line reads through the end
        // iterator.
        ASSERT_NE(line, std::end(kLines)) << name << " has no line in the report's tests";
        EXPECT_EQ(line->name, name);
    }
}

// The whole document of one report, as main writes it.
std::string jsonOf(std::optional<check::CardFound> card, const std::vector<const check::CheckResult*>& checks) {
    // Throws away whatever was written earlier, so that the string taken below holds this report
    // alone.
    check_test::takeOutput();
    check::Report report;
    // The true asks for the JSON document; the text report further down passes false.
    check::beginReport(report, true, card);
    for (const check::CheckResult* c : checks) check::reportCheck(report, *c);
    // The report must be ended before the output is taken, or the string would not be a complete
    // document to parse.
    check::endReport(report);
    const std::string doc = check_test::takeOutput();
    // Every document made through this helper is also held to the schema, an empty fault meaning
    // that it conforms. Malformed JSON makes parse throw, which fails the test too.
    EXPECT_EQ(check_test::schemaFault(nlohmann::json::parse(doc)), "") << doc;
    return doc;
}

// Covers the two kinds of absence: a check without findings still has an empty array, while a card
// that was not found is null rather than a missing key.
TEST(Json, ASkippedCheckKeepsItsReasonAndNoCardIsNull) {
    check::CheckResult skipped;
    skipped.start("address");
    skipped.skip("bank 0 is not present");
    const auto doc = nlohmann::json::parse(jsonOf(check::CardFound{0x220, 768}, {&skipped}));
    EXPECT_EQ(doc["card"]["dram_kb"], 768);
    EXPECT_EQ(doc["checks"][0]["result"], "skip");
    EXPECT_EQ(doc["checks"][0]["reason"], "bank 0 is not present");
    EXPECT_EQ(doc["checks"][0]["findings"], nlohmann::json::array());

    const auto none = nlohmann::json::parse(jsonOf(std::nullopt, {}));
    EXPECT_TRUE(none["card"].is_null());
    EXPECT_EQ(none["checks"], nlohmann::json::array());
}

// The document is written by hand, a piece at a time: it must be the one
// the JSON library writes for the same values, byte for byte, with every
// kind of field (null, number, word, list), the march's figures and a
// string that needs escapes.
TEST(Json, ByteForByteWhatTheLibraryWrites) {
    check::CheckResult found;
    found.start("databus");
    // The three findings are chosen for their fields: a bank that is null, an optional reason that
    // is present, then a bank that is a number.
    found.add(check::dataBitsWrong(0x04, 0x20, std::nullopt));
    found.add(check::probeFailed(0x260, true));
    found.add(check::dataBitsWrong(0xFF, 0x7F, 1));
    found.result = check::Result::Fail;
    check::CheckResult marched;
    marched.start("march");
    marched.add(check::cell(0x12345, 0xAA, 0xA2));
    // The error figures are expected in the document for this result only; the other two leave the
    // flag alone and their expected objects have no such keys.
    marched.hasTotals = true;
    marched.errors = 3;
    // The figures agree with the finding above: 0x12345 lies below 256 KB, so in bank 0, and 0xAA
    // xor 0xA2 is 0x08, so the errors stand at bit 3.
    marched.errorsPerBank = {3, 0, 0, 0};
    marched.errorsPerBit = {0, 0, 0, 3, 0, 0, 0, 0};
    marched.result = check::Result::Fail;
    check::CheckResult odd;
    odd.start("rate");
    // Holds a quote, a backslash, a newline and a control character, each of which JSON must
    // escape. The same literal goes into the expected object, where the library does the escaping.
    odd.skip("a \"quoted\" \\ reason\n\x01");

    // ordered_json keeps keys in the order they are assigned, where the plain json type sorts
    // them. The order of the assignments below is therefore part of what is tested.
    nlohmann::ordered_json expected;
    expected["card"] = {{"base", 0x220}, {"dram_kb", 1024}};
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    nlohmann::ordered_json c;
    c["name"] = "databus";
    c["result"] = "fail";
    nlohmann::ordered_json f1, f2, f3;
    f1["kind"] = "data_bits_wrong";
    f1["written"] = 4;
    f1["read"] = 32;
    // The bits come from written xor read: 4 xor 32 is 36, which is bits 2 and 5.
    f1["bits"] = {2, 5};
    f1["bank"] = nullptr;
    f2["kind"] = "probe_failed";
    f2["base"] = 0x260;
    f2["reason"] = "no DRAM answers";
    f3["kind"] = "data_bits_wrong";
    f3["written"] = 255;
    f3["read"] = 127;
    f3["bits"] = {7};
    f3["bank"] = 1;
    c["findings"] = {f1, f2, f3};
    checks.push_back(c);
    nlohmann::ordered_json m;
    m["name"] = "march";
    m["result"] = "fail";
    nlohmann::ordered_json cell;
    cell["kind"] = "cell";
    cell["address"] = 0x12345;
    cell["expected"] = 0xAA;
    cell["actual"] = 0xA2;
    // The array is spelled out because bare braces around a single JSON value can be taken as a
    // copy of that value, depending on the compiler, instead of a list of one.
    m["findings"] = nlohmann::ordered_json::array({cell});
    m["errors"] = 3;
    m["errors_per_bank"] = {3, 0, 0, 0};
    m["errors_per_bit"] = {0, 0, 0, 3, 0, 0, 0, 0};
    checks.push_back(m);
    nlohmann::ordered_json r;
    r["name"] = "rate";
    r["result"] = "skip";
    r["findings"] = nlohmann::ordered_json::array();
    r["reason"] = "a \"quoted\" \\ reason\n\x01";
    checks.push_back(r);
    expected["checks"] = checks;

    // dump(2) indents by two blanks and ends without a newline, so the one that closes the report
    // is added here.
    EXPECT_EQ(jsonOf(check::CardFound{0x220, 1024}, {&found, &marched, &odd}), expected.dump(2) + "\n");
    nlohmann::ordered_json noCard;
    noCard["card"] = nullptr;
    noCard["checks"] = nlohmann::ordered_json::array();
    EXPECT_EQ(jsonOf(std::nullopt, {}), noCard.dump(2) + "\n");
}

// A check with more findings than its result keeps: the text says how many
// more there were, and the JSON document has them as findings_not_shown.
TEST(Report, FindingsBeyondWhatAResultKeepsAreCounted) {
    check::CheckResult many;
    many.start("registers");
    // Goes three findings past the limit, each on a voice of its own so that the lines can be told
    // apart.
    for (unsigned voice = 0; voice < check::CheckResult::kMaxFindings + 3; voice++)
        many.add(check::registerBit(0x01, voice, 2), "wrote 0x0004, read 0x0000");
    // Turns the findings into a failed verdict, which the closing "1 of 1 checks failed" below
    // depends on.
    many.failOnFindings();
    EXPECT_EQ(many.findings().size(), check::CheckResult::kMaxFindings);
    EXPECT_EQ(many.notShown(), 3u);

    const auto doc = nlohmann::json::parse(jsonOf(check::CardFound{0x220, 1024}, {&many}));
    EXPECT_EQ(doc["checks"][0]["findings"].size(), check::CheckResult::kMaxFindings);
    EXPECT_EQ(doc["checks"][0]["findings_not_shown"], 3);

    check_test::takeOutput();
    check::Report report;
    check::beginReport(report, false, check::CardFound{0x220, 1024});
    check::reportCheck(report, many);
    check::endReport(report);
    const std::string text = check_test::takeOutput();
    // The searched text runs from the last finding kept through to the summary, so nothing may
    // come between them. Voice 31 being the last one shown ties this text to a limit of 32
    // findings; voices 32 to 34 are the three counted.
    EXPECT_NE(text.find("register 0x01 voice 31 bit 2: wrote 0x0004, read 0x0000\n"
                        "                 3 more findings not shown\n1 of 1 checks failed.\n"),
              std::string::npos)
        << text;
}

// A full pool keeps the finding, its seen text cut at the pool's end.
TEST(Report, SeenTextsBeyondThePoolAreCut) {
    check::CheckResult result;
    result.start("voices");
    // Eight texts of 300 bytes ask for 2400 in all, more than the pool holds.
    const std::string seen(300, 'x');
    for (unsigned voice = 0; voice < 8; voice++) result.add(check::voiceFeature(voice, "loop"), seen);
    ASSERT_EQ(result.findings().size(), 8u);
    std::size_t total = 0;
    for (const check::Finding& f : result.findings()) total += f.seen.size();
    // The sum must be the whole pool: a text that does not fit is cut to the room left, not
    // dropped.
    EXPECT_EQ(total, check::CheckResult::kPoolBytes);
    constexpr std::size_t whole = check::CheckResult::kPoolBytes / 300;  // the texts that fit whole
    // Keeps the index of the cut finding at 6 or less, so that finding 7 comes after it. With a
    // pool of 1000 bytes, for example, three texts would fit whole, the fourth would keep 100
    // bytes and the rest none.
    static_assert(whole < 7, "the last finding's text finds the pool full");
    EXPECT_EQ(result.findings()[whole - 1].seen.size(), 300u);
    EXPECT_EQ(result.findings()[whole].seen.size(), check::CheckResult::kPoolBytes - whole * 300);
    EXPECT_EQ(result.findings()[7].seen.size(), 0u);
    // Losing text is not losing a finding, so the count of findings not shown stays at zero.
    EXPECT_EQ(result.notShown(), 0u);
}

// The schema check itself, against documents that break the manual's
// schema one way each (and the shapes it must let pass).
struct SchemaCase {
    // Shown through SCOPED_TRACE when the case fails.
    const char* name;
    const char* doc;
    // True where the schema must accept the document, false where it must report a fault.
    bool keeps;
};

TEST(Json, TheManualsSchemaRefusesWhatItDoesNotDocument) {
    // The documents give the card's base as 544, which is 0x220, since JSON has no hexadecimal
    // numbers.
    const SchemaCase cases[] = {
        {"no card", R"({"card": null, "checks": [{"name": "detect", "result": "pass", "findings": []}]})", true},
        {"probe failed without its reason",
         R"({"card": null, "checks": [{"name": "detect", "result": "fail", "findings": [{"kind": "probe_failed", "base": 544}]}]})",
         true},
        {"the march's figures",
         R"({"card": {"base": 544, "dram_kb": 1024}, "checks": [{"name": "march", "result": "pass", "findings": [],
            "errors": 0, "errors_per_bank": [0, 0, 0, 0], "errors_per_bit": [0, 0, 0, 0, 0, 0, 0, 0]}]})",
         true},
        {"an unknown kind",
         R"({"card": null, "checks": [{"name": "banks", "result": "fail", "findings": [{"kind": "bank_gone", "bank": 1}]}]})",
         false},
        {"a field the kind does not have",
         R"({"card": null, "checks": [{"name": "banks", "result": "fail", "findings": [{"kind": "bank_absent", "bank": 1, "kb": 3}]}]})",
         false},
        {"a kind without a field it must have",
         R"({"card": null, "checks": [{"name": "banks", "result": "fail", "findings": [{"kind": "bank_mirror", "bank": 1}]}]})",
         false},
        {"a result word of its own", R"({"card": null, "checks": [{"name": "banks", "result": "ok", "findings": []}]})",
         false},
        {"a reason on a check that ran",
         R"({"card": null, "checks": [{"name": "banks", "result": "pass", "findings": [], "reason": "x"}]})", false},
        {"a check field of its own",
         R"({"card": null, "checks": [{"name": "banks", "result": "pass", "findings": [], "took_ms": 3}]})", false},
        {"a card with more than its two fields", R"({"card": {"base": 544, "dram_kb": 1024, "irq": 5}, "checks": []})",
         false},
        {"errors per bank not four",
         R"({"card": null, "checks": [{"name": "march", "result": "pass", "findings": [], "errors": 0,
            "errors_per_bank": [0, 0, 0]}]})",
         false},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = check_test::schemaFault(nlohmann::json::parse(c.doc));
        // Compares acceptance with what the case wants, so both a fault missed and a fault
        // invented fail; the message then shows the fault, if there was one. EXPECT lets the
        // remaining cases run.
        EXPECT_EQ(fault.empty(), c.keeps) << fault;
    }
}

}  // namespace
}  // namespace check_test
