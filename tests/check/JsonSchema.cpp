/*
 * Checks a parsed JSON document against rules taken from the text of the manual page. The first
 * call of schemaFault() reads the page twice, once for the kinds of finding and their fields and
 * once for the words in bold; both results then serve every later call in the process. The
 * document is walked from the outside in: the card, the list of checks, each check's fields, then
 * each finding. The walk stops at the first breach and returns it as a sentence, so one answer can
 * hide further faults.
 */
#include "JsonSchema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace check_test {
namespace {

using Json = nlohmann::json;

// A kind of finding: its fields, and those the page gives only "when" or
// "only when" something holds.
struct KindFields {
    // Holds the optional fields as well; optional is the subset of them that a finding may leave
    // out.
    std::set<std::string> fields;
    std::set<std::string> optional;
};

// Depth rises before the test and falls after it, so both brackets go along with their content:
// "base (a, b); reason" becomes "base ; reason", and the inner comma can no longer split a field.
// A closing bracket without an opening one is kept, while one left open swallows the rest.
std::string withoutBrackets(const std::string& text) {
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '[') depth++;
        if (depth == 0) out += c;
        if ((c == ')' || c == ']') && depth > 0) depth--;
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t");
    // Text of blanks alone gives an empty string; substr() would throw if begin were npos.
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// The JSON section's list of kinds: `.IP "kind" 4` and, up to the next
// entry, its fields in prose: "bank, of", "base (...); reason, only when
// ...", "bits: [a, b]". A field is a piece between commas and semicolons
// that is one lower-case word once what is in brackets and what follows a
// colon are gone; a piece of prose right after a field that starts with
// "only" makes that field optional.
std::map<std::string, KindFields> readKinds() {
    std::ifstream page(GUS_CHECK_MANUAL);
    std::map<std::string, KindFields> kinds;
    std::string line, kind, prose;
    bool inJson = false;
    // Turns the prose gathered for the open entry into fields. It does nothing while no entry is
    // open, so it can be called at every place where one might end.
    const auto finish = [&] {
        if (kind.empty()) return;
        KindFields& k = kinds[kind];
        std::string last;
        std::stringstream pieces(withoutBrackets(prose));
        for (std::string piece; std::getline(pieces, piece, ',');) {
            std::stringstream parts(piece);
            for (std::string part; std::getline(parts, part, ';');) {
                // The brackets are already gone here, so "bits: [a, b]" arrives as "bits: " and is
                // cut to "bits". Without a colon the whole part is kept.
                const std::string word = trimmed(part.substr(0, part.find(':')));
                if (std::regex_match(word, std::regex("[a-z_]+"))) {
                    k.fields.insert(word);
                    last = word;
                } else {
                    // In "reason, only when ..." the second piece has blanks, so it is no field,
                    // and it marks reason as optional. Any piece of prose clears last, so a later
                    // "only" cannot reach back past it.
                    if (!last.empty() && word.rfind("only", 0) == 0) k.optional.insert(last);
                    last.clear();
                }
            }
        }
        kind.clear();
        prose.clear();
    };
    const std::regex entry("\\.IP \"([a-z_]+)\" 4");
    for (std::smatch m; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inJson = line == ".SH JSON";
        if (!inJson) continue;
        if (std::regex_match(line, m, entry)) {
            finish();
            kind = m[1];
        } else if (line == ".RE") {
            // With the entry closed, text after the list is no longer added to the last kind's
            // prose.
            finish();
        } else if (!kind.empty() && line.rfind(".", 0) != 0) {
            prose += " " + line;
        } else if (!kind.empty()) {
            // Of a macro line only the arguments count: ".B bank" adds "bank", and a macro without
            // arguments adds nothing.
            prose += " " + line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ') + 1);
        }
    }
    // Lines outside the section are skipped before they can close an entry, so one still open at
    // its end is closed here.
    finish();
    return kinds;
}

// The words the JSON section sets in bold (.B name, .BR name ...): the
// fields of a check are among them.
std::set<std::string> readBoldWords() {
    std::ifstream page(GUS_CHECK_MANUAL);
    std::set<std::string> words;
    std::string line;
    bool inJson = false;
    const std::regex bold(R"re(\.BR? ([a-z_]+)( .*)?)re");
    for (std::smatch m; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inJson = line == ".SH JSON";
        if (inJson && std::regex_match(line, m, bold)) words.insert(m[1]);
    }
    return words;
}

// An empty list passes; where a length matters, the caller tests it.
bool isNumberList(const Json& value) {
    if (!value.is_array()) return false;
    for (const Json& n : value)
        if (!n.is_number_integer()) return false;
    return true;
}

}  // namespace

