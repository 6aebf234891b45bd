/*
 * Builds findings, compares them, looks up their fields and gathers them into a check's result. A
 * maker packs its arguments into named fields, and their order matters because samePlace compares
 * them position by position. A check calls start first, then add for each finding, then
 * failOnFindings, since add leaves the verdict alone. The seen texts of one result share a single
 * pool, which start hands out afresh.
 */
#include "Finding.h"

#include <initializer_list>

#include "Line.h"

namespace check {

bool operator==(const Field& a, const Field& b) {
    if (!sameText(a.name, b.name) || a.type != b.type) return false;
    // Only the union member that type names may be read, so the types must be known equal before
    // this point.
    switch (a.type) {
        case FieldType::Null: return true;
        case FieldType::Number: return a.number == b.number;
        case FieldType::Word: return sameText(a.word, b.word);
        case FieldType::List: return a.list == b.list;
    }
    return false;
}

const Field* Finding::field(std::string_view key) const {
    for (const Field& f : place())
        if (sameText(f.name, key)) return &f;
    return nullptr;
}

std::optional<int32_t> Finding::number(std::string_view key) const {
    const Field* f = field(key);
    // A field that is present but null also gives nullopt, such as the bank of a dataBitsWrong
    // that every bank shows.
    if (f == nullptr || f->type != FieldType::Number) return std::nullopt;
    return f->number;
}

uint32_t Finding::list(std::string_view key) const {
    const Field* f = field(key);
    return f != nullptr && f->type == FieldType::List ? f->list : 0;
}

std::string_view Finding::word(std::string_view key) const {
    const Field* f = field(key);
    return f != nullptr && f->type == FieldType::Word ? f->word : "";
}

bool samePlace(const Finding& a, const Finding& b) {
    if (a.kind != b.kind || a.fieldCount != b.fieldCount) return false;
    for (std::size_t i = 0; i < a.fieldCount; i++)
        if (!(a.fields[i] == b.fields[i])) return false;
    return true;
}

// Only the counts go back to zero; old findings and pool bytes stay until overwritten, so a seen
// view taken before this call may later show other text.
void CheckResult::start(std::string_view checkName) {
    name = checkName;
    result = Result::Pass;
    reason = {};
    hasTotals = false;
    errors = 0;
    errorsPerBank = {};
    errorsPerBit = {};
    count_ = 0;
    notShown_ = 0;
    poolUsed_ = 0;
}

void CheckResult::add(const Finding& finding, std::string_view seen) {
    // A full result still counts the finding, and failOnFindings fails on that count too.
    if (count_ == kMaxFindings) {
        notShown_++;
        return;
    }
    // A text passed in wins over the one the finding carries.
    if (seen.empty()) seen = finding.seen;
    Finding& kept = findings_[count_++];
    kept = finding;
    // With 1000 of the 1024 bytes used, a text of 40 characters keeps its first 24; with none left
    // it becomes empty.
    const std::size_t length = seen.size() < kPoolBytes - poolUsed_ ? seen.size() : kPoolBytes - poolUsed_;
    for (std::size_t i = 0; i < length; i++) pool_[poolUsed_ + i] = seen[i];
    // The copied finding still views the caller's text, which may not outlive the call, so the
    // view is moved to the pool.
    kept.seen = std::string_view(pool_.data() + poolUsed_, length);
    poolUsed_ += length;
}

void CheckResult::skip(const char* why) {
    result = Result::Skip;
    reason = why;
}

namespace {

Field num(const char* name, int32_t n) {
    Field f;
    f.name = name;
    f.type = FieldType::Number;
    f.number = n;
    return f;
}
Field word(const char* name, const char* w) {
    Field f;
    f.name = name;
    f.type = FieldType::Word;
    f.word = w;
    return f;
}
Field list(const char* name, uint32_t bits) {
    Field f;
    f.name = name;
    f.type = FieldType::List;
    f.list = bits;
    return f;
}
// The type stays Null by default; the field still takes a slot and counts in fieldCount.
Field null(const char* name) {
    Field f;
    f.name = name;
    return f;
}

Finding make(Kind kind, std::initializer_list<Field> fields) {
    Finding f;
    f.kind = kind;
    for (const Field& field : fields)
        if (f.fieldCount < Finding::kMaxFields) f.fields[f.fieldCount++] = field;
    return f;
}

int32_t n(unsigned value) { return static_cast<int32_t>(value); }

}  // namespace

Finding secondCard(unsigned base) { return make(Kind::SecondCard, {num("base", n(base))}); }
Finding probeFailed(unsigned base, bool noDram) {
    // The reason is left out rather than null when DRAM answers, so the two forms differ in
    // fieldCount.
    if (noDram) return make(Kind::ProbeFailed, {num("base", n(base)), word("reason", "no DRAM answers")});
    return make(Kind::ProbeFailed, {num("base", n(base))});
}
Finding bankAbsent(unsigned bank) { return make(Kind::BankAbsent, {num("bank", n(bank))}); }
Finding bankHole(unsigned bank) { return make(Kind::BankHole, {num("bank", n(bank))}); }
Finding bankMirror(unsigned bank, unsigned of) {
    return make(Kind::BankMirror, {num("bank", n(bank)), num("of", n(of))});
}
Finding bankPartial(unsigned bank, unsigned kb) {
    return make(Kind::BankPartial, {num("bank", n(bank)), num("kb", n(kb))});
}
Finding dataBitStuck(unsigned bit, unsigned value) {
    return make(Kind::DataBitStuck, {num("bit", n(bit)), num("value", n(value))});
}
Finding dataBitsShorted(unsigned a, unsigned b) {
    // Bits 0 and 3 give the mask 0x09.
    return make(Kind::DataBitsShorted, {list("bits", (1u << a) | (1u << b))});
}
Finding dataBitsWrong(unsigned written, unsigned read, std::optional<unsigned> bank) {
    // Written 0x55 and read 0x54 give bits 0x01. An unknown bank stays as a null field, so
    // samePlace tells a fault of the bus from the same echo in one bank.
    return make(Kind::DataBitsWrong,
                {num("written", n(written)), num("read", n(read)), list("bits", (written ^ read) & 0xFF),
                 bank ? num("bank", n(*bank)) : null("bank")});
}
Finding addressLineStuck(unsigned line, std::optional<unsigned> value) {
    return make(Kind::AddressLineStuck, {num("line", n(line)), value ? num("value", n(*value)) : null("value")});
}
Finding addressLinesShorted(uint32_t lines) { return make(Kind::AddressLinesShorted, {list("lines", lines)}); }
Finding registerBit(unsigned index, unsigned voice, unsigned bit) {
    return make(Kind::RegisterBit, {num("register", n(index)), num("voice", n(voice)), num("bit", n(bit))});
}
Finding voiceDead(unsigned voice) { return make(Kind::VoiceDead, {num("voice", n(voice))}); }
Finding voiceFeature(unsigned voice, const char* feature) {
    return make(Kind::VoiceFeature, {num("voice", n(voice)), word("feature", feature)});
}
Finding irqMissing(unsigned voice, const char* source) {
    return make(Kind::IrqMissing, {num("voice", n(voice)), word("source", source)});
}
Finding rate(unsigned voices, int32_t hz, int32_t expectedHz) {
    return make(Kind::Rate, {num("voices", n(voices)), num("hz", hz), num("expected_hz", expectedHz)});
}
// The address is kept as a signed number, so it reads back unchanged only below 2^31.
Finding cell(uint32_t address, unsigned expected, unsigned actual) {
    return make(Kind::Cell, {num("address", static_cast<int32_t>(address)), num("expected", n(expected)),
                             num("actual", n(actual))});
}

}  // namespace check
