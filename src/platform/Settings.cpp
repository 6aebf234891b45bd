#include "Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kName = "SONDREL_CARD";

SettingsError error(std::string_view what) { return SettingsError{std::string(kName) + ": " + std::string(what)}; }

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Decimal, or hexadecimal after 0x; nothing before or after the digits.
std::optional<uint64_t> parseNumber(std::string_view text) {
    int radix = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    }
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [next, status] = std::from_chars(text.data(), end, value, radix);
    if (text.empty() || status != std::errc{} || next != end) return std::nullopt;
    return value;
}

std::optional<uint16_t> parsePort(std::string_view text) {
    auto value = parseNumber(text);
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<uint32_t> parseDramBytes(std::string_view text) {
    auto kilobytes = parseNumber(text);
    if (!kilobytes || *kilobytes > 1024 || *kilobytes % 256 != 0) return std::nullopt;
    return static_cast<uint32_t>(*kilobytes * 1024);
}

// ADDR:MASK, a DRAM byte of the 1 MB address space and a non-empty bit mask.
std::optional<card::StuckBits> parseStuck(std::string_view text, bool readsOne) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto address = parseNumber(text.substr(0, colon));
    auto mask = parseNumber(text.substr(colon + 1));
    if (!address || *address >= card::kDramBanks * card::kDramBankBytes || !mask || *mask == 0 || *mask > 0xFF)
        return std::nullopt;
    return card::StuckBits{static_cast<uint32_t>(*address), static_cast<uint8_t>(*mask), readsOne};
}

// A DRAM address line, 0-19, or a data line, 0-7.
std::optional<uint8_t> parseLine(std::string_view text, unsigned lines) {
    auto line = parseNumber(text);
    if (!line || *line >= lines) return std::nullopt;
    return static_cast<uint8_t>(*line);
}

// N:M, two different lines.
std::optional<card::ShortedLines> parseShort(std::string_view text, unsigned lines) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto a = parseLine(text.substr(0, colon), lines);
    auto b = parseLine(text.substr(colon + 1), lines);
    if (!a || !b || *a == *b) return std::nullopt;
    return card::ShortedLines{*a, *b};
}

