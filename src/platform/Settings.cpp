/*
 * Turns the text of the card setting into a Settings value, or into a single line that says what
 * is wrong with it. parseSettings picks the back end, splits the rest at the commas and looks each
 * key up in kKeys, whose row names the parser that checks the value and stores it. The small text
 * parsers answer with an empty optional, and the key parsers turn that into a complaint naming the
 * form they expected. The first complaint ends the work, so a half-filled Settings never reaches
 * the caller. Checks against the memory size, and of the sound output against the clock, wait
 * until every item is in, so those keys may come in any order.
 */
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

// Gives every complaint the same start: error("x") yields "SONDREL_CARD: x".
SettingsError error(std::string_view what) { return SettingsError{std::string(kName) + ": " + std::string(what)}; }

// The text goes in as it stands, and a quote mark inside it is not escaped: the result is for
// people to read, not to be parsed again.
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
    // More than two characters are required so that a digit can follow the prefix. A bare "0x"
    // stays decimal, where the conversion stops at the x and the text is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    }
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and, for an unsigned type, takes no sign, so " 5", "+5" and "-5"
    // all fail. A number too large for 64 bits comes back as an error status, not as a wrapped
    // value.
    auto [next, status] = std::from_chars(text.data(), end, value, radix);
    // The comparison with end refuses trailing text: "12k" converts to 12 but stops at the k.
    if (text.empty() || status != std::errc{} || next != end) return std::nullopt;
    return value;
}

std::optional<uint16_t> parsePort(std::string_view text) {
    auto value = parseNumber(text);
    // Compared while still 64 bits wide: after the cast, 0x10000 would have become port 0.
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<uint32_t> parseDramBytes(std::string_view text) {
    auto kilobytes = parseNumber(text);
    // The bound comes before the multiplication, which therefore cannot overflow. Zero passes as a
    // card without memory, and 768 becomes 786432 bytes.
    if (!kilobytes || *kilobytes > 1024 || *kilobytes % 256 != 0) return std::nullopt;
    return static_cast<uint32_t>(*kilobytes * 1024);
}

// ADDR:MASK, a DRAM byte of the 1 MB address space and a non-empty bit mask.
std::optional<card::StuckBits> parseStuck(std::string_view text, bool readsOne) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto address = parseNumber(text.substr(0, colon));
    // Everything after the first colon must be one number, so "1:2:3" fails here on "2:3".
    // "0x1234:0x80" gives address 4660 and mask 128.
    auto mask = parseNumber(text.substr(colon + 1));
    if (!address || *address >= card::kDramBanks * card::kDramBankBytes || !mask || *mask == 0 || *mask > 0xFF)
        return std::nullopt;
    return card::StuckBits{static_cast<uint32_t>(*address), static_cast<uint8_t>(*mask), readsOne};
}

// A DRAM address line, 0-19, or a data line, 0-7.
std::optional<uint8_t> parseLine(std::string_view text, unsigned lines) {
    auto line = parseNumber(text);
    // The count is an exclusive limit: with 20 lines, 19 is the last one accepted. The limit also
    // has to stay within what uint8_t holds.
    if (!line || *line >= lines) return std::nullopt;
    return static_cast<uint8_t>(*line);
}

// N:M, two different lines.
std::optional<card::ShortedLines> parseShort(std::string_view text, unsigned lines) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto a = parseLine(text.substr(0, colon), lines);
    auto b = parseLine(text.substr(colon + 1), lines);
    // A line shorted to itself would be no fault at all, so equal numbers are refused like
    // malformed ones.
    if (!a || !b || *a == *b) return std::nullopt;
    return card::ShortedLines{*a, *b};
}

