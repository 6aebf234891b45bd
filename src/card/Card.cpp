// The card's public face: the four port functions, time and sinks. The
// parts behind them are listed in State.h.
#include "Card.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "State.h"

namespace card {
namespace {

// While a real-clock delay sleeps, the card wakes this often to feed the sinks.
inline constexpr auto kRealDelaySlice = std::chrono::milliseconds(5);

}  // namespace

Card::Card(const Config& config) : state_(std::make_unique<State>(config)) {}
Card::~Card() = default;

// The port functions keep the common case, the DRAM data port while no voice
// plays, free of calls; everything else goes through the decoders in Ports.cpp.
// The common case is the fall-through from the entry of a function that
// starts a cache line, so that it fits in one line whatever the code around
// it (placed across two lines, the read took a cycle more).

[[gnu::aligned(64)]] uint8_t Card::inb(uint16_t port) {
    State& s = *state_;
    s.clock.busCycle();
    if (port != s.fastDramPort || s.engine.busy()) [[unlikely]]
        return s.present ? s.inb(port) : kOpenBus;
    return s.dram.read(s.chip.dramAddress());
}

[[gnu::aligned(64)]] void Card::outb(uint16_t port, uint8_t value) {
    State& s = *state_;
    s.clock.busCycle();
    if (port != s.fastDramPort || s.engine.busy()) [[unlikely]] {
        if (s.present) s.outb(port, value);
        return;
    }
    s.dram.write(s.chip.dramAddress(), value);
}

uint16_t Card::inw(uint16_t port) {
    State& s = *state_;
    s.clock.busCycle();
    return s.present ? s.inw(port) : 0xFFFF;
}

void Card::outw(uint16_t port, uint16_t value) {
    State& s = *state_;
    s.clock.busCycle();
    if (s.present) s.outw(port, value);
}

void Card::delay(uint32_t milliseconds) { delayMicroseconds(uint64_t{milliseconds} * 1000u); }

void Card::delayMicroseconds(uint64_t microseconds) {
    State& s = *state_;
    if (s.clock.isVirtual()) {
        s.clock.advance(microseconds * 1000u);
        s.catchUp();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        s.catchUp();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, kRealDelaySlice));
    }
}

void Card::flush() { state_->catchUp(); }

void Card::addSink(AudioSink* sink) {
    State& s = *state_;
    s.catchUp();  // a new sink hears from now on
    s.engine.addSink(sink);
}

void Card::removeSink(AudioSink* sink) {
    State& s = *state_;
    s.catchUp();  // it gets everything up to now
    s.engine.removeSink(sink);
}

uint8_t Card::peekDram(uint32_t address) const { return state_->dram.peek(address); }

uint32_t Card::frameRate() const { return kMasterRate / state_->chip.activeVoices(); }

uint64_t Card::timeNanoseconds() const { return state_->clock.now(); }

}  // namespace card
