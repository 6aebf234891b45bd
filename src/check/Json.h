// A JSON document written as it is built, member by member, into a sink:
// the bytes that nlohmann::ordered_json's dump(2) gives for the same
// document (two spaces of indent a level, "key": value, ",\n" between
// members, {} and [] for empty ones, no newline at the end). No heap, no
// exceptions, no C library: the same source builds into GUSCHECK.COM.
//
//   JsonWriter w = jsonWriter(sink);
//   jsonBeginObject(w);
//   jsonKey(w, "card");
//   jsonNull(w);
//   jsonEndObject(w);          // {\n  "card": null\n}
//
// A call out of place (a value in an object without its key, a key in an
// array, an end that closes the other kind, a second document, nesting past
// kJsonDepth) breaks the writer: it writes nothing more and jsonComplete()
// is false. Keys are written as given, so an object that names one twice
// has it twice. Strings are expected in UTF-8, as nlohmann wants them; their
// bytes from 0x20 up, but for '"' and '\', go out as they are.
#pragma once

#include <cstdint>
#include <string_view>

namespace check {

using JsonSink = void (*)(std::string_view text);

// The most objects and arrays open at once.
constexpr int kJsonDepth = 8;

struct JsonWriter {
    JsonSink sink = nullptr;
    int depth = 0;                     // objects and arrays open
    bool isObject[kJsonDepth] = {};    // of each one open, outermost first
    bool hasMembers[kJsonDepth] = {};  // whether it has a member yet
    bool keyWritten = false;           // the innermost object's key, waiting for its value
    bool done = false;                 // the document's value is whole
    bool broken = false;               // a call out of place: nothing more is written
};

JsonWriter jsonWriter(JsonSink sink);

void jsonBeginObject(JsonWriter& w);
void jsonEndObject(JsonWriter& w);
void jsonBeginArray(JsonWriter& w);
void jsonEndArray(JsonWriter& w);
// The next member's name, in the object open innermost.
void jsonKey(JsonWriter& w, std::string_view key);

void jsonNull(JsonWriter& w);
void jsonBool(JsonWriter& w, bool value);
void jsonInteger(JsonWriter& w, int64_t value);
void jsonString(JsonWriter& w, std::string_view value);

// Whether one whole document went out, every call in its place.
bool jsonComplete(const JsonWriter& w);

}  // namespace check
