// What a check found, in the card's terms: a kind and its place on the card.
//
// The kinds' names and the names of their places are the program's JSON
// schema (documented in gus-check.1): add new kinds, never rename one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace check {

// One field of a finding's place: a number, a word, a list of numbers, or
// nothing known (JSON null).
using Value = std::variant<std::monostate, int64_t, std::string, std::vector<int64_t>>;
using Fields = std::vector<std::pair<std::string, Value>>;

// The kinds of finding, one maker each (below). Each has its name in the JSON
// document and its line in the text report in one table, the report's
// (Report.cpp): a kind without its row does not compile.
enum class Kind {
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

struct Finding {
    Kind kind;
    Fields place;
    std::string seen;  // what the check saw, for the text report only ("0x01000 reads as 0x00000")

    // The number at key, or nullopt when the place has none there.
    std::optional<int64_t> number(std::string_view key) const;
};

enum class Result { Pass, Fail, Skip };

struct CheckResult {
    explicit CheckResult(std::string checkName) : name(std::move(checkName)) {}

    std::string name;
    Result result = Result::Pass;
    std::vector<Finding> findings;
    Fields totals;       // check-wide figures (the march's error counts)
    std::string reason;  // why a check was skipped
};

// "0x" and the value in lower-case hexadecimal, at least digits digits wide:
// the figures in what a check saw.
std::string hex(uint32_t value, int digits);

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
Finding addressLineStuck(unsigned line, std::optional<unsigned> value, std::string seen);
Finding addressLinesShorted(const std::vector<unsigned>& lines, std::string seen);  // every line of one bridge
Finding registerBit(unsigned index, unsigned voice, unsigned bit, std::string seen);
Finding voiceDead(unsigned voice);
Finding voiceFeature(unsigned voice, std::string feature, std::string seen);
Finding irqMissing(unsigned voice, std::string source, std::string seen);
Finding rate(unsigned voices, int64_t hz, int64_t expectedHz);
Finding cell(uint32_t address, unsigned expected, unsigned actual);

}  // namespace check
