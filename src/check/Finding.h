// What a check found, in the card's terms: a kind and its place on the card.
//
// The kinds' names and the names of their places are the program's JSON
// schema (documented in gus-check.1): add new kinds, never rename one.
//
// Everything here is fixed storage: a finding's place is at most four
// fields of literals and numbers, and a check's result holds its findings
// and their seen texts in arrays of its own (the DOS build has no heap).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace check {

// The kinds of finding, one maker each (below). Each has its name in the JSON
// document and its line in the text report in one table, the report's
// (Report.cpp): a kind without its row does not compile.
enum class Kind : uint8_t {
    SecondCard,
    ProbeFailed,
    BankAbsent,
    BankHole,
    BankMirror,
    BankPartial,
    DataBitStuck,
    DataBitsShorted,
    DataBitsWrong,
    AddressLineStuck,
    AddressLinesShorted,
    RegisterBit,
    VoiceDead,
    VoiceFeature,
    IrqMissing,
    Rate,
    Cell,  // the last: kKindCount counts from it
};
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::Cell) + 1;

// One field of a finding's place: a number, a word, a list of small numbers,
// or nothing known (JSON null).
enum class FieldType : uint8_t { Null, Number, Word, List };

struct Field {
    const char* name = nullptr;  // zero, so that results in static storage need no image bytes
    FieldType type = FieldType::Null;
    union {                  // as type says
        int32_t number = 0;  // a Number
        uint32_t list;       // a List: bit i set when i is in it, written in ascending order
        const char* word;    // a Word: a literal
    };
};

bool operator==(const Field& a, const Field& b);

struct Finding {
    static constexpr std::size_t kMaxFields = 4;

    Kind kind = Kind::SecondCard;
    uint8_t fieldCount = 0;
    std::array<Field, kMaxFields> fields{};
    // What the check saw, for the text report only ("0x01000 reads as
    // 0x00000"): in the pool of the result that holds the finding.
    std::string_view seen;

    std::span<const Field> place() const { return {fields.data(), fieldCount}; }
    // The field named key, or none.
    const Field* field(std::string_view key) const;
    // The number at key, or nullopt when the place has none there.
    std::optional<int32_t> number(std::string_view key) const;
    // The list at key as its bitmask, 0 when the place has none there.
    uint32_t list(std::string_view key) const;
    // The word at key, "" when the place has none there.
    std::string_view word(std::string_view key) const;
};

// The same kind at the same place (whatever was seen).
bool samePlace(const Finding& a, const Finding& b);

enum class Result : uint8_t { Pass, Fail, Skip };

// What one check found. The checks write into one they are given (the DOS
// stack is a few KB: a result never lives on it), so it is neither copied
// nor moved.
class CheckResult {
public:
    // Large enough that no check of a card with a few faults comes near:
    // the most findings of any check of the tests is 18, the longest seen
    // texts of one check 160 characters.
    static constexpr std::size_t kMaxFindings = 32;
    static constexpr std::size_t kPoolBytes = 1024;

    CheckResult() = default;
    CheckResult(const CheckResult&) = delete;
    CheckResult& operator=(const CheckResult&) = delete;

    // Empties the result for the check of that name (a literal).
    void start(std::string_view checkName);

    // Keeps the finding, its seen text copied into the pool; a finding
    // beyond kMaxFindings is counted instead, and a seen text that does not
    // fit is cut at the pool's end.
    void add(const Finding& finding, std::string_view seen = {});
    // Skipped, for that reason (a literal).
    void skip(const char* why);
    // Failed when it has any finding.
    void failOnFindings() {
        if (count_ != 0 || notShown_ != 0) result = Result::Fail;
    }

    std::span<const Finding> findings() const { return {findings_.data(), count_}; }
    std::span<Finding> findings() { return {findings_.data(), count_}; }
    // The findings that did not fit.
    uint32_t notShown() const { return notShown_; }

    std::string_view name;
    Result result = Result::Pass;
    std::string_view reason;  // why a check was skipped

    // The march's figures; only it has them.
    bool hasTotals = false;
    uint32_t errors = 0;
    std::array<uint32_t, 4> errorsPerBank{};
    std::array<uint32_t, 8> errorsPerBit{};

private:
    std::array<Finding, kMaxFindings> findings_{};
    std::size_t count_ = 0;
    uint32_t notShown_ = 0;
    std::array<char, kPoolBytes> pool_{};
    std::size_t poolUsed_ = 0;
};

// Sorts findings by less, keeping the order of those it holds alike (an
// insertion sort: a check has a few findings, and it needs no buffer).
template <class Less>
void sortFindings(std::span<Finding> findings, Less less) {
    for (std::size_t i = 1; i < findings.size(); i++) {
        const Finding moving = findings[i];
        std::size_t j = i;
        for (; j > 0 && less(moving, findings[j - 1]); j--) findings[j] = findings[j - 1];
        findings[j] = moving;
    }
}

// ---- The kinds, one maker each ----
Finding secondCard(unsigned base);
// noDram: no DRAM answers at all, the card was found by its registers.
Finding probeFailed(unsigned base, bool noDram = false);
Finding bankAbsent(unsigned bank);
Finding bankHole(unsigned bank);
Finding bankMirror(unsigned bank, unsigned of);
Finding bankPartial(unsigned bank, unsigned kb);  // kb: the KB of the bank that answer
Finding dataBitStuck(unsigned bit, unsigned value);
Finding dataBitsShorted(unsigned a, unsigned b);
// An echo that differs from what was written, other than by stuck or shorted
// bits; bank: the bank that alone shows it, or nullopt when every bank does.
Finding dataBitsWrong(unsigned written, unsigned read, std::optional<unsigned> bank);
// value: 0 or 1, or nullopt when the bus cannot tell a line stuck low from one stuck high.
Finding addressLineStuck(unsigned line, std::optional<unsigned> value);
Finding addressLinesShorted(uint32_t lines);  // every line of one bridge, bit k for line Ak
Finding registerBit(unsigned index, unsigned voice, unsigned bit);
Finding voiceDead(unsigned voice);
Finding voiceFeature(unsigned voice, const char* feature);
Finding irqMissing(unsigned voice, const char* source);
Finding rate(unsigned voices, int32_t hz, int32_t expectedHz);
Finding cell(uint32_t address, unsigned expected, unsigned actual);

}  // namespace check