// N:M[:K...], two or more different lines bridged in one group: a bridge
// from each line to the next.
std::optional<std::vector<card::ShortedLines>> parseBridge(std::string_view text, unsigned lines, bool wiredOr) {
    std::vector<uint8_t> group;
    for (;;) {
        const auto colon = text.find(':');
        auto line = parseLine(text.substr(0, colon), lines);
        if (!line || std::find(group.begin(), group.end(), *line) != group.end()) return std::nullopt;
        group.push_back(*line);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (group.size() < 2) return std::nullopt;
    std::vector<card::ShortedLines> bridges;
    for (std::size_t i = 1; i < group.size(); i++) bridges.push_back({group[i - 1], group[i], wiredOr});
    return bridges;
}

// N:KB, a bank and how many KB from its start answer (1 to 255).
std::optional<std::pair<unsigned, uint32_t>> parsePartialBank(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto bank = parseNumber(text.substr(0, colon));
    auto kilobytes = parseNumber(text.substr(colon + 1));
    if (!bank || *bank > 3 || !kilobytes || *kilobytes == 0 || *kilobytes > 255) return std::nullopt;
    return std::pair{static_cast<unsigned>(*bank), static_cast<uint32_t>(*kilobytes * 1024)};
}

// A signed decimal: an optional + or - and digits.
std::optional<int64_t> parseSigned(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    auto [next, status] = std::from_chars(text.data(), end, magnitude, 10);
    if (status != std::errc{} || next != end || magnitude > 0x7FFFFFFF) return std::nullopt;
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

inline constexpr unsigned kAddressLines = 20;
inline constexpr unsigned kDataLines = 8;
inline constexpr int64_t kMaxRatePpm = 100'000;

// Sets bit `bit` of mask; false when it was already set.
template <typename Mask>
bool setOnce(Mask& mask, unsigned bit) {
    const Mask flag = static_cast<Mask>(Mask{1} << bit);
    if (mask & flag) return false;
    mask = static_cast<Mask>(mask | flag);
    return true;
}

// Applies one fault key; nothing when the key is not one of them.
std::optional<std::optional<SettingsError>> applyFaultKey(card::Faults& faults, std::string_view key,
                                                          std::string_view value, std::string_view item) {
    using Result = std::optional<std::optional<SettingsError>>;
    auto bad = [&](std::string_view expected) -> Result {
        return std::optional{error("bad value in " + quoted(item) + ": " + std::string(expected))};
    };
    auto fits = [] { return Result{std::optional<SettingsError>{}}; };
    if (key == "addr_stuck0" || key == "addr_stuck1") {
        auto line = parseLine(value, kAddressLines);
        if (!line) return bad("a DRAM address line, 0 to 19");
        const bool high = key == "addr_stuck1";
        if ((faults.addressStuckLow | faults.addressStuckHigh) & (1u << *line))
            return bad("that line is already stuck");
        (high ? faults.addressStuckHigh : faults.addressStuckLow) |= 1u << *line;
        return fits();
    }
    if (key == "addr_short" || key == "addr_short_or") {
        const bool wiredOr = key == "addr_short_or";
        auto bridges = parseBridge(value, kAddressLines, wiredOr);
        if (!bridges) return bad("N:M[:K...], two or more different DRAM address lines, 0 to 19");
        for (const card::ShortedLines& other : faults.addressShorts) {
            const uint32_t otherLines = (1u << other.a) | (1u << other.b);
            for (const card::ShortedLines& bridge : *bridges)
                if (other.wiredOr != wiredOr && (otherLines & ((1u << bridge.a) | (1u << bridge.b))))
                    return bad("a line bridged both ways (addr_short and addr_short_or)");
        }
        faults.addressShorts.insert(faults.addressShorts.end(), bridges->begin(), bridges->end());
        return fits();
    }
    if (key == "data_stuck0" || key == "data_stuck1") {
        auto line = parseLine(value, kDataLines);
        if (!line) return bad("a DRAM data line, 0 to 7");
        const bool high = key == "data_stuck1";
        if ((faults.dataStuckLow | faults.dataStuckHigh) & (1u << *line)) return bad("that line is already stuck");
        uint8_t& mask = high ? faults.dataStuckHigh : faults.dataStuckLow;
        mask = static_cast<uint8_t>(mask | (1u << *line));
        return fits();
    }
    if (key == "data_short") {
        auto lines = parseShort(value, kDataLines);
        if (!lines) return bad("A:B, two different DRAM data lines, 0 to 7");
        faults.dataShorts.push_back(*lines);
        return fits();
    }
    if (key == "data_cross") {
        auto lines = parseShort(value, kDataLines);
        if (!lines) return bad("A:B, two different DRAM data lines, 0 to 7");
        faults.dataCrossedOnWrite.push_back(*lines);
        return fits();
    }
    if (key == "data_droop") {
        auto line = parseLine(value, kDataLines);
        if (!line) return bad("a DRAM data line, 0 to 7");
        if (!setOnce(faults.dataDroop, *line)) return bad("that line already droops");
        return fits();
    }
    if (key == "read_flip") {
        auto address = parseNumber(value);
        if (!address || *address >= card::kDramBanks * card::kDramBankBytes)
            return bad("a DRAM address below 0x100000");
        faults.readFlipCell = static_cast<uint32_t>(*address);
        return fits();
    }
    if (key == "alias") {
        auto kilobytes = parseNumber(value);
        if (!kilobytes || (*kilobytes != 256 && *kilobytes != 512)) return bad("the decoded memory in KB, 256 or 512");
        faults.aliasBytes = static_cast<uint32_t>(*kilobytes * 1024);
        return fits();
    }
    if (key == "bank_absent") {
        auto bank = parseNumber(value);
        if (!bank || *bank > 3) return bad("a bank, 0 to 3");
        if (faults.partialBankBytes[*bank] != 0 || !setOnce(faults.absentBanks, static_cast<unsigned>(*bank)))
            return bad("that bank already has a fault");
        return fits();
    }
    if (key == "bank_partial") {
        auto partial = parsePartialBank(value);
        if (!partial) return bad("N:KB, a bank 0 to 3 and the KB that answer from its start, 1 to 255");
        auto [bank, bytes] = *partial;
        if (faults.partialBankBytes[bank] != 0 || (faults.absentBanks & (1u << bank)))
            return bad("that bank already has a fault");
        faults.partialBankBytes[bank] = bytes;
        return fits();
    }
    if (key == "rate") {
        auto ppm = parseSigned(value);
        if (!ppm || *ppm < -kMaxRatePpm || *ppm > kMaxRatePpm)
            return bad("the clock error in parts per million, a signed decimal from -100000 to 100000");
        faults.ratePpm = static_cast<int32_t>(*ppm);
        return fits();
    }
    if (key == "dead_voice") {
        auto voice = parseNumber(value);
        if (!voice || *voice > 31) return bad("a voice, 0 to 31");
        if (!setOnce(faults.deadVoices, static_cast<unsigned>(*voice))) return bad("that voice is already dead");
        return fits();
    }
    if (key == "no_backward") {
        auto voice = parseNumber(value);
        if (!voice || *voice > 31) return bad("a voice, 0 to 31");
        if (!setOnce(faults.noBackwardVoices, static_cast<unsigned>(*voice)))
            return bad("that voice already ignores its direction bit");
        return fits();
    }
    return std::nullopt;
}

// The faults that only make sense against the memory the card has.
std::optional<SettingsError> checkFaultsFit(const card::Config& card) {
    const card::Faults& faults = card.faults;
    if (faults.aliasBytes != 0 && faults.aliasBytes >= card.dramBytes)
        return error("alias=" + std::to_string(faults.aliasBytes / 1024) +
                     " mirrors nothing with dram=" + std::to_string(card.dramBytes / 1024) + ": it must be below dram");
    for (unsigned bank = 0; bank < card::kDramBanks; bank++) {
        const bool named = (faults.absentBanks & (1u << bank)) || faults.partialBankBytes[bank] != 0;
        if (named && bank * card::kDramBankBytes >= card.dramBytes)
            return error("bank " + std::to_string(bank) +
                         " has a fault but dram=" + std::to_string(card.dramBytes / 1024) + " does not fit it");
    }
    return std::nullopt;
}

// Applies one KEY=VALUE item of the emulated card other than trace; returns
// the complaint, or nothing when it fits.
std::optional<SettingsError> applyEmulatedKey(Settings& settings, std::string_view key, std::string_view value,
                                              std::string_view item) {
    auto bad = [&](std::string_view expected) {
        return error("bad value in " + quoted(item) + ": " + std::string(expected));
    };
    if (key == "base") {
        if (value == "none") {
            settings.card.base = std::nullopt;
        } else if (auto port = parsePort(value)) {
            settings.card.base = *port;
        } else {
            return bad("a port number (decimal or 0x hexadecimal, at most 0xffff) or none");
        }
    } else if (key == "dram") {
        auto bytes = parseDramBytes(value);
        if (!bytes) return bad("installed memory in KB, one of 0, 256, 512, 768, 1024");
        settings.card.dramBytes = *bytes;
    } else if (key == "stuck0" || key == "stuck1") {
        auto stuck = parseStuck(value, key == "stuck1");
        if (!stuck) return bad("ADDR:MASK, a DRAM address below 0x100000 and a mask of 1 to 0xff");
        settings.card.stuck.push_back(*stuck);
    } else if (auto fault = applyFaultKey(settings.card.faults, key, value, item)) {
        return *fault;
    } else if (key == "clock") {
        if (value == "real") {
            settings.card.clock = card::ClockMode::Real;
        } else if (value == "virtual") {
            settings.card.clock = card::ClockMode::Virtual;
        } else {
            return bad("real or virtual");
        }
    } else if (key == "audio") {
        if (value == "auto") {
            settings.audio = AudioMode::Auto;
        } else if (value == "live") {
            settings.audio = AudioMode::Live;
        } else if (value == "none") {
            settings.audio = AudioMode::None;
        } else {
            return bad("auto, live or none");
        }
    } else if (key == "wav") {
        if (value.empty()) return bad("a file name");
        settings.wavPath = value;
    } else {
        return error("unknown key " + quoted(key) + " in " + quoted(item) +
                     " (base, dram, stuck0, stuck1, trace, clock, audio, wav, addr_stuck0, addr_stuck1, addr_short, "
                     "addr_short_or, alias, bank_absent, bank_partial, data_stuck0, data_stuck1, data_short, "
                     "data_cross, data_droop, read_flip, rate, dead_voice, no_backward)");
    }
    return std::nullopt;
}

// Applies one KEY=VALUE item of either back end: trace, which both take, or
// a key of the back end's own.
std::optional<SettingsError> applyKey(Settings& settings, std::string_view key, std::string_view value,
                                      std::string_view item) {
    if (key == "trace") {
        if (value.empty()) return error("bad value in " + quoted(item) + ": a file name");
        settings.tracePath = value;
        return std::nullopt;
    }
    if (settings.backEnd == BackEnd::Ports) {
        return error("unknown key " + quoted(key) + " in " + quoted(item) + " (the ports back end takes only trace)");
    }
    return applyEmulatedKey(settings, key, value, item);
}

}  // namespace

std::variant<Settings, SettingsError> parseSettings(std::string_view setting) {
    Settings settings;
    auto colon = setting.find(':');
    std::string_view backEnd = setting.substr(0, colon);
    if (backEnd == "emulated" || setting.empty()) {
        settings.backEnd = BackEnd::Emulated;
    } else if (backEnd == "ports") {
        settings.backEnd = BackEnd::Ports;
    } else {
        return error("unknown back end " + quoted(backEnd) + " (emulated, emulated:KEY=VALUE,... or ports)");
    }
    if (colon == std::string_view::npos) return settings;

    std::string_view items = setting.substr(colon + 1);
    if (items.empty()) return error(quoted(setting) + " ends in a colon with no KEY=VALUE after it");
    std::set<std::string_view> seen;
    while (true) {
        auto comma = items.find(',');
        std::string_view item = items.substr(0, comma);
        auto equals = item.find('=');
        if (item.empty()) return error("empty item in " + quoted(setting) + " (a stray comma)");
        if (equals == std::string_view::npos) return error(quoted(item) + " is not KEY=VALUE");
        std::string_view key = item.substr(0, equals);
        std::string_view value = item.substr(equals + 1);
        static constexpr std::string_view kRepeatable[] = {
            "stuck0",        "stuck1",      "addr_stuck0", "addr_stuck1", "addr_short",
            "addr_short_or", "data_stuck0", "data_stuck1", "data_short",  "bank_absent",
            "bank_partial",  "dead_voice",  "no_backward", "data_cross",  "data_droop"};
        const bool repeatable = std::find(std::begin(kRepeatable), std::end(kRepeatable), key) != std::end(kRepeatable);
        if (!repeatable && !seen.insert(key).second) return error("key " + quoted(key) + " given twice");
        if (auto complaint = applyKey(settings, key, value, item)) return *complaint;
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
    }
    if (auto misfit = checkFaultsFit(settings.card)) return *misfit;
    if (settings.audio == AudioMode::Live && settings.card.clock == card::ClockMode::Virtual) {
        return error("audio=live needs clock=real: the virtual clock runs far ahead of the sound output");
    }
    return settings;
}

}  // namespace platform