// N:M[:K...], two or more different lines bridged in one group: a bridge
// from each line to the next.
std::optional<std::vector<card::ShortedLines>> parseBridge(std::string_view text, unsigned lines, bool wiredOr) {
    std::vector<uint8_t> group;
    for (;;) {
        const auto colon = text.find(':');
        // On the last round there is no colon, and substr with npos takes all that is left. After
        // a trailing colon, as in "3:", that is empty text, which parseLine refuses.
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
    // Zero has to be refused: in partialBankBytes it means that the bank has no such fault.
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
    // Only one sign is taken off, so "+-5" leaves "-5" and fails here, as does a sign with nothing
    // after it.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    auto [next, status] = std::from_chars(text.data(), end, magnitude, 10);
    // The limit of 31 bits keeps the conversion to int64_t and the negation below exact. Narrower
    // ranges are the caller's business.
    if (status != std::errc{} || next != end || magnitude > 0x7FFFFFFF) return std::nullopt;
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// Twenty lines address 2^20 = 0x100000 bytes, the bound the messages give for a DRAM address.
inline constexpr unsigned kAddressLines = 20;
inline constexpr unsigned kDataLines = 8;
// One tenth of the nominal rate, either way.
inline constexpr int64_t kMaxRatePpm = 100'000;

// Sets bit `bit` of mask; false when it was already set.
template <typename Mask>
bool setOnce(Mask& mask, unsigned bit) {
    // The shift is done in a promoted type and cast back, so a bit beyond the width of Mask would
    // be lost without notice; callers check the range first. With mask 0b0101, bit 1 gives 0b0111
    // and true, and a second call with bit 1 gives false and leaves the mask alone.
    const Mask flag = static_cast<Mask>(Mask{1} << bit);
    if (mask & flag) return false;
    mask = static_cast<Mask>(mask | flag);
    return true;
}

// One KEY=VALUE item, as a key's parser is given it.
struct Item {
    // All three are views into the string given to parseSettings, so an Item must not outlive that
    // call.
    std::string_view key;
    std::string_view value;
    std::string_view text;  // the whole item, as written

    // For "dram=100" the line reads: bad value in "dram=100": followed by the expected form.
    // Showing the whole item tells the user which of several to correct.
    SettingsError bad(std::string_view expected) const {
        return error("bad value in " + quoted(text) + ": " + std::string(expected));
    }
};

// A key's parser: applies the item to the settings, or returns the complaint.
using Outcome = std::optional<SettingsError>;
using Parse = Outcome (*)(Settings&, const Item&);

// An empty base stands for no card on the bus, which differs from a card at port 0: "base=0"
// stores a port.
Outcome parseBaseKey(Settings& settings, const Item& item) {
    if (item.value == "none") {
        settings.card.base = std::nullopt;
    } else if (auto port = parsePort(item.value)) {
        settings.card.base = *port;
    } else {
        return item.bad("a port number (decimal or 0x hexadecimal, at most 0xffff) or none");
    }
    return std::nullopt;
}

Outcome parseDramKey(Settings& settings, const Item& item) {
    auto bytes = parseDramBytes(item.value);
    if (!bytes) return item.bad("installed memory in KB, one of 0, 256, 512, 768, 1024");
    settings.card.dramBytes = *bytes;
    return std::nullopt;
}

Outcome parseStuckKey(Settings& settings, const Item& item) {
    // Serves both stuck keys; the key's name decides whether the masked bits read as 1 or as 0.
    auto stuck = parseStuck(item.value, item.key == "stuck1");
    if (!stuck) return item.bad("ADDR:MASK, a DRAM address below 0x100000 and a mask of 1 to 0xff");
    settings.card.stuck.push_back(*stuck);
    return std::nullopt;
}

Outcome parseTraceKey(Settings& settings, const Item& item) {
    // The Runtime takes an empty path to mean that no trace is wanted, so "trace=" would otherwise
    // be dropped without a word.
    if (item.value.empty()) return item.bad("a file name");
    settings.tracePath = item.value;
    return std::nullopt;
}

// Whether the clock suits the sound output is not judged here, since audio may still follow;
// parseSettings does that at the end.
Outcome parseClockKey(Settings& settings, const Item& item) {
    if (item.value == "real") {
        settings.card.clock = card::ClockMode::Real;
    } else if (item.value == "virtual") {
        settings.card.clock = card::ClockMode::Virtual;
    } else {
        return item.bad("real or virtual");
    }
    return std::nullopt;
}

Outcome parseAudioKey(Settings& settings, const Item& item) {
    if (item.value == "auto") {
        settings.audio = AudioMode::Auto;
    } else if (item.value == "live") {
        settings.audio = AudioMode::Live;
    } else if (item.value == "none") {
        settings.audio = AudioMode::None;
    } else {
        return item.bad("auto, live or none");
    }
    return std::nullopt;
}

Outcome parseWavKey(Settings& settings, const Item& item) {
    // As with the trace, an empty path means no capture to the Runtime.
    if (item.value.empty()) return item.bad("a file name");
    settings.wavPath = item.value;
    return std::nullopt;
}

Outcome parseAddressStuckKey(Settings& settings, const Item& item) {
    card::Faults& faults = settings.card.faults;
    auto line = parseLine(item.value, kAddressLines);
    if (!line) return item.bad("a DRAM address line, 0 to 19");
    const bool high = item.key == "addr_stuck1";
    // Both masks are looked at, so a line can be neither stuck twice nor stuck low and high at
    // once: after addr_stuck0=3 sets bit 0x8, addr_stuck1=3 is refused.
    if ((faults.addressStuckLow | faults.addressStuckHigh) & (1u << *line))
        return item.bad("that line is already stuck");
    (high ? faults.addressStuckHigh : faults.addressStuckLow) |= 1u << *line;
    return std::nullopt;
}

Outcome parseAddressShortKey(Settings& settings, const Item& item) {
    card::Faults& faults = settings.card.faults;
    const bool wiredOr = item.key == "addr_short_or";
    auto bridges = parseBridge(item.value, kAddressLines, wiredOr);
    if (!bridges) return item.bad("N:M[:K...], two or more different DRAM address lines, 0 to 19");
    // Only earlier bridges of the other kind clash, because a line cannot carry both the AND and
    // the OR of its group. After addr_short=1:2, addr_short=2:3 is accepted and extends the
    // bridge, while addr_short_or=2:3 is refused.
    for (const card::ShortedLines& other : faults.addressShorts) {
        const uint32_t otherLines = (1u << other.a) | (1u << other.b);
        for (const card::ShortedLines& bridge : *bridges)
            if (other.wiredOr != wiredOr && (otherLines & ((1u << bridge.a) | (1u << bridge.b))))
                return item.bad("a line bridged both ways (addr_short and addr_short_or)");
    }
    // Reached only when every pair of the item has passed, so a refused item adds none of its
    // bridges.
    faults.addressShorts.insert(faults.addressShorts.end(), bridges->begin(), bridges->end());
    return std::nullopt;
}

// Being below the installed memory is a further condition, left to checkFaultsFit because dram may
// come later in the text.
Outcome parseAliasKey(Settings& settings, const Item& item) {
    auto kilobytes = parseNumber(item.value);
    if (!kilobytes || (*kilobytes != 256 && *kilobytes != 512)) return item.bad("the decoded memory in KB, 256 or 512");
    settings.card.faults.aliasBytes = static_cast<uint32_t>(*kilobytes * 1024);
    return std::nullopt;
}

Outcome parseBankAbsentKey(Settings& settings, const Item& item) {
    card::Faults& faults = settings.card.faults;
    auto bank = parseNumber(item.value);
    if (!bank || *bank > 3) return item.bad("a bank, 0 to 3");
    // The order matters: setOnce changes the mask, so it runs only after the bank is known to have
    // no partial fault.
    if (faults.partialBankBytes[*bank] != 0 || !setOnce(faults.absentBanks, static_cast<unsigned>(*bank)))
        return item.bad("that bank already has a fault");
    return std::nullopt;
}

Outcome parseBankPartialKey(Settings& settings, const Item& item) {
    card::Faults& faults = settings.card.faults;
    auto partial = parsePartialBank(item.value);
    if (!partial) return item.bad("N:KB, a bank 0 to 3 and the KB that answer from its start, 1 to 255");
    auto [bank, bytes] = *partial;
    // The counterpart of the test in parseBankAbsentKey. Both are needed, since either key may
    // come first, and a new kind of bank fault would have to be added to both.
    if (faults.partialBankBytes[bank] != 0 || (faults.absentBanks & (1u << bank)))
        return item.bad("that bank already has a fault");
    faults.partialBankBytes[bank] = bytes;
    return std::nullopt;
}

Outcome parseDataStuckKey(Settings& settings, const Item& item) {
    card::Faults& faults = settings.card.faults;
    auto line = parseLine(item.value, kDataLines);
    if (!line) return item.bad("a DRAM data line, 0 to 7");
    const bool high = item.key == "data_stuck1";
    // The same rule as for address lines: one line, one stuck level.
    if ((faults.dataStuckLow | faults.dataStuckHigh) & (1u << *line)) return item.bad("that line is already stuck");
    uint8_t& mask = high ? faults.dataStuckHigh : faults.dataStuckLow;
    mask = static_cast<uint8_t>(mask | (1u << *line));
    return std::nullopt;
}

Outcome parseDataShortKey(Settings& settings, const Item& item) {
    // Takes exactly two lines, unlike the address bridges: "1:2:3" is refused because "2:3" is not
    // a line number.
    auto lines = parseShort(item.value, kDataLines);
    if (!lines) return item.bad("A:B, two different DRAM data lines, 0 to 7");
    settings.card.faults.dataShorts.push_back(*lines);
    return std::nullopt;
}

Outcome parseDataCrossKey(Settings& settings, const Item& item) {
    auto lines = parseShort(item.value, kDataLines);
    if (!lines) return item.bad("A:B, two different DRAM data lines, 0 to 7");
    // Kept apart from dataShorts, since a crossing applies to writes alone.
    settings.card.faults.dataCrossedOnWrite.push_back(*lines);
    return std::nullopt;
}

Outcome parseDataDroopKey(Settings& settings, const Item& item) {
    auto line = parseLine(item.value, kDataLines);
    if (!line) return item.bad("a DRAM data line, 0 to 7");
    if (!setOnce(settings.card.faults.dataDroop, *line)) return item.bad("that line already droops");
    return std::nullopt;
}

Outcome parseReadFlipKey(Settings& settings, const Item& item) {
    auto address = parseNumber(item.value);
    // The bound is the whole address space, whatever amount dram installs.
    if (!address || *address >= card::kDramBanks * card::kDramBankBytes)
        return item.bad("a DRAM address below 0x100000");
    settings.card.faults.readFlipCell = static_cast<uint32_t>(*address);
    return std::nullopt;
}

Outcome parseRateKey(Settings& settings, const Item& item) {
    auto ppm = parseSigned(item.value);
    // Both ends are included, and the range fits int32_t, so the cast below loses nothing.
    if (!ppm || *ppm < -kMaxRatePpm || *ppm > kMaxRatePpm)
        return item.bad("the clock error in parts per million, a signed decimal from -100000 to 100000");
    settings.card.faults.ratePpm = static_cast<int32_t>(*ppm);
    return std::nullopt;
}

Outcome parseDeadVoiceKey(Settings& settings, const Item& item) {
    auto voice = parseNumber(item.value);
    if (!voice || *voice > 31) return item.bad("a voice, 0 to 31");
    // One bit for each voice: voice 0 is bit 0 and voice 31 is bit 31.
    if (!setOnce(settings.card.faults.deadVoices, static_cast<unsigned>(*voice)))
        return item.bad("that voice is already dead");
    return std::nullopt;
}

Outcome parseNoBackwardKey(Settings& settings, const Item& item) {
    auto voice = parseNumber(item.value);
    if (!voice || *voice > 31) return item.bad("a voice, 0 to 31");
    // This mask is separate from deadVoices, so the same voice may be given both faults.
    if (!setOnce(settings.card.faults.noBackwardVoices, static_cast<unsigned>(*voice)))
        return item.bad("that voice already ignores its direction bit");
    return std::nullopt;
}

// Every key, in the order the unknown-key message names them. A repeatable
// key may be given again, each time at another place; the ports back end
// takes only the keys marked for it. Adding a key is one row here.
struct Key {
    std::string_view name;
    // parseSettings does not look for duplicates of a repeatable key, so its parser must itself
    // refuse any repeat that makes no sense.
    bool repeatable;
    bool ports;
    Parse parse;
    std::string_view takes;  // its value, and what it does
};

// Rows that share a parser are told apart by the key's text inside it. Renaming "stuck1",
// "addr_stuck1", "addr_short_or" or "data_stuck1" here alone would quietly turn that key into its
// counterpart.
constexpr Key kKeys[] = {
    {"base", false, false, parseBaseKey, "PORT|none: the card's base, or no card on the bus at all"},
    {"dram", false, false, parseDramKey, "KB: the installed memory, 0, 256, 512, 768 or 1024"},
    {"stuck0", true, false, parseStuckKey, "ADDR:MASK: bits of one DRAM byte that always read 0"},
    {"stuck1", true, false, parseStuckKey, "ADDR:MASK: bits of one DRAM byte that always read 1"},
    {"trace", false, true, parseTraceKey, "PATH: a trace of every port access"},
    {"clock", false, false, parseClockKey, "real|virtual: the card's time, the wall clock's or its own"},
    {"audio", false, false, parseAudioKey, "auto|live|none: the live sound output"},
    {"wav", false, false, parseWavKey, "PATH: the card's output, captured into a WAV file"},
    {"addr_stuck0", true, false, parseAddressStuckKey, "N: DRAM address line AN (0-19) stuck low"},
    {"addr_stuck1", true, false, parseAddressStuckKey, "N: DRAM address line AN (0-19) stuck high"},
    {"addr_short", true, false, parseAddressShortKey, "N:M[:K...]: address lines bridged, carrying their AND"},
    {"addr_short_or", true, false, parseAddressShortKey, "N:M[:K...]: address lines bridged, carrying their OR"},
    {"alias", false, false, parseAliasKey,
     "KB: 256 or 512, below dram: the memory sees only the address lines below KB, the banks above mirror it, and "
     "every fitted bank still answers"},
    {"bank_absent", true, false, parseBankAbsentKey,
     "N: bank N (0-3, fitted by dram) missing: a hole when a fitted bank lies above it"},
    {"bank_partial", true, false, parseBankPartialKey, "N:KB: bank N answers only in its first KB (1-255)"},
    {"data_stuck0", true, false, parseDataStuckKey, "BIT: DRAM data line BIT (0-7) stuck low"},
    {"data_stuck1", true, false, parseDataStuckKey, "BIT: DRAM data line BIT (0-7) stuck high"},
    {"data_short", true, false, parseDataShortKey, "A:B: data lines A and B bridged: both carry A AND B"},
    {"data_cross", true, false, parseDataCrossKey, "A:B: data lines A and B crossed on the way to the memory only"},
    {"data_droop", true, false, parseDataDroopKey,
     "BIT: on a read, data line BIT sags low when seven or more bits are set"},
    {"read_flip", false, false, parseReadFlipKey, "ADDR: a DRAM cell that a read leaves holding the complement"},
    {"rate", false, false, parseRateKey,
     "PPM: the card's oscillator off by a signed number of parts per million (-100000 to 100000, decimal)"},
    {"dead_voice", true, false, parseDeadVoiceKey, "N: voice N's (0-31) position never moves"},
    {"no_backward", true, false, parseNoBackwardKey, "N: voice N (0-31) counts up whatever its direction bit"},
};

// Matches the exact spelling, capitals included. The pointer leads into the constant table, so it
// stays valid; null means an unknown key, which applyKey reports.
const Key* findKey(std::string_view name) {
    for (const Key& key : kKeys)
        if (key.name == name) return &key;
    return nullptr;
}

// "base, dram, ...": every key, or the ports back end's, for the unknown-key
// message.
std::string keyNames(bool portsOnly) {
    std::string names;
    for (const Key& key : kKeys) {
        // With the present table this leaves "trace" alone for the ports back end.
        if (portsOnly && !key.ports) continue;
        if (!names.empty()) names += ", ";
        names += key.name;
    }
    return names;
}

// The faults that only make sense against the memory the card has.
std::optional<SettingsError> checkFaultsFit(const card::Config& card) {
    const card::Faults& faults = card.faults;
    // Equality is refused too: alias=256 with dram=256 would leave no bank above to mirror. With
    // dram=1024, alias=512 passes.
    if (faults.aliasBytes != 0 && faults.aliasBytes >= card.dramBytes)
        return error("alias=" + std::to_string(faults.aliasBytes / 1024) +
                     " mirrors nothing with dram=" + std::to_string(card.dramBytes / 1024) + ": it must be below dram");
    for (unsigned bank = 0; bank < card::kDramBanks; bank++) {
        const bool named = (faults.absentBanks & (1u << bank)) || faults.partialBankBytes[bank] != 0;
        // A bank is fitted when its first byte lies below the installed size. Bank 2 starts at 512
        // KB, so a fault on it is refused with dram=512 and accepted with dram=768.
        if (named && bank * card::kDramBankBytes >= card.dramBytes)
            return error("bank " + std::to_string(bank) +
                         " has a fault but dram=" + std::to_string(card.dramBytes / 1024) + " does not fit it");
    }
    return std::nullopt;
}

// Applies one KEY=VALUE item; returns the complaint, or nothing when it fits.
Outcome applyKey(Settings& settings, const Key* key, const Item& item) {
    // Tested before the general case, so that a key meant for the emulated card gets the short
    // list of what ports accepts. After both tests key is not null, which the call at the end
    // relies on.
    if (settings.backEnd == BackEnd::Ports && (key == nullptr || !key->ports))
        return error("unknown key " + quoted(item.key) + " in " + quoted(item.text) +
                     " (the ports back end takes only " + keyNames(true) + ")");
    if (key == nullptr)
        return error("unknown key " + quoted(item.key) + " in " + quoted(item.text) + " (" + keyNames(false) + ")");
    return key->parse(settings, item);
}

}  // namespace

std::variant<Settings, SettingsError> parseSettings(std::string_view setting) {
    Settings settings;
    auto colon = setting.find(':');
    // Without a colon, substr with npos takes the whole setting.
    std::string_view backEnd = setting.substr(0, colon);
    // An empty setting means the emulated card with its defaults. The test is on the whole
    // setting, so ":dram=256" is not covered by it and is refused as an unknown back end.
    if (backEnd == "emulated" || setting.empty()) {
        settings.backEnd = BackEnd::Emulated;
    } else if (backEnd == "ports") {
        settings.backEnd = BackEnd::Ports;
    } else {
        return error("unknown back end " + quoted(backEnd) + " (emulated, emulated:KEY=VALUE,... or ports)");
    }
    // The defaults go back without the checks at the end, so they must satisfy those by
    // themselves.
    if (colon == std::string_view::npos) return settings;

    std::string_view items = setting.substr(colon + 1);
    if (items.empty()) return error(quoted(setting) + " ends in a colon with no KEY=VALUE after it");
    // Holds views, not copies: the caller's string has to stay in place during the call.
    std::set<std::string_view> seen;
    while (true) {
        auto comma = items.find(',');
        std::string_view item = items.substr(0, comma);
        // Only the first equals sign divides, so "trace=a=b" names the file a=b. A comma always
        // ends the item and therefore cannot be part of a path.
        auto equals = item.find('=');
        if (item.empty()) return error("empty item in " + quoted(setting) + " (a stray comma)");
        if (equals == std::string_view::npos) return error(quoted(item) + " is not KEY=VALUE");
        std::string_view key = item.substr(0, equals);
        std::string_view value = item.substr(equals + 1);
        const Key* known = findKey(key);
        const bool repeatable = known != nullptr && known->repeatable;
        // Thanks to the short circuit, repeatable keys are never put into the set. An unknown key
        // goes in, but applyKey ends the parse on its first appearance.
        if (!repeatable && !seen.insert(key).second) return error("key " + quoted(key) + " given twice");
        if (auto complaint = applyKey(settings, known, Item{key, value, item})) return *complaint;
        // Tested before the comma is cut off, so a trailing comma leads to one more round with an
        // empty item, which is reported as stray.
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
    }
    // Nothing is stored from here on; these checks need the final values of several keys.
    if (auto misfit = checkFaultsFit(settings.card)) return *misfit;
    // Only an explicit live is a contradiction. With audio=auto on the virtual clock, the Runtime
    // simply opens no sound output.
    if (settings.audio == AudioMode::Live && settings.card.clock == card::ClockMode::Virtual) {
        return error("audio=live needs clock=real: the virtual clock runs far ahead of the sound output");
    }
    return settings;
}

}  // namespace platform
