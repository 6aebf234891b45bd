#include "Report.h"

#include "GUSCard.h"
#include "Platform.h"

namespace check {

namespace {

int32_t at(const Finding& f, const char* key) { return f.number(key).value_or(-1); }
uint32_t hexAt(const Finding& f, const char* key) { return static_cast<uint32_t>(at(f, key)); }

void bankSpan(Line& line, int32_t bank) {
    line.text("bank ").decimal(bank).text(" (").decimal(bank * 256).text("-").decimal(bank * 256 + 255).text(" KB)");
}

void withSeen(Line& line, const Finding& f) {
    if (!f.seen.empty()) line.text(": ").text(f.seen);
}

void registerName(Line& line, int32_t index) {
    if (index == 0x102)
        line.text("voice select port");
    else if (index == 0x103)
        line.text("register select port");
    else
        line.text("register ").hex(static_cast<uint32_t>(index), 2);
}

// The numbers of a list, lowest first.
template <class Each>
void forEachInList(uint32_t list, Each each) {
    for (unsigned n = 0; n < 32; n++)
        if ((list >> n) & 1) each(n);
}

unsigned countOf(uint32_t list) {
    unsigned count = 0;
    forEachInList(list, [&](unsigned) { count++; });
    return count;
}

const char* resultWord(Result r, bool upper) {
    switch (r) {
        case Result::Pass: return upper ? "PASS" : "pass";
        case Result::Fail: return upper ? "FAIL" : "fail";
        case Result::Skip: return upper ? "SKIP" : "skip";
    }
    return "";
}

// Every kind of finding: its name in the JSON document and its line in the
// text report, in the order of Kind.
struct KindRow {
    Kind kind;
    std::string_view name;
    void (*describe)(const Finding&, Line&);
};

constexpr KindRow kKinds[] = {
    {Kind::SecondCard, "second_card",
     [](const Finding& f, Line& l) { l.text("a second card answers at ").hex(hexAt(f, "base"), 3); }},
    {Kind::ProbeFailed, "probe_failed",
     [](const Finding& f, Line& l) {
         l.text("the card at ").hex(hexAt(f, "base"), 3);
         l.text(" fails the detection probe (0xaa at DRAM 0, 0x55 at 1)");
         if (const std::string_view reason = f.word("reason"); !reason.empty()) l.text(": ").text(reason);
     }},
    {Kind::BankAbsent, "bank_absent",
     [](const Finding& f, Line& l) {
         bankSpan(l, at(f, "bank"));
         l.text(" absent");
     }},
    {Kind::BankHole, "bank_hole",
     [](const Finding& f, Line& l) {
         bankSpan(l, at(f, "bank"));
         l.text(" absent below a present bank");
     }},
    {Kind::BankMirror, "bank_mirror",
     [](const Finding& f, Line& l) {
         bankSpan(l, at(f, "bank"));
         l.text(" mirrors bank ").decimal(at(f, "of"));
         withSeen(l, f);
     }},
    {Kind::BankPartial, "bank_partial",
     [](const Finding& f, Line& l) {
         bankSpan(l, at(f, "bank"));
         l.text(" answers only in part: ").decimal(at(f, "kb")).text(" KB answer");
     }},
    {Kind::DataBitStuck, "data_bit_stuck",
     [](const Finding& f, Line& l) {
         l.text("data bit ").decimal(at(f, "bit")).text(" stuck at ").decimal(at(f, "value"));
     }},
    {Kind::DataBitsShorted, "data_bits_shorted",
     [](const Finding& f, Line& l) {
         l.text("data bits");
         unsigned i = 0;
         forEachInList(f.list("bits"), [&](unsigned bit) { l.text(i++ == 0 ? " " : " and ").decimal(bit); });
         l.text(" shorted");
     }},
    {Kind::DataBitsWrong, "data_bits_wrong",
     [](const Finding& f, Line& l) {
         const uint32_t bits = f.list("bits");
         l.hex(hexAt(f, "written"), 2).text(" written, ").hex(hexAt(f, "read"), 2).text(" read");
         if (const auto bank = f.number("bank")) l.text(" in bank ").decimal(*bank);
         l.text(countOf(bits) == 1 ? ": bit " : ": bits ");
         unsigned i = 0;
         forEachInList(bits, [&](unsigned bit) { l.text(i++ == 0 ? "" : ", ").decimal(bit); });
         l.text(" wrong");
     }},
    {Kind::AddressLineStuck, "address_line_stuck",
     [](const Finding& f, Line& l) {
         const int32_t value = at(f, "value");
         l.text("address line A").decimal(at(f, "line"));
         l.text(value == 0 ? " stuck low" : value == 1 ? " stuck high" : " stuck low or high");
         withSeen(l, f);
     }},
    {Kind::AddressLinesShorted, "address_lines_shorted",
     [](const Finding& f, Line& l) {
         const uint32_t lines = f.list("lines");
         const unsigned count = countOf(lines);
         l.text("address lines");
         unsigned i = 0;
         forEachInList(lines, [&](unsigned line) {
             l.text(i == 0 ? " A" : i + 1 == count ? " and A" : ", A").decimal(line);
             i++;
         });
         l.text(" shorted");
         withSeen(l, f);
     }},
    {Kind::RegisterBit, "register_bit",
     [](const Finding& f, Line& l) {
         registerName(l, at(f, "register"));
         l.text(" voice ").decimal(at(f, "voice")).text(" bit ").decimal(at(f, "bit"));
         withSeen(l, f);
     }},
    {Kind::VoiceDead, "voice_dead",
     [](const Finding& f, Line& l) {
         l.text("voice ").decimal(at(f, "voice")).text(" is dead: its position never moves");
     }},
    {Kind::VoiceFeature, "voice_feature",
     [](const Finding& f, Line& l) {
         l.text("voice ").decimal(at(f, "voice")).text(" ").text(f.word("feature"));
         withSeen(l, f);
     }},
    {Kind::IrqMissing, "irq_missing",
     [](const Finding& f, Line& l) {
         l.text("voice ").decimal(at(f, "voice")).text(" ").text(f.word("source")).text(" interrupt");
         withSeen(l, f);
     }},
    {Kind::Rate, "rate",
     [](const Finding& f, Line& l) {
         l.decimal(at(f, "hz")).text(" Hz at ").decimal(at(f, "voices")).text(" voices (expected ");
         l.decimal(at(f, "expected_hz")).text(")");
     }},
    {Kind::Cell, "cell",
     [](const Finding& f, Line& l) {
         const uint32_t expected = hexAt(f, "expected"), actual = hexAt(f, "actual");
         l.hex(hexAt(f, "address"), 5).text(": expected ").hex(expected, 2).text(", read ").hex(actual, 2);
         l.text(" (xor ").hex(expected ^ actual, 2).text(")");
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

// ---- Text ----

// The text report's lines of one check, after its name and result: the
// first on the same line, the others indented beneath it.
class CheckLines {
public:
    void next(const Line& line) {
        writeOutput(first_ ? "  " : "\n                 ");
        writeOutput(line.view());
        first_ = false;
    }

private:
    bool first_ = true;
};

void textOfCheck(const CheckResult& check) {
    Line line;
    line.text(check.name).padTo(10).text(" ").text(resultWord(check.result, true));
    writeOutput(line.view());
    CheckLines lines;
    if (check.result == Result::Skip && check.reason[0] != '\0') lines.next(Line().text(check.reason));
    if (check.hasTotals) {
        lines.next(Line().decimal(check.errors).text(" errors"));
        if (check.errors != 0) {
            Line bank;
            bank.text("errors per bank:");
            for (uint32_t n : check.errorsPerBank) bank.text(" ").decimal(n);
            lines.next(bank);
            Line bit;
            bit.text("errors per bit (0-7):");
            for (uint32_t n : check.errorsPerBit) bit.text(" ").decimal(n);
            lines.next(bit);
        }
    }
    for (const Finding& f : check.findings()) {
        line.clear();
        describe(f, line);
        lines.next(line);
    }
    if (check.notShown() != 0) lines.next(Line().decimal(check.notShown()).text(" more findings not shown"));
    writeOutput("\n");
}

// ---- JSON: what nlohmann::ordered_json::dump(2) writes, two blanks an indent ----

void newline(unsigned indent) {
    Line line;
    line.text("\n").blanks(indent);
    writeOutput(line.view());
}

void jsonString(std::string_view text) {
    Line out;
    out.text("\"");
    for (char c : text) {
        if (out.size() + 6 >= 256) {  // room for the longest escape
            writeOutput(out.view());
            out.clear();
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            out.text("\\\"");
        else if (c == '\\')
            out.text("\\\\");
        else if (c == '\n')
            out.text("\\n");
        else if (c == '\t')
            out.text("\\t");
        else if (c == '\r')
            out.text("\\r");
        else if (c == '\b')
            out.text("\\b");
        else if (c == '\f')
            out.text("\\f");
        else if (u < 0x20)
            out.text("\\u").bareHex(u, 4);
        else
            out.character(c);
    }
    out.text("\"");
    writeOutput(out.view());
}

template <std::integral T>
void jsonNumber(T value) {
    writeOutput(Line().decimal(value).view());
}

// "key": at indent, after a comma unless it is the object's first member.
void jsonKey(unsigned indent, std::string_view key, bool first) {
    if (!first) writeOutput(",");
    newline(indent);
    jsonString(key);
    writeOutput(": ");
}

// An array of numbers whose closing bracket is at indent.
template <class Each>
void jsonArray(unsigned indent, Each forEach) {
    bool empty = true;
    forEach([&](uint32_t n) {
        writeOutput(empty ? "[" : ",");
        newline(indent + 2);
        jsonNumber(n);
        empty = false;
    });
    if (empty) {
        writeOutput("[]");
        return;
    }
    newline(indent);
    writeOutput("]");
}

void jsonField(const Field& field, unsigned indent) {
    switch (field.type) {
        case FieldType::Null: writeOutput("null"); break;
        case FieldType::Number: jsonNumber(field.number); break;
        case FieldType::Word: jsonString(field.word); break;
        case FieldType::List:
            jsonArray(indent, [&](auto each) { forEachInList(field.list, [&](unsigned n) { each(n); }); });
            break;
    }
}

// A check as a member of "checks", its braces at indent.
void jsonOfCheck(const CheckResult& check, unsigned indent) {
    const unsigned in = indent + 2;
    writeOutput("{");
    jsonKey(in, "name", true);
    jsonString(check.name);
    jsonKey(in, "result", false);
    jsonString(resultWord(check.result, false));
    jsonKey(in, "findings", false);
    if (check.findings().empty()) {
        writeOutput("[]");
    } else {
        writeOutput("[");
        bool firstFinding = true;
        for (const Finding& f : check.findings()) {
            if (!firstFinding) writeOutput(",");
            firstFinding = false;
            newline(in + 2);
            writeOutput("{");
            jsonKey(in + 4, "kind", true);
            jsonString(kindName(f.kind));
            for (const Field& field : f.place()) {
                jsonKey(in + 4, field.name, false);
                jsonField(field, in + 4);
            }
            newline(in + 2);
            writeOutput("}");
        }
        newline(in);
        writeOutput("]");
    }
    if (check.notShown() != 0) {
        jsonKey(in, "findings_not_shown", false);
        jsonNumber(check.notShown());
    }
    if (check.hasTotals) {
        jsonKey(in, "errors", false);
        jsonNumber(check.errors);
        jsonKey(in, "errors_per_bank", false);
        jsonArray(in, [&](auto each) {
            for (uint32_t n : check.errorsPerBank) each(n);
        });
        jsonKey(in, "errors_per_bit", false);
        jsonArray(in, [&](auto each) {
            for (uint32_t n : check.errorsPerBit) each(n);
        });
    }
    if (check.result == Result::Skip && check.reason[0] != '\0') {
        jsonKey(in, "reason", false);
        jsonString(check.reason);
    }
    newline(indent);
    writeOutput("}");
}

}  // namespace

std::string_view kindName(Kind kind) { return rowOf(kind).name; }

void describe(const Finding& f, Line& line) { rowOf(f.kind).describe(f, line); }

void beginReport(Report& report, bool json, std::optional<CardFound> card) {
    report = Report{};
    report.json = json;
    report.cardFound = static_cast<bool>(card);
    if (json) {
        writeOutput("{");
        jsonKey(2, "card", true);
        if (card) {
            writeOutput("{");
            jsonKey(4, "base", true);
            jsonNumber(card->base);
            jsonKey(4, "dram_kb", false);
            jsonNumber(card->dramKB);
            newline(2);
            writeOutput("}");
        } else {
            writeOutput("null");
        }
        jsonKey(2, "checks", false);
        return;
    }
    static_assert(GUSFirstBase == 0x210 && GUSLastBase == 0x260, "the line below names the candidate bases");
    if (!card) {
        writeOutput("No GUS card found at 0x210-0x260.\n");
        return;
    }
    Line line;
    line.text("GUS card at ").hex(card->base, 3).text(", ").decimal(card->dramKB).text(" KB of DRAM\n");
    writeOutput(line.view());
}

void reportCheck(Report& report, const CheckResult& check) {
    if (report.json) {
        writeOutput(report.checks == 0 ? "[" : ",");
        newline(4);
        jsonOfCheck(check, 4);
    } else if (report.cardFound) {
        textOfCheck(check);
    }
    report.checks++;
    if (check.result == Result::Fail) report.failed++;
    if (check.result == Result::Skip) report.skipped++;
}

void endReport(Report& report) {
    if (report.json) {
        if (report.checks == 0) {
            writeOutput("[]");
        } else {
            newline(2);
            writeOutput("]");
        }
        writeOutput("\n}\n");
        return;
    }
    if (!report.cardFound) return;
    // A skipped check tested nothing, so it never counts as passed.
    Line line;
    if (report.failed != 0) {
        line.decimal(report.failed).text(" of ").decimal(report.checks).text(" checks failed");
        if (report.skipped != 0)
            line.text(", ").decimal(report.skipped).text(" skipped.\n");
        else
            line.text(".\n");
    } else if (report.skipped != 0) {
        line.text("No check failed: ").decimal(report.checks - report.skipped).text(" tested, ");
        line.decimal(report.skipped).text(" skipped.\n");
    } else {
        line.text("Every check passed.\n");
    }
    writeOutput(line.view());
}

}  // namespace check
