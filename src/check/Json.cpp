#include "Json.h"

namespace check {

namespace {

void put(const JsonWriter& w, std::string_view text) {
    if (!text.empty()) w.sink(text);
}

void indent(const JsonWriter& w, int level) {
    constexpr std::string_view kSpaces = "                ";  // two a level, kJsonDepth levels
    static_assert(kSpaces.size() == 2 * kJsonDepth);
    put(w, std::string_view(kSpaces.data(), 2 * static_cast<std::size_t>(level)));
}

// Where a member begins: after the one before, on a line of its own.
void beginMember(JsonWriter& w) {
    put(w, w.hasMembers[w.depth - 1] ? ",\n" : "\n");
    w.hasMembers[w.depth - 1] = true;
    indent(w, w.depth);
}

// Puts the writer where a value goes: false, when none may go there.
bool beginValue(JsonWriter& w) {
    if (w.broken || w.done) {
        w.broken = true;
        return false;
    }
    if (w.depth == 0) return true;
    if (w.isObject[w.depth - 1]) {
        if (!w.keyWritten) {
            w.broken = true;
            return false;
        }
        w.keyWritten = false;  // the key began the member
        return true;
    }
    beginMember(w);
    return true;
}

void endValue(JsonWriter& w) {
    if (w.depth == 0) w.done = true;
}

void begin(JsonWriter& w, bool object) {
    if (w.depth == kJsonDepth) w.broken = true;
    if (!beginValue(w)) return;
    put(w, object ? "{" : "[");
    w.isObject[w.depth] = object;
    w.hasMembers[w.depth] = false;
    w.depth++;
}

void end(JsonWriter& w, bool object) {
    if (w.broken || w.depth == 0 || w.isObject[w.depth - 1] != object || w.keyWritten) {
        w.broken = true;
        return;
    }
    w.depth--;
    if (w.hasMembers[w.depth]) {
        put(w, "\n");
        indent(w, w.depth);
    }
    put(w, object ? "}" : "]");
    endValue(w);
}

// A string in quotes, with the escapes nlohmann writes: the two-character
// ones where JSON has them, \u00XX for every other control character.
void quoted(const JsonWriter& w, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    put(w, "\"");
    std::size_t plain = 0;  // the start of the run of characters that need no escape
    for (std::size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string_view escape;
        char unicode[6] = {'\\', 'u', '0', '0', '0', '0'};
        switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\b': escape = "\\b"; break;
            case '\f': escape = "\\f"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\t': escape = "\\t"; break;
            default:
                if (c >= 0x20) continue;
                unicode[4] = kHex[c >> 4];
                unicode[5] = kHex[c & 0xf];
                escape = std::string_view(unicode, sizeof unicode);
        }
        put(w, std::string_view(text.data() + plain, i - plain));
        put(w, escape);
        plain = i + 1;
    }
    put(w, std::string_view(text.data() + plain, text.size() - plain));
    put(w, "\"");
}

}  // namespace

JsonWriter jsonWriter(JsonSink sink) {
    JsonWriter w;
    w.sink = sink;
    return w;
}

void jsonBeginObject(JsonWriter& w) { begin(w, true); }
void jsonEndObject(JsonWriter& w) { end(w, true); }
void jsonBeginArray(JsonWriter& w) { begin(w, false); }
void jsonEndArray(JsonWriter& w) { end(w, false); }

void jsonKey(JsonWriter& w, std::string_view key) {
    if (w.broken || w.depth == 0 || !w.isObject[w.depth - 1] || w.keyWritten) {
        w.broken = true;
        return;
    }
    beginMember(w);
    quoted(w, key);
    put(w, ": ");
    w.keyWritten = true;
}

void jsonNull(JsonWriter& w) {
    if (!beginValue(w)) return;
    put(w, "null");
    endValue(w);
}

void jsonBool(JsonWriter& w, bool value) {
    if (!beginValue(w)) return;
    put(w, value ? "true" : "false");
    endValue(w);
}

// In decimal by subtracting powers of ten: no 64-bit division, which the
// 16-bit build would leave to a library routine it does not link.
void jsonInteger(JsonWriter& w, int64_t value) {
    if (!beginValue(w)) return;
    constexpr uint64_t kPowers[] = {
        10'000'000'000'000'000'000u,
        1'000'000'000'000'000'000u,
        100'000'000'000'000'000u,
        10'000'000'000'000'000u,
        1'000'000'000'000'000u,
        100'000'000'000'000u,
        10'000'000'000'000u,
        1'000'000'000'000u,
        100'000'000'000u,
        10'000'000'000u,
        1'000'000'000u,
        100'000'000u,
        10'000'000u,
        1'000'000u,
        100'000u,
        10'000u,
        1'000u,
        100u,
        10u,
        1u,
    };
    char text[1 + sizeof kPowers / sizeof kPowers[0]];
    std::size_t used = 0;
    if (value < 0) text[used++] = '-';
    // The magnitude, also of the lowest value, whose negation overflows.
    uint64_t rest = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    for (uint64_t power : kPowers) {
        char digit = '0';
        while (rest >= power) {
            rest -= power;
            digit++;
        }
        if (digit != '0' || used > (value < 0 ? 1u : 0u) || power == 1) text[used++] = digit;
    }
    put(w, std::string_view(text, used));
    endValue(w);
}

void jsonString(JsonWriter& w, std::string_view value) {
    if (!beginValue(w)) return;
    quoted(w, value);
    endValue(w);
}

bool jsonComplete(const JsonWriter& w) { return w.done && !w.broken; }

}  // namespace check
