// The streaming JSON writer against nlohmann's: each document of a table,
// held as an ordered_json, is written member by member through the writer
// and must come out as the very bytes of its dump(2). Then the calls out of
// place, which break the writer, and the depth it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "Json.h"

namespace check_test {
namespace {

using Document = nlohmann::ordered_json;

// The sink shared by the tests. It outlives each writer, so it has to be cleared before a new one
// starts, or the text of the case before would stand in front of the next.
std::string written;
void capture(std::string_view text) { written.append(text); }

// Drives the writer through a document as a program would build it.
void write(check::JsonWriter& w, const Document& value) {
    // Recursion follows the document: a container is opened, its members are written by the same
    // function, and it is closed, so the writer nests as deep as the document does.
    switch (value.type()) {
        case Document::value_t::object:
            check::jsonBeginObject(w);
            for (const auto& [key, member] : value.items()) {
                check::jsonKey(w, key);
                write(w, member);
            }
            check::jsonEndObject(w);
            break;
        case Document::value_t::array:
            check::jsonBeginArray(w);
            for (const Document& member : value) write(w, member);
            check::jsonEndArray(w);
            break;
        case Document::value_t::null: check::jsonNull(w); break;
        case Document::value_t::boolean: check::jsonBool(w, value.get<bool>()); break;
        case Document::value_t::number_integer:
        // The library's parser stores 4294967296 as unsigned and -1 as signed, so both kinds come
        // here. An unsigned value above the int64_t maximum would not survive the conversion; the
        // documents of the table stay within it.
        case Document::value_t::number_unsigned: check::jsonInteger(w, value.get<int64_t>()); break;
        case Document::value_t::string: check::jsonString(w, value.get_ref<const std::string&>()); break;
        // A floating-point number would end here. FAIL() returns from this call alone, which is
        // why the function must return void; the calls further out go on with their next member.
        default: FAIL() << "the writer has no " << value.type_name();
    }
}

// Clears the sink first, so the result is this document alone. The writer is gone on return, so
// whoever wants to know whether it was complete passes a pointer for the answer.
std::string throughTheWriter(const Document& doc, bool* complete = nullptr) {
    written.clear();
    check::JsonWriter w = check::jsonWriter(capture);
    write(w, doc);
    if (complete != nullptr) *complete = check::jsonComplete(w);
    return written;
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
struct Case {
    std::string name;
    Document doc;
};

// GoogleTest finds this by the argument's type and prints the short name for a parameter instead
// of the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The report's shape: the card found, each check with its findings and
// figures.
Document report() {
    Document doc;
    // A braced list whose elements are pairs starting with a string becomes an object. JSON has no
    // hexadecimal, so 0x220 comes out as 544.
    doc["card"] = {{"base", 0x220}, {"dram_kb", 768}};
    Document checks = Document::array();
    Document banks;
    banks["name"] = "banks";
    banks["result"] = "fail";
    banks["findings"] = Document::array(
        {{{"kind", "bank_mirror"}, {"bank", 2}, {"of", 0}, {"line", 19}}, {{"kind", "bank_absent"}, {"bank", 3}}});
    checks.push_back(banks);
    Document march;
    march["name"] = "march";
    march["result"] = "fail";
    march["findings"] = Document::array(
        {{{"kind", "march_error"}, {"address", 0x12345}, {"expected", 0xff}, {"read", 0xf7}, {"reason", nullptr}}});
    march["errors"] = 4;
    march["errors_per_bank"] = {4, 0, 0, 0};
    // Agrees with the finding above: 0xff expected and 0xf7 read differ by 0x08, which is bit 3,
    // so the fourth count holds the 4 errors.
    march["errors_per_bit"] = {0, 0, 0, 4, 0, 0, 0, 0};
    checks.push_back(march);
    Document address;
    address["name"] = "address";
    address["result"] = "skip";
    address["findings"] = Document::array();
    address["reason"] = "bank 0 is not present";
    checks.push_back(address);
    doc["checks"] = checks;
    return doc;
}

Document noCard() {
    Document doc;
    doc["card"] = nullptr;
    doc["checks"] = Document::array({{{"name", "detect"}, {"result", "fail"}, {"findings", Document::array()}}});
    return doc;
}

// A string of every byte from 0x01 to 0x7f, and 0x00 among them.
std::string everyAsciiByte() {
    // Built by count, since a plain "\0" literal would be taken as an empty string.
    std::string text(1, '\0');
    // The counter is an int because a signed char can't reach 0x80, and the loop would never end.
    for (int c = 1; c < 0x80; c++) text += static_cast<char>(c);
    return text;
}

// Wraps [1] in one more container per turn, objects on odd turns and arrays on even ones.
// nested(3) goes from [1] to {"in": [1]} to [{"in": [1]}, 2], three levels deep.
Document nested(int levels) {
    Document doc = Document::array({1});
    for (int i = 1; i < levels; i++) doc = i % 2 ? Document{{"in", doc}} : Document::array({doc, i});
    return doc;
}

// Strings here must be valid UTF-8, as dump() throws on anything else. Among the numbers, the
// int64_t minimum has no positive counterpart to negate into, and 10^18 and the number below it
// differ in digit count, 19 against 18.
const Case kCases[] = {
    {"report", report()},
    {"report_without_a_card", noCard()},
    {"empty_object", Document::object()},
    {"empty_array", Document::array()},
    {"nested_empties", Document::parse(R"({"a": {}, "b": [], "c": [[], {}, [[]]], "d": {"e": {}}})")},
    {"list_of_numbers", Document::parse("[0, 1, 2, 3, 9, 10, 99, 100, 1000000, 4294967296]")},
    {"negative_numbers", Document::parse("[-1, -9, -10, -11, -100, -65536, -4294967296]")},
    {"big_numbers", Document{{"max", std::numeric_limits<int64_t>::max()},
                             {"min", std::numeric_limits<int64_t>::min()},
                             {"min_plus_one", std::numeric_limits<int64_t>::min() + 1},
                             {"ten_to_the_18", int64_t{1'000'000'000'000'000'000}},
                             {"below_it", int64_t{999'999'999'999'999'999}},
                             {"zero", 0}}},
    {"strings_with_quotes", Document::array({"\"", "say \"hi\"", "\\", "a\\\"b", "'single'", "", "/"})},
    {"control_characters", Document::array({"\n\t\b\f\r", "line 1\nline 2", std::string("nul\0in", 6), "\x1f\x7f"})},
    {"every_ascii_byte", Document{{everyAsciiByte(), everyAsciiByte()}}},
    {"utf8_as_it_is", Document::array({"caf\xc3\xa9", "\xe2\x82\xac 5", "\xf0\x9f\x8e\xb5"})},
    {"keys_that_need_escapes", Document{{"a\"b", 1}, {"tab\there", 2}, {"", 3}}},
    {"booleans_and_null", Document::array({true, false, nullptr, Document{{"t", true}, {"n", nullptr}}})},
    {"one_member_each", Document{{"a", Document::array({Document{{"b", Document::array({1})}}})}}},
    {"members_in_the_order_given", Document{{"zeta", 1}, {"alpha", 2}, {"mid", 3}}},
    {"deepest", nested(check::kJsonDepth)},
    {"top_level_string", "just a string"},
    {"top_level_number", -42},
    {"top_level_null", nullptr},
    {"top_level_true", true},
};

class JsonWriterTest : public ::testing::TestWithParam<Case> {};

TEST_P(JsonWriterTest, WritesTheBytesNlohmannDumps) {
    const Case& c = GetParam();
    bool complete = false;
    // dump(2) indents by two spaces and ends without a newline, so a trailing newline from the
    // writer would fail here too.
    EXPECT_EQ(throughTheWriter(c.doc, &complete), c.doc.dump(2));
    EXPECT_TRUE(complete);
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonWriterTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Calls out of place, and what went out before the first of them.
struct Misuse {
    std::string name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*calls)(check::JsonWriter&);
    std::string out;
};

void PrintTo(const Misuse& m, std::ostream* os) { *os << m.name; }

class JsonWriterMisuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(JsonWriterMisuse, BreaksTheWriterWhichWritesNoMore) {
    const Misuse& m = GetParam();
    written.clear();
    check::JsonWriter w = check::jsonWriter(capture);
    m.calls(w);
    EXPECT_EQ(written, m.out);
    EXPECT_FALSE(check::jsonComplete(w));
    // Nothing mends it: not even the calls that would close the document.
    for (int i = 0; i < check::kJsonDepth + 1; i++) {
        // Both kinds of end are tried in each round, so whichever container is open meets its
        // match, and there are more rounds than the writer has levels.
        check::jsonEndObject(w);
        check::jsonEndArray(w);
    }
    EXPECT_EQ(written, m.out);
    EXPECT_FALSE(check::jsonComplete(w));
}

using namespace check;

const Misuse kMisuses[] = {
    {"value_in_an_object_without_a_key",
     [](JsonWriter& w) {
         jsonBeginObject(w);
         jsonInteger(w, 1);
         // Would be in order in an object still empty, but comes after the break and must leave no
         // trace.
         jsonKey(w, "a");
     },
     "{"},
    {"two_keys_in_a_row",
     [](JsonWriter& w) {
         jsonBeginObject(w);
         jsonKey(w, "a");
         jsonKey(w, "b");
         jsonNull(w);
     },
     "{\n  \"a\": "},
    {"key_in_an_array",
     [](JsonWriter& w) {
         jsonBeginArray(w);
         jsonKey(w, "a");
         // A null is a proper array element, so its absence from the text shows that the key
         // before it broke the writer.
         jsonNull(w);
     },
     "["},
    {"key_outside_everything", [](JsonWriter& w) { jsonKey(w, "a"); }, ""},
    {"object_closed_as_an_array",
     [](JsonWriter& w) {
         jsonBeginObject(w);
         jsonEndArray(w);
     },
     "{"},
    {"array_closed_as_an_object",
     [](JsonWriter& w) {
         jsonBeginArray(w);
         jsonBool(w, true);
         // Not even the newline that goes before a closing bracket may appear, so the text stops
         // right after true.
         jsonEndObject(w);
     },
     "[\n  true"},
    {"object_closed_after_a_key",
     [](JsonWriter& w) {
         jsonBeginObject(w);
         jsonKey(w, "a");
         jsonEndObject(w);
     },
     "{\n  \"a\": "},
    {"end_with_nothing_open", [](JsonWriter& w) { jsonEndObject(w); }, ""},
    {"second_document",
     [](JsonWriter& w) {
         jsonBeginArray(w);
         jsonEndArray(w);
         // The document was complete after the call before; this one must take that back as well
         // as write nothing.
         jsonBeginArray(w);
     },
     "[]"},
    {"second_value_at_the_top",
     [](JsonWriter& w) {
         jsonString(w, "a");
         jsonString(w, "b");
     },
     "\"a\""},
    {"deeper_than_the_writer_holds",
     [](JsonWriter& w) {
         // Runs kJsonDepth + 1 times, one begin too many. The expected text has eight brackets,
         // the last indented by 14 spaces, so it fits a depth of 8 and has to change along with
         // kJsonDepth.
         for (int i = 0; i <= kJsonDepth; i++) jsonBeginArray(w);
         jsonInteger(w, 1);
     },
     "[\n  [\n    [\n      [\n        [\n          [\n            [\n              ["},
};

INSTANTIATE_TEST_SUITE_P(Calls, JsonWriterMisuse, ::testing::ValuesIn(kMisuses),
                         [](const ::testing::TestParamInfo<Misuse>& info) { return info.param.name; });

TEST(JsonWriterState, CompleteOnlyOnceTheDocumentIsWhole) {
    written.clear();
    JsonWriter w = jsonWriter(capture);
    EXPECT_FALSE(jsonComplete(w));
    jsonBeginObject(w);
    jsonKey(w, "checks");
    jsonBeginArray(w);
    EXPECT_FALSE(jsonComplete(w));
    // Closes the inner array while the object is still open, so the document isn't whole yet.
    jsonEndArray(w);
    EXPECT_FALSE(jsonComplete(w));
    jsonEndObject(w);
    EXPECT_TRUE(jsonComplete(w));
    EXPECT_EQ(written, "{\n  \"checks\": []\n}");
}

}  // namespace
}  // namespace check_test
