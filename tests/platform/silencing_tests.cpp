// The card's silence at a signal: the accesses that stop every voice of the
// card where the run last selected a voice, as a key's stop stops one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SilencingBackend.h"

namespace {

// A bus that records every access; a voice's mode reads back as the test
// set it.
class RecordingBus final : public platform::Backend {
public:
    uint8_t inb(uint16_t port) override {
        const uint8_t value = port == 0x325 && command_ == 0x80 ? modes[selected_] : 0xFF;
        note("inb ", port, value);
        return value;
    }
    void outb(uint16_t port, uint8_t value) override {
        if (port == 0x322) selected_ = value & 31;
        if (port == 0x323) command_ = value;
        note("outb", port, value);
    }
    uint16_t inw(uint16_t port) override {
        note("inw ", port, 0);
        return 0;
    }
    void outw(uint16_t port, uint16_t value) override { note("outw", port, value); }
    void delay(uint32_t) override {}

    uint8_t modes[32] = {};
    std::vector<std::string> accesses;

private:
    void note(const char* op, uint16_t port, unsigned value) {
        char line[32];
        std::snprintf(line, sizeof line, "%s %03x %02x", op, port, value);
        accesses.emplace_back(line);
    }
    unsigned selected_ = 0;
    uint8_t command_ = 0;
};

std::vector<std::string> lookedAt(unsigned voice, uint8_t mode) {
    char select[32];
    char read[32];
    std::snprintf(select, sizeof select, "outb 322 %02x", voice);
    std::snprintf(read, sizeof read, "inb  325 %02x", mode);
    return {select, "outb 323 80", read};
}

TEST(Silencing, StopsEveryRunningVoiceOfTheCardLastUsedAsAKeyStopsOne) {
    RecordingBus bus;
    for (auto& mode : bus.modes) mode = 0x03;
    bus.modes[0] = 0x08;   // 8-bit, looping, running
    bus.modes[17] = 0x0C;  // 16-bit, looping, running
    platform::SilencingBackend silencing(bus);
    silencing.outb(0x312, 0);  // a voice selected on the way through detection
    silencing.outb(0x322, 5);  // then at the card the run goes on with
    bus.accesses.clear();
    silencing.stopEveryVoice();

    std::vector<std::string> expected;
    for (unsigned voice = 0; voice < 32; ++voice) {
        const auto looked = lookedAt(voice, bus.modes[voice]);
        expected.insert(expected.end(), looked.begin(), looked.end());
        if (voice == 0) expected.insert(expected.end(), {"outb 323 00", "outb 325 0b"});
        if (voice == 17) expected.insert(expected.end(), {"outb 323 00", "outb 325 0f"});
    }
    EXPECT_EQ(bus.accesses, expected);
}

TEST(Silencing, TouchesNothingBeforeAVoiceWasSelected) {
    RecordingBus bus;
    platform::SilencingBackend silencing(bus);
    silencing.outb(0x323, 0x4C);  // a register select, not a voice select
    silencing.outb(0x202, 0x00);  // below every base the card can have
    bus.accesses.clear();
    silencing.stopEveryVoice();
    EXPECT_TRUE(bus.accesses.empty()) << bus.accesses.front();
}

}  // namespace
