#include "Finding.h"

#include <cstdio>

namespace check {

std::optional<int64_t> Finding::number(std::string_view key) const {
    for (const auto& [name, value] : place) {
        if (name == key && std::holds_alternative<int64_t>(value)) return std::get<int64_t>(value);
    }
    return std::nullopt;
}

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
    return text;
}

namespace {

Value num(int64_t n) { return Value{n}; }
Value pair(unsigned a, unsigned b) { return Value{std::vector<int64_t>{a, b}}; }

}  // namespace

Finding secondCard(unsigned base) { return {Kind::SecondCard, {{"base", num(base)}}, {}}; }
Finding probeFailed(unsigned base, bool noDram) {
    Finding f{Kind::ProbeFailed, {{"base", num(base)}}, {}};
    if (noDram) f.place.emplace_back("reason", Value{std::string("no DRAM answers")});
    return f;
}
Finding bankAbsent(unsigned bank) { return {Kind::BankAbsent, {{"bank", num(bank)}}, {}}; }
Finding bankHole(unsigned bank) { return {Kind::BankHole, {{"bank", num(bank)}}, {}}; }
Finding bankMirror(unsigned bank, unsigned of) {
    return {Kind::BankMirror, {{"bank", num(bank)}, {"of", num(of)}}, {}};
}
Finding bankPartial(unsigned bank, unsigned kb) {
    return {Kind::BankPartial, {{"bank", num(bank)}, {"kb", num(kb)}}, {}};
}
Finding dataBitStuck(unsigned bit, unsigned value) {
    return {Kind::DataBitStuck, {{"bit", num(bit)}, {"value", num(value)}}, {}};
}
Finding dataBitsShorted(unsigned a, unsigned b) { return {Kind::DataBitsShorted, {{"bits", pair(a, b)}}, {}}; }
Finding dataBitsWrong(unsigned written, unsigned read, std::optional<unsigned> bank) {
    std::vector<int64_t> bits;
    for (unsigned bit = 0; bit < 8; bit++)
        if (((written ^ read) >> bit) & 1) bits.push_back(bit);
    return {Kind::DataBitsWrong,
            {{"written", num(written)},
             {"read", num(read)},
             {"bits", Value{std::move(bits)}},
             {"bank", bank ? num(*bank) : Value{}}},
            {}};
}
Finding addressLineStuck(unsigned line, std::optional<unsigned> value, std::string seen) {
    return {Kind::AddressLineStuck, {{"line", num(line)}, {"value", value ? num(*value) : Value{}}}, std::move(seen)};
}
Finding addressLinesShorted(const std::vector<unsigned>& lines, std::string seen) {
    return {Kind::AddressLinesShorted,
            {{"lines", Value{std::vector<int64_t>(lines.begin(), lines.end())}}},
            std::move(seen)};
}
Finding registerBit(unsigned index, unsigned voice, unsigned bit, std::string seen) {
    return {Kind::RegisterBit, {{"register", num(index)}, {"voice", num(voice)}, {"bit", num(bit)}}, std::move(seen)};
}
Finding voiceDead(unsigned voice) { return {Kind::VoiceDead, {{"voice", num(voice)}}, {}}; }
Finding voiceFeature(unsigned voice, std::string feature, std::string seen) {
    return {Kind::VoiceFeature, {{"voice", num(voice)}, {"feature", Value{std::move(feature)}}}, std::move(seen)};
}
Finding irqMissing(unsigned voice, std::string source, std::string seen) {
    return {Kind::IrqMissing, {{"voice", num(voice)}, {"source", Value{std::move(source)}}}, std::move(seen)};
}
Finding rate(unsigned voices, int64_t hz, int64_t expectedHz) {
    return {Kind::Rate, {{"voices", num(voices)}, {"hz", num(hz)}, {"expected_hz", num(expectedHz)}}, {}};
}
Finding cell(uint32_t address, unsigned expected, unsigned actual) {
    return {Kind::Cell, {{"address", num(address)}, {"expected", num(expected)}, {"actual", num(actual)}}, {}};
}

}  // namespace check
