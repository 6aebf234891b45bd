/*
 * Sends port reads, port writes and delays to every fitted card, all held in one shared bus
 * object. Byte writes to the voice and select ports are remembered on the way, so that the read
 * fault and the bleed are called with the current selection. Cards and faults stay in force until
 * emptyBus().
 */
#include "CardBus.h"

#include <map>
#include <memory>
#include <vector>

#include "GUSPorts.h"

namespace {

struct Bus {
    std::vector<std::unique_ptr<card::Card>> cards;
    check_test::ReadFault fault;
    check_test::Bleed bleed;
    uint8_t voice = 0;
    uint8_t index = 0;
    uint32_t lateMs = 0;
    std::map<unsigned, uint32_t> lateOnce;  // by the number of the delay, counted from 0
    unsigned delays = 0;

    uint16_t filtered(uint16_t port, uint16_t value) const { return fault ? fault(port, value, voice, index) : value; }
};

Bus bus;

constexpr uint16_t kVoicePort = 0x322;
constexpr uint16_t kSelectPort = 0x323;
constexpr uint16_t kDataHighPort = 0x325;

}  // namespace

namespace check_test {

void fitCard(uint16_t base, uint32_t dramBytes, const card::Faults& faults) {
    card::Config config;
    config.faults = faults;
    config.base = base;
    config.dramBytes = dramBytes;
    config.clock = card::ClockMode::Virtual;
    bus.cards.push_back(std::make_unique<card::Card>(config));
}

void setReadFault(ReadFault fault) { bus.fault = std::move(fault); }
void setBleed(Bleed bleed) { bus.bleed = std::move(bleed); }
void setLateWaits(uint32_t milliseconds) { bus.lateMs = milliseconds; }
// The key is an absolute delay number: after 3 delays, nth 0 stores key 3, which the next delay()
// looks up.
void setLateWait(unsigned nth, uint32_t milliseconds) { bus.lateOnce[bus.delays + nth] = milliseconds; }

// The delay count runs on, which is harmless because setLateWait() counts from its current value.
void emptyBus() {
    bus.cards.clear();
    bus.fault = nullptr;
    bus.bleed = nullptr;
    bus.lateMs = 0;
    bus.lateOnce.clear();
}

}  // namespace check_test

uint8_t inportb(uint16_t port) {
    uint8_t value = 0xFF;
    // Answers 0xF0 and 0x3C give 0x30; with no card the value stays 0xFF.
    for (auto& c : bus.cards) value &= c->inb(port);
    return static_cast<uint8_t>(bus.filtered(port, value));
}

void outportb(uint16_t port, uint8_t value) {
    if (port == kVoicePort) bus.voice = value;
    if (port == kSelectPort) bus.index = value;
    for (auto& c : bus.cards) c->outb(port, value);
    const auto other = port == kDataHighPort && bus.bleed ? bus.bleed(bus.voice, bus.index) : std::nullopt;
    if (!other) return;
    // The same write to the other voice, then the selection back as it was.
    for (auto& c : bus.cards) {
        c->outb(kVoicePort, *other);
        c->outb(kDataHighPort, value);
        c->outb(kVoicePort, bus.voice);
    }
}

uint16_t inport(uint16_t port) {
    uint16_t value = 0xFFFF;
    for (auto& c : bus.cards) value &= c->inw(port);
    return bus.filtered(port, value);
}

// Word writes neither update the remembered voice and index nor reach the bleed.
void outport(uint16_t port, uint16_t value) {
    for (auto& c : bus.cards) c->outw(port, value);
}

void delay(uint32_t milliseconds) {
    const auto once = bus.lateOnce.find(bus.delays++);
    if (once != bus.lateOnce.end()) milliseconds += once->second;
    // Both kinds of lateness add up: 5 ms asked, 10 once and 2 on every delay make 17.
    for (auto& c : bus.cards) c->delay(milliseconds + bus.lateMs);
}

void check_test::waitOnTheBus(uint32_t milliseconds) { delay(milliseconds); }
