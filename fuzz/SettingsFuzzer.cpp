// The SONDREL_CARD setting: any text either yields settings that a card can
// be built from, or one line of complaint. Accepted settings are written back
// as text in their plainest form and must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "Settings.h"

namespace {

// Aborts on failure, which libFuzzer records as a crash together with the input that caused it.
void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Builds text that parseSettings must map back to the same settings. An emulated card at base
// 0x220 with 0x40000 bytes, the virtual clock, no audio and no stuck bytes or paths becomes
// "emulated:base=0x220,dram=256,clock=virtual,audio=none".
std::string written(const platform::Settings& s) {
    if (s.backEnd == platform::BackEnd::Ports) return s.tracePath.empty() ? "ports" : "ports:trace=" + s.tracePath;
    std::string text = "emulated:base=";
    text += s.card.base ? hex(*s.card.base) : "none";
    // Exact, because the caller has already checked for whole banks of 0x40000 bytes: 0x100000
    // gives 1024.
    text += ",dram=" + std::to_string(s.card.dramBytes / 1024);
    // The key is repeated once per entry and in list order, since same() compares the entries by
    // index.
    for (const auto& stuck : s.card.stuck) {
        text += stuck.readsOne ? ",stuck1=" : ",stuck0=";
        text += std::to_string(stuck.address) + ":" + hex(stuck.mask);
    }
    text += s.card.clock == card::ClockMode::Virtual ? ",clock=virtual" : ",clock=real";
    switch (s.audio) {
        case platform::AudioMode::Auto: text += ",audio=auto"; break;
        case platform::AudioMode::Live: text += ",audio=live"; break;
        case platform::AudioMode::None: text += ",audio=none"; break;
    }
    if (!s.tracePath.empty()) text += ",trace=" + s.tracePath;
    if (!s.wavPath.empty()) text += ",wav=" + s.wavPath;
    return text;
}

bool same(const platform::Settings& a, const platform::Settings& b) {
    // Equal sizes are settled first, so that indexing both lists with one counter stays in bounds.
    if (a.card.stuck.size() != b.card.stuck.size()) return false;
    for (std::size_t i = 0; i < a.card.stuck.size(); i++) {
        const auto& x = a.card.stuck[i];
        const auto& y = b.card.stuck[i];
        if (x.address != y.address || x.mask != y.mask || x.readsOne != y.readsOne) return false;
    }
    return a.backEnd == b.backEnd && a.card.base == b.card.base && a.card.dramBytes == b.card.dramBytes &&
           a.card.clock == b.card.clock && a.audio == b.audio && a.wavPath == b.wavPath && a.tracePath == b.tracePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A copy of its own, so that a read past the end of the text is caught.
    const std::string setting(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::parseSettings(setting);

    if (auto* complaint = std::get_if<platform::SettingsError>(&parsed)) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        check(complaint->message.rfind("SONDREL_CARD: ", 0) == 0, "a complaint names the setting");
        // The prefix is 14 characters long, so a longer message has some text after it.
        check(complaint->message.size() > 14, "a complaint says what is wrong");
        return 0;
    }

    const auto& s = std::get<platform::Settings>(parsed);
    // With 0x40000 bytes to a bank this admits 0, 256, 512, 768 and 1024 KB.
    check(s.card.dramBytes % 0x40000 == 0 && s.card.dramBytes <= 0x100000, "DRAM in whole banks up to 1 MB");
    for (const auto& stuck : s.card.stuck) {
        // The limit is the full 1 MB, not dramBytes, so a stuck byte may lie above the DRAM
        // fitted.
        check(stuck.address < 0x100000, "a stuck byte inside the address space");
        check(stuck.mask != 0, "a stuck byte has a stuck bit");
    }
    check(!(s.audio == platform::AudioMode::Live && s.card.clock == card::ClockMode::Virtual),
          "no live sound on the virtual clock");
    if (s.backEnd == platform::BackEnd::Ports) {
        // Default-constructed settings serve as the reference. written() emits nothing but the
        // trace for this back end, so a changed value in these fields would be lost on the way
        // back.
        const platform::Settings plain;
        check(s.wavPath.empty() && s.audio == plain.audio && s.card.stuck.empty() &&
                  s.card.dramBytes == plain.card.dramBytes && s.card.base == plain.card.base,
              "the ports back end takes only a trace");
    }
    // Commas separate the fields that written() produces; a path containing one would be split
    // when read again.
    for (const std::string* path : {&s.tracePath, &s.wavPath})
        check(path->find(',') == std::string::npos, "a file name ends at a comma");

    auto again = platform::parseSettings(written(s));
    // Points into again, which must outlive it. It is null when the text was refused, and the next
    // check aborts before same() dereferences it.
    auto* reread = std::get_if<platform::Settings>(&again);
    check(reread != nullptr, "accepted settings, written plainly, are accepted again");
    check(same(s, *reread), "accepted settings read back the same");
    return 0;
}
