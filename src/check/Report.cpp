/*
 * Turns the results of the checks into text lines or pieces of one JSON document and sends them
 * out as it goes. A run calls beginReport once, reportCheck for each check as it ends, then
 * endReport; the Report handed from call to call carries the chosen form, the counts and the JSON
 * writer's state. In both forms a finding goes through the kKinds table, which gives the kind's
 * JSON name and the function that words its text line. In JSON, beginReport leaves an object and
 * an array open that endReport closes, so the document is complete after the last call.
 */
#include "Report.h"

#include "GUSCard.h"
#include "Platform.h"

namespace check {

namespace {

// A number the finding lacks comes back as -1, so a describing function can print a line without
// testing each field first.
int32_t at(const Finding& f, const char* key) { return f.number(key).value_or(-1); }
// The cast turns the -1 of a missing number into 0xFFFFFFFF, which stands out in a hex column.
uint32_t hexAt(const Finding& f, const char* key) { return static_cast<uint32_t>(at(f, key)); }

// A bank is 256 KB, so bank 2 reads "bank 2 (512-767 KB)"; the upper figure is the last KB inside
// the bank.
void bankSpan(Line& line, int32_t bank) {
    line.text("bank ").decimal(bank).text(" (").decimal(bank * 256).text("-").decimal(bank * 256 + 255).text(" KB)");
}

// The colon is added together with the text, so a finding with nothing seen leaves no dangling
// colon.
void withSeen(Line& line, const Finding& f) {
    if (!f.seen.empty()) line.text(": ").text(f.seen);
}

// The two port numbers lie above 0xFF, so they cannot be confused with the 8-bit index of a voice
// register.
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
    // Bit n of the list stands for the number n: 0x24 calls each with 2, then 5, and an empty list
    // makes no call.
    for (unsigned n = 0; n < 32; n++)
        if ((list >> n) & 1) each(n);
}

unsigned countOf(uint32_t list) {
    unsigned count = 0;
    forEachInList(list, [&](unsigned) { count++; });
    return count;
}

// Upper case is for the text report and lower case for the JSON document. The return after the
// switch covers a value outside the enumerators.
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
    // The describing function appends to the line it is given and neither clears it nor ends it.
    // It is a plain function pointer, so the lambdas in the table must capture nothing.
    Kind kind;
    std::string_view name;
    void (*describe)(const Finding&, Line&);
};