std::string schemaFault(const Json& doc) {
    static const std::map<std::string, KindFields> kinds = readKinds();
    static const std::set<std::string> boldWords = readBoldWords();
    // A page that cannot be opened gives an empty map, and changed markup may give a short one.
    // Saying so here keeps the blame off the document, whose kinds would otherwise seem unknown.
    if (kinds.size() < 10) return "the manual's list of kinds could not be read from " GUS_CHECK_MANUAL;
    if (!doc.is_object() || doc.size() != 2 || !doc.contains("card") || !doc.contains("checks"))
        return "the document is not {\"card\", \"checks\"}";
    const Json& card = doc["card"];
    if (!card.is_null() &&
        !(card.is_object() && card.size() == 2 && card.contains("base") && card["base"].is_number_integer() &&
          card.contains("dram_kb") && card["dram_kb"].is_number_integer()))
        return "card is neither null nor {base, dram_kb}: " + card.dump();
    if (!doc["checks"].is_array()) return "checks is not a list";
    // The check's own fields, each of which the manual names.
    static const std::set<std::string> checkFields = {
        "name", "result", "findings", "reason", "errors", "errors_per_bank", "errors_per_bit", "findings_not_shown"};
    // This holds the page to the code: a check's field that the JSON section no longer sets in
    // bold fails every document, even one that does not use the field.
    for (const std::string& field : checkFields)
        if (!boldWords.contains(field)) return "the manual does not name the check's field " + field;
    for (const Json& check : doc["checks"]) {
        const std::string where = "check " + check.value("name", std::string("?"));
        for (const auto& [key, value] : check.items()) {
            if (!checkFields.contains(key)) return where + ": a field the manual does not document: " + key;
            if ((key == "errors" || key == "findings_not_shown") && !value.is_number_integer())
                return where + ": " + key + " is not a number";
            if ((key == "errors_per_bank" && !(isNumberList(value) && value.size() == 4)) ||
                (key == "errors_per_bit" && !(isNumberList(value) && value.size() == 8)))
                return where + ": " + key + " is not a list of " + (key == "errors_per_bank" ? "4" : "8") + " numbers";
            // The rule goes one way: a reason needs a skipped check, but a skipped check without a
            // reason passes.
            if (key == "reason" && (!value.is_string() || check["result"] != "skip"))
                return where + ": a reason on a check that was not skipped, or not a string";
        }
        if (!check.contains("name") || !check["name"].is_string()) return where + ": no name";
        if (!check.contains("result") ||
            (check["result"] != "pass" && check["result"] != "fail" && check["result"] != "skip"))
            return where + ": result is not pass, fail or skip";
        if (!check.contains("findings") || !check["findings"].is_array()) return where + ": findings is not a list";
        for (const Json& f : check["findings"]) {
            if (!f.is_object() || !f.contains("kind") || !f["kind"].is_string())
                return where + ": a finding without its kind: " + f.dump();
            const auto known = kinds.find(f["kind"].get<std::string>());
            if (known == kinds.end()) return where + ": a kind the manual does not list: " + f.dump();
            // This loop refuses fields the page does not give the kind; the next one refuses the
            // lack of a field that is not optional. A field that is present but null counts as
            // given.
            for (const auto& [key, value] : f.items()) {
                if (key == "kind") continue;
                if (!known->second.fields.contains(key))
                    return where + ": a field the manual does not give " + known->first + ": " + f.dump();
                if (!(value.is_null() || value.is_number_integer() || value.is_string() || isNumberList(value)))
                    return where + ": " + key + " is neither null, a number, a word nor a list of numbers";
            }
            for (const std::string& field : known->second.fields)
                if (!f.contains(field) && !known->second.optional.contains(field))
                    return where + ": " + known->first + " without its field " + field + ": " + f.dump();
        }
    }
    return "";
}

}  // namespace check_test
