#include "Settings.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <set>

namespace platform {
namespace {

constexpr std::string_view kName = "SONDREL_CARD";

SettingsError error(std::string_view what) {
    return SettingsError{std::string(kName) + ": " + std::string(what)};
}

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
    if (!address || *address >= 0x100000 || !mask || *mask == 0 || *mask > 0xFF) return std::nullopt;
    return card::StuckBits{static_cast<uint32_t>(*address), static_cast<uint8_t>(*mask), readsOne};
}

// Applies one KEY=VALUE item of the emulated card other than trace; returns
// the complaint, or nothing when it fits.
std::optional<SettingsError> applyEmulatedKey(Settings& settings, std::string_view key,
                                              std::string_view value, std::string_view item) {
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
                     " (base, dram, stuck0, stuck1, trace, clock, audio, wav)");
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
        return error("unknown key " + quoted(key) + " in " + quoted(item) +
                     " (the ports back end takes only trace)");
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
        bool repeatable = key == "stuck0" || key == "stuck1";
        if (!repeatable && !seen.insert(key).second) return error("key " + quoted(key) + " given twice");
        if (auto complaint = applyKey(settings, key, value, item)) return *complaint;
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
    }
    if (settings.audio == AudioMode::Live && settings.card.clock == card::ClockMode::Virtual) {
        return error("audio=live needs clock=real: the virtual clock runs far ahead of the sound output");
    }
    return settings;
}

}  // namespace platform