// The table is indexed by the kind's numeric value, so a new kind needs its row at the matching
// place.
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
         // The counter picks the separator: bits 2 and 5 give "data bits 2 and 5 shorted".
         forEachInList(f.list("bits"), [&](unsigned bit) { l.text(i++ == 0 ? " " : " and ").decimal(bit); });
         l.text(" shorted");
     }},
    {Kind::DataBitsWrong, "data_bits_wrong",
     [](const Finding& f, Line& l) {
         const uint32_t bits = f.list("bits");
         l.hex(hexAt(f, "written"), 2).text(" written, ").hex(hexAt(f, "read"), 2).text(" read");
         // The bank is optional here and is left out when absent, where at() would print -1.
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
         // Any value but 0 or 1, including the -1 of a missing field, means the direction is not
         // known, and the line says so.
         l.text(value == 0 ? " stuck low" : value == 1 ? " stuck high" : " stuck low or high");
         withSeen(l, f);
     }},
    {Kind::AddressLinesShorted, "address_lines_shorted",
     [](const Finding& f, Line& l) {
         const uint32_t lines = f.list("lines");
         // The count is needed beforehand to recognise the last line: 8, 9 and 12 read "A8, A9 and
         // A12".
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
         // The xor shows which bits differ: 0x55 expected and 0x54 read give 0x01, so bit 0 is
         // wrong.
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
// The order check walks the rows that exist, so it would not notice a kind missing at the end;
// this comparison of counts does.
static_assert(std::size(kKinds) == kKindCount, "every kind of finding has its row");
static_assert(rowsInOrder(), "the rows are in the order of Kind, each with its line");

// Indexes without a search, which holds because the assertions above tie each row's place to its
// kind.
const KindRow& rowOf(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// ---- Text ----

// The text report's lines of one check, after its name and result: the
// first on the same line, the others indented beneath it.
class CheckLines {
public:
    // The break comes before a line and not after it, so the caller must end the check with a
    // newline. The indent of 17 matches the first line's start: a name padded to 10, a space, a
    // four-letter result and two spaces.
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
    if (check.result == Result::Skip && !check.reason.empty()) lines.next(Line().text(check.reason));
    // A check with totals states its error count even at 0, but the two breakdowns appear only
    // when there are errors.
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
        // One Line serves all findings, and describe appends, so without the clear each line would
        // repeat those before it.
        line.clear();
        describe(f, line);
        lines.next(line);
    }
    if (check.notShown() != 0) lines.next(Line().decimal(check.notShown()).text(" more findings not shown"));
    writeOutput("\n");
}

// ---- JSON ----

void jsonField(JsonWriter& w, const Field& field) {
    // A list is stored as a bit mask but written as an array of numbers: 0x24 becomes [2,5], and
    // an empty list becomes [].
    switch (field.type) {
        case FieldType::Null: jsonNull(w); break;
        case FieldType::Number: jsonInteger(w, field.number); break;
        case FieldType::Word: jsonString(w, field.word); break;
        case FieldType::List:
            jsonBeginArray(w);
            forEachInList(field.list, [&](unsigned n) { jsonInteger(w, n); });
            jsonEndArray(w);
            break;
    }
}

// The length is deduced, so the same function writes the per-bank and the per-bit counts.
template <std::size_t N>
void jsonNumbers(JsonWriter& w, const std::array<uint32_t, N>& numbers) {
    jsonBeginArray(w);
    for (uint32_t n : numbers) jsonInteger(w, n);
    jsonEndArray(w);
}

// A check as a member of "checks".
void jsonOfCheck(JsonWriter& w, const CheckResult& check) {
    jsonBeginObject(w);
    jsonKey(w, "name");
    jsonString(w, check.name);
    jsonKey(w, "result");
    jsonString(w, resultWord(check.result, false));
    jsonKey(w, "findings");
    jsonBeginArray(w);
    for (const Finding& f : check.findings()) {
        jsonBeginObject(w);
        jsonKey(w, "kind");
        jsonString(w, kindName(f.kind));
        // Each field's own name becomes its key, so renaming a field changes the document's
        // format.
        for (const Field& field : f.place()) {
            jsonKey(w, field.name);
            jsonField(w, field);
        }
        jsonEndObject(w);
    }
    jsonEndArray(w);
    // The members from here on are written only when they apply; a reader of the document must
    // accept that they can be absent.
    if (check.notShown() != 0) {
        jsonKey(w, "findings_not_shown");
        jsonInteger(w, check.notShown());
    }
    if (check.hasTotals) {
        jsonKey(w, "errors");
        jsonInteger(w, check.errors);
        jsonKey(w, "errors_per_bank");
        jsonNumbers(w, check.errorsPerBank);
        jsonKey(w, "errors_per_bit");
        jsonNumbers(w, check.errorsPerBit);
    }
    if (check.result == Result::Skip && !check.reason.empty()) {
        jsonKey(w, "reason");
        jsonString(w, check.reason);
    }
    jsonEndObject(w);
}

}  // namespace

std::string_view kindName(Kind kind) { return rowOf(kind).name; }

void describe(const Finding& f, Line& line) { rowOf(f.kind).describe(f, line); }

void beginReport(Report& report, bool json, std::optional<CardFound> card) {
    // Clears the counts and the writer of an earlier run, so a Report can be used again.
    report = Report{};
    report.json = json;
    report.cardFound = static_cast<bool>(card);
    if (json) {
        // A reference, so the nesting opened here is still known to the writer when reportCheck
        // and endReport continue the document.
        JsonWriter& w = report.writer;
        w = jsonWriter(writeOutput);
        jsonBeginObject(w);
        jsonKey(w, "card");
        if (card) {
            jsonBeginObject(w);
            jsonKey(w, "base");
            jsonInteger(w, card->base);
            jsonKey(w, "dram_kb");
            jsonInteger(w, card->dramKB);
            jsonEndObject(w);
        } else {
            // Without a card the key stays, with null as its value, and the checks array is still
            // opened so that endReport has the same closing to do.
            jsonNull(w);
        }
        jsonKey(w, "checks");
        jsonBeginArray(w);
        return;
    }
    // The message spells the bases out as text; a change to either constant stops the build here
    // until the message is changed too.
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
    if (report.json)
        jsonOfCheck(report.writer, check);
    else if (report.cardFound) {
        textOfCheck(check);
    }
    // Counting happens in both forms, and also when the text form printed nothing for want of a
    // card.
    report.checks++;
    if (check.result == Result::Fail) report.failed++;
    if (check.result == Result::Skip) report.skipped++;
}

void endReport(Report& report) {
    if (report.json) {
        // Closes in the reverse order of beginReport: the checks array first, then the outer
        // object.
        jsonEndArray(report.writer);
        jsonEndObject(report.writer);
        writeOutput("\n");
        return;
    }
    if (!report.cardFound) return;
    // A skipped check tested nothing, so it never counts as passed.
    Line line;
    // Failures take precedence over skips: 1 failed and 2 skipped out of 7 read "1 of 7 checks
    // failed, 2 skipped."
    if (report.failed != 0) {
        line.decimal(report.failed).text(" of ").decimal(report.checks).text(" checks failed");
        if (report.skipped != 0)
            line.text(", ").decimal(report.skipped).text(" skipped.\n");
        else
            line.text(".\n");
    } else if (report.skipped != 0) {
        // No check failed on this path, so those not skipped all ran: 7 checks with 2 skipped give
        // "5 tested, 2 skipped."
        line.text("No check failed: ").decimal(report.checks - report.skipped).text(" tested, ");
        line.decimal(report.skipped).text(" skipped.\n");
    } else {
        line.text("Every check passed.\n");
    }
    writeOutput(line.view());
}

}  // namespace check
