#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "GUSCard.h"

namespace check {

namespace {

using Json = nlohmann::ordered_json;

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

long long at(const Finding& f, const char* key) { return static_cast<long long>(f.number(key).value_or(-1)); }

std::vector<int64_t> listAt(const Finding& f, const char* key) {
    for (const auto& [name, value] : f.place)
        if (name == key && std::holds_alternative<std::vector<int64_t>>(value))
            return std::get<std::vector<int64_t>>(value);
    return {0, 0};
}

std::string wordAt(const Finding& f, const char* key) {
    for (const auto& [name, value] : f.place)
        if (name == key && std::holds_alternative<std::string>(value)) return std::get<std::string>(value);
    return {};
}

std::string bankSpan(long long bank) { return format("bank %lld (%lld-%lld KB)", bank, bank * 256, bank * 256 + 255); }

std::string withSeen(std::string text, const Finding& f) { return f.seen.empty() ? text : text + ": " + f.seen; }

std::string registerName(long long index) {
    if (index == 0x102) return "voice select port";
    if (index == 0x103) return "register select port";
    return format("register 0x%02llx", index);
}

Json toJson(const Value& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else
                return Json(v);
        },
        value);
}

const char* resultWord(Result r, bool upper) {
    switch (r) {
        case Result::Pass: return upper ? "PASS" : "pass";
        case Result::Fail: return upper ? "FAIL" : "fail";
        case Result::Skip: return upper ? "SKIP" : "skip";
    }
    return "";
}

// The lines a check's figures add to the text report.
std::vector<std::string> totalLines(const CheckResult& check) {
    std::vector<std::string> lines;
    const bool anyErrors = std::any_of(check.totals.begin(), check.totals.end(), [](const auto& total) {
        return total.first == "errors" && std::holds_alternative<int64_t>(total.second) &&
               std::get<int64_t>(total.second) != 0;
    });
    for (const auto& [name, value] : check.totals) {
        if (name == "errors" && std::holds_alternative<int64_t>(value)) {
            lines.push_back(format("%lld errors", static_cast<long long>(std::get<int64_t>(value))));
        } else if (anyErrors && std::holds_alternative<std::vector<int64_t>>(value)) {
            std::string line = name == "errors_per_bank" ? "errors per bank:" : "errors per bit (0-7):";
            for (int64_t n : std::get<std::vector<int64_t>>(value)) line += format(" %lld", static_cast<long long>(n));
            lines.push_back(line);
        }
    }
    return lines;
}

// Every kind of finding: its name in the JSON document and its line in the
// text report, in the order of Kind.
struct KindRow {
    Kind kind;
    std::string_view name;
    std::string (*describe)(const Finding&);
};

constexpr KindRow kKinds[] = {
    {Kind::SecondCard, "second_card",
     [](const Finding& f) { return format("a second card answers at 0x%03llx", at(f, "base")); }},
    {Kind::ProbeFailed, "probe_failed",
     [](const Finding& f) {
         const std::string text =
             format("the card at 0x%03llx fails the detection probe (0xaa at DRAM 0, 0x55 at 1)", at(f, "base"));
         const std::string reason = wordAt(f, "reason");
         return reason.empty() ? text : text + ": " + reason;
     }},
    {Kind::BankAbsent, "bank_absent", [](const Finding& f) { return bankSpan(at(f, "bank")) + " absent"; }},
    {Kind::BankHole, "bank_hole",
     [](const Finding& f) { return bankSpan(at(f, "bank")) + " absent below a present bank"; }},
    {Kind::BankMirror, "bank_mirror",
     [](const Finding& f) { return withSeen(bankSpan(at(f, "bank")) + format(" mirrors bank %lld", at(f, "of")), f); }},
    {Kind::BankPartial, "bank_partial",
     [](const Finding& f) {
         return bankSpan(at(f, "bank")) + format(" answers only in part: %lld KB answer", at(f, "kb"));
     }},
    {Kind::DataBitStuck, "data_bit_stuck",
     [](const Finding& f) { return format("data bit %lld stuck at %lld", at(f, "bit"), at(f, "value")); }},
    {Kind::DataBitsShorted, "data_bits_shorted",
     [](const Finding& f) {
         const auto bits = listAt(f, "bits");
         return format("data bits %lld and %lld shorted", static_cast<long long>(bits[0]),
                       static_cast<long long>(bits[1]));
     }},
    {Kind::DataBitsWrong, "data_bits_wrong",
     [](const Finding& f) {
         const auto bits = listAt(f, "bits");
         std::string list;
         for (int64_t bit : bits) list += (list.empty() ? "" : ", ") + std::to_string(bit);
         const std::string where = f.number("bank") ? format(" in bank %lld", at(f, "bank")) : std::string();
         return format("0x%02llx written, 0x%02llx read", at(f, "written"), at(f, "read")) + where + ": " +
                (bits.size() == 1 ? "bit " : "bits ") + list + " wrong";
     }},
    {Kind::AddressLineStuck, "address_line_stuck",
     [](const Finding& f) {
         const long long value = at(f, "value");
         const char* how = value == 0 ? "stuck low" : value == 1 ? "stuck high" : "stuck low or high";
         return withSeen(format("address line A%lld %s", at(f, "line"), how), f);
     }},
    {Kind::AddressLinesShorted, "address_lines_shorted",
     [](const Finding& f) {
         const auto lines = listAt(f, "lines");
         std::string text = "address lines";
         for (std::size_t i = 0; i < lines.size(); i++)
             text += (i == 0 ? " A" : i + 1 == lines.size() ? " and A" : ", A") + std::to_string(lines[i]);
         return withSeen(text + " shorted", f);
     }},
    {Kind::RegisterBit, "register_bit",
     [](const Finding& f) {
         return withSeen(registerName(at(f, "register")) + format(" voice %lld bit %lld", at(f, "voice"), at(f, "bit")),
                         f);
     }},
    {Kind::VoiceDead, "voice_dead",
     [](const Finding& f) { return format("voice %lld is dead: its position never moves", at(f, "voice")); }},
    {Kind::VoiceFeature, "voice_feature",
     [](const Finding& f) { return withSeen(format("voice %lld ", at(f, "voice")) + wordAt(f, "feature"), f); }},
    {Kind::IrqMissing, "irq_missing",
     [](const Finding& f) {
         return withSeen(format("voice %lld %s interrupt", at(f, "voice"), wordAt(f, "source").c_str()), f);
     }},
    {Kind::Rate, "rate",
     [](const Finding& f) {
         return format("%lld Hz at %lld voices (expected %lld)", at(f, "hz"), at(f, "voices"), at(f, "expected_hz"));
     }},
    {Kind::Cell, "cell",
     [](const Finding& f) {
         const long long expected = at(f, "expected"), actual = at(f, "actual");
         return format("0x%05llx: expected 0x%02llx, read 0x%02llx (xor 0x%02llx)", at(f, "address"), expected, actual,
                       expected ^ actual);
     }},
};

constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < std::size(kKinds); i++)
        if (static_cast<std::size_t>(kKinds[i].kind) != i || kKinds[i].describe == nullptr) return false;
    return true;
}
static_assert(std::size(kKinds) == kKindCount, "every kind of finding has its row");
static_assert(rowsInOrder(), "the rows are in the order of Kind, each with its line");

const KindRow& rowOf(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view kindName(Kind kind) { return rowOf(kind).name; }

std::string describe(const Finding& f) { return rowOf(f.kind).describe(f); }

std::string formatText(const Report& report) {
    std::string out;
    static_assert(GUSFirstBase == 0x210 && GUSLastBase == 0x260, "the line below names the candidate bases");
    if (!report.card) return "No GUS card found at 0x210-0x260.\n";
    out += format("GUS card at 0x%03x, %u KB of DRAM\n", report.card->base, report.card->dramKB);
    unsigned failed = 0, skipped = 0;
    for (const CheckResult& check : report.checks) {
        std::vector<std::string> lines;
        for (const Finding& f : check.findings) lines.push_back(describe(f));
        const auto totals = totalLines(check);
        lines.insert(lines.begin(), totals.begin(), totals.end());
        if (check.result == Result::Skip && !check.reason.empty()) lines.insert(lines.begin(), check.reason);
        out += format("%-10s %s", check.name.c_str(), resultWord(check.result, true));
        for (std::size_t i = 0; i < lines.size(); i++) out += (i == 0 ? "  " : "\n                 ") + lines[i];
        out += "\n";
        if (check.result == Result::Fail) failed++;
        if (check.result == Result::Skip) skipped++;
    }
    // A skipped check tested nothing, so it never counts as passed.
    const std::size_t tested = report.checks.size() - skipped;
    if (failed != 0)
        out += format("%u of %zu checks failed", failed, report.checks.size()) +
               (skipped != 0 ? format(", %u skipped.\n", skipped) : std::string(".\n"));
    else if (skipped != 0)
        out += format("No check failed: %zu tested, %u skipped.\n", tested, skipped);
    else
        out += "Every check passed.\n";
    return out;
}

std::string formatJson(const Report& report) {
    Json doc;
    doc["card"] = report.card ? Json{{"base", report.card->base}, {"dram_kb", report.card->dramKB}} : Json(nullptr);
    Json checks = Json::array();
    for (const CheckResult& check : report.checks) {
        Json c;
        c["name"] = check.name;
        c["result"] = resultWord(check.result, false);
        Json findings = Json::array();
        for (const Finding& f : check.findings) {
            Json one;
            one["kind"] = std::string(kindName(f.kind));
            for (const auto& [name, value] : f.place) one[name] = toJson(value);
            findings.push_back(std::move(one));
        }
        c["findings"] = std::move(findings);
        for (const auto& [name, value] : check.totals) c[name] = toJson(value);
        if (check.result == Result::Skip && !check.reason.empty()) c["reason"] = check.reason;
        checks.push_back(std::move(c));
    }
    doc["checks"] = std::move(checks);
    return doc.dump(2) + "\n";
}

}  // namespace check
