// The card on the bus: port decoding, the catch-up of the voice engine to
// the card's time, and the hand-over of its sound to the sinks.
#include "Card.h"

#include <algorithm>
#include <array>
#include <thread>

#include "Chip.h"
#include "Clock.h"
#include "Dram.h"
#include "Kernels.h"
#include "Mixer.h"
#include "Registers.h"
#include "Resampler.h"
#include "Voice.h"

namespace card {
namespace {

// Ports at their offset from the base.
namespace port {
inline constexpr uint16_t Mixer = 0x000;
inline constexpr uint16_t Status = 0x006;
inline constexpr uint16_t TimerControl = 0x008;
inline constexpr uint16_t TimerData = 0x009;
inline constexpr uint16_t IrqDmaControl = 0x00B;
inline constexpr uint16_t MidiControl = 0x100;
inline constexpr uint16_t MidiData = 0x101;
inline constexpr uint16_t VoiceSelect = 0x102;
inline constexpr uint16_t RegisterSelect = 0x103;
inline constexpr uint16_t DataLow = 0x104;
inline constexpr uint16_t DataHigh = 0x105;
inline constexpr uint16_t DramData = 0x107;
}  // namespace port

// A port number no access can carry.
inline constexpr uint32_t kNoPort = 0x10000;

// What a port that nothing drives reads: the pulled-up bus.
inline constexpr uint8_t kOpenBus = 0xFF;

// Card frames rendered in one pass of the mixer.
inline constexpr unsigned kChunkFrames = kMaxRunFrames;

// Time handed to the engine in one go, so that the frame count stays small.
inline constexpr uint64_t kMaxCatchUpNanoseconds = 1'000'000'000;

// While a real-clock delay sleeps, the card wakes this often to feed the sinks.
inline constexpr auto kRealDelaySlice = std::chrono::milliseconds(5);

}  // namespace

struct Card::State {
    explicit State(const Config& config)
        : present(config.base.has_value()),
          base(config.base.value_or(0)),
          dramPort(present ? static_cast<uint16_t>(base + port::DramData) : kNoPort),
          dram(config.dramBytes, config.stuck),
          clock(config.clock) {
        dram.setAccessible(false);  // power-on: the card is held in reset
    }

    bool present;
    uint16_t base;
    uint32_t dramPort;  // the busiest port, decoded first; kNoPort without a card
    Chip chip;
    Dram dram;
    Clock clock;

    // The voice engine's progress.
    uint64_t renderedUntil = 0;  // nanoseconds of card time already played
    uint64_t framePhase = 0;     // the part of a frame not yet played, in ns * master rate
    bool busy = false;           // some active voice plays or ramps
    Resampler resampler;
    std::vector<AudioSink*> sinks;
    std::array<int32_t, kChunkFrames> mixLeft{};
    std::array<int32_t, kChunkFrames> mixRight{};
    std::array<int16_t, kChunkFrames * 2> frames{};
    std::array<int16_t, Resampler::maxOutput(kChunkFrames) * 2> output{};

    // ---- DRAM data port ----
    [[gnu::noinline]] uint8_t readDram() {
        if (busy) catchUp();
        return dram.read(chip.dramAddress());
    }
    [[gnu::noinline]] void writeDram(uint8_t value) {
        if (busy) catchUp();  // the voices hear the old byte up to now
        dram.write(chip.dramAddress(), value);
    }

    // ---- Register data ports ----
    [[gnu::noinline]] uint16_t readData() {
        const uint8_t index = chip.global.select;
        if (affectsPlayback(index)) catchUp();
        return readRegister(chip, index);
    }
    void writeData(uint16_t value) {
        const uint8_t index = chip.global.select;
        if (affectsPlayback(index))
            writePlaybackRegister(index, value);
        else
            writeRegister(chip, index, value);
    }

    // A write that changes what the voices play takes effect at the card's
    // time now, after everything before it has played.
    [[gnu::noinline]] void writePlaybackRegister(uint8_t index, uint16_t value) {
        catchUp();
        writeRegister(chip, index, value);
        if (index == 0x4C) dram.setAccessible((chip.global.reset & resetbits::Run) != 0);
        resampler.setActiveVoices(chip.activeVoices());
        busy = anyBusy();
    }

    [[gnu::noinline]] uint8_t inb(uint16_t at) {
        switch (static_cast<uint16_t>(at - base)) {
            case port::Status: return 0x00;        // no interrupt pending
            case port::TimerControl: return 0x00;  // no timer has expired
            case port::TimerData: return chip.global.timerData;
            case port::IrqDmaControl: return kOpenBus;  // write only
            case port::MidiControl: return 0x02;   // MIDI status: ready to send, nothing received
            case port::MidiData: return 0x00;
            case port::VoiceSelect: return chip.global.voiceSelect;
            case port::RegisterSelect: return chip.global.select;
            // The 8-bit registers sit on the high data port, the low one reads 0 for them.
            case port::DataLow: return isWordRegister(chip.global.select) ? readData() & 0xFF : 0x00;
            case port::DataHigh: {
                const uint16_t value = readData();
                return static_cast<uint8_t>(isWordRegister(chip.global.select) ? value >> 8 : value);
            }
            case port::DramData: return readDram();
            default: return kOpenBus;
        }
    }

    [[gnu::noinline]] void outb(uint16_t at, uint8_t value) {
        const uint16_t offset = static_cast<uint16_t>(at - base);
        // Every register access starts with a select: test for it first.
        if (offset == port::RegisterSelect) [[likely]] {
            chip.global.select = value;
            return;
        }
        switch (offset) {
            case port::Mixer: chip.global.mixer = value; break;
            case port::TimerData: chip.global.timerData = value; break;
            case port::VoiceSelect: chip.global.voiceSelect = value; break;
            // A byte on the low data port waits for its high half.
            case port::DataLow: chip.global.dataLowLatch = value; break;
            case port::DataHigh:
                if (isWordRegister(chip.global.select))
                    writeData(static_cast<uint16_t>((value << 8) | chip.global.dataLowLatch));
                else
                    writeData(value);
                break;
            case port::DramData: writeDram(value); break;
            default: break;
        }
    }

    [[gnu::noinline]] uint16_t inw(uint16_t at) {
        if (static_cast<uint16_t>(at - base) == port::DataLow) {
            const uint16_t value = readData();
            return isWordRegister(chip.global.select) ? value : static_cast<uint16_t>(value << 8);
        }
        return inTwoBytes(at);
    }

    [[gnu::noinline]] void outw(uint16_t at, uint16_t value) {
        if (static_cast<uint16_t>(at - base) == port::DataLow)
            return writeData(isWordRegister(chip.global.select) ? value : static_cast<uint16_t>(value >> 8));
        outTwoBytes(at, value);
    }

    // Any other port takes a word as two byte cycles, low port first.
    [[gnu::noinline]] uint16_t inTwoBytes(uint16_t at) {
        const uint8_t low = inb(at);
        clock.busCycle();
        return static_cast<uint16_t>(low | (inb(static_cast<uint16_t>(at + 1)) << 8));
    }
    [[gnu::noinline]] void outTwoBytes(uint16_t at, uint16_t value) {
        outb(at, static_cast<uint8_t>(value));
        clock.busCycle();
        outb(static_cast<uint16_t>(at + 1), static_cast<uint8_t>(value >> 8));
    }

    // ---- The voice engine ----
    bool anyBusy() const {
        if (!(chip.global.reset & resetbits::Run)) return false;  // held in reset, nothing moves
        const unsigned active = chip.activeVoices();
        for (unsigned v = 0; v < active; v++)
            if (isBusy(chip.voices[v])) return true;
        return false;
    }

    // Plays every frame between the last catch-up and the card's time now.
    [[gnu::noinline]] void catchUp() {
        uint64_t elapsed = clock.now() - renderedUntil;
        renderedUntil += elapsed;
        const uint64_t framePeriod = uint64_t{chip.activeVoices()} * 1'000'000'000u;
        while (elapsed > 0) {
            const uint64_t slice = std::min(elapsed, kMaxCatchUpNanoseconds);
            elapsed -= slice;
            framePhase += slice * kMasterRate;
            const uint64_t count = framePhase / framePeriod;
            framePhase -= count * framePeriod;
            render(count);
        }
    }

    void render(uint64_t count) {
        if (!busy && sinks.empty()) return;  // nothing moves and nobody listens
        // Held in reset, or with its output off, the card is silent.
        const uint8_t on = resetbits::Run | resetbits::Output;
        const bool audible = (chip.global.reset & on) == on;
        const unsigned active = chip.activeVoices();
        const uint8_t* samples = dram.samples();
        while (count > 0) {
            const unsigned n = static_cast<unsigned>(std::min<uint64_t>(count, kChunkFrames));
            count -= n;
            std::fill_n(mixLeft.begin(), n, 0);
            std::fill_n(mixRight.begin(), n, 0);
            const Mix mix{mixLeft.data(), mixRight.data()};
            if (busy) {
                for (unsigned v = 0; v < active; v++) {
                    VoiceRegisters& voice = chip.voices[v];
                    if (isBusy(voice)) runVoice(voice, samples, mix, n);
                }
                busy = anyBusy();
            }
            if (sinks.empty()) continue;
            if (audible)
                saturate(mixLeft.data(), mixRight.data(), frames.data(), n);
            else
                std::fill_n(frames.begin(), 2 * n, 0);
            const std::size_t produced = resampler.process(frames.data(), n, output.data());
            for (AudioSink* sink : sinks) sink->write(output.data(), produced);
        }
    }
};

Card::Card(const Config& config) : state_(std::make_unique<State>(config)) {}
Card::~Card() = default;

// The port functions keep the common case, the DRAM data port while no voice
// plays, free of calls; everything else goes through the decoders above.

uint8_t Card::inb(uint16_t port) {
    State& s = *state_;
    s.clock.busCycle();
    if (port == s.dramPort && !s.busy) [[likely]]
        return s.dram.read(s.chip.dramAddress());
    return s.present ? s.inb(port) : kOpenBus;
}

void Card::outb(uint16_t port, uint8_t value) {
    State& s = *state_;
    s.clock.busCycle();
    if (port == s.dramPort && !s.busy) [[likely]]
        return s.dram.write(s.chip.dramAddress(), value);
    if (s.present) s.outb(port, value);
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

void Card::delay(uint32_t milliseconds) {
    State& s = *state_;
    if (s.clock.isVirtual()) {
        s.clock.advance(uint64_t{milliseconds} * 1'000'000u);
        s.catchUp();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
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
    if (std::find(s.sinks.begin(), s.sinks.end(), sink) == s.sinks.end()) s.sinks.push_back(sink);
}

void Card::removeSink(AudioSink* sink) {
    State& s = *state_;
    s.catchUp();  // it gets everything up to now
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

uint8_t Card::peekDram(uint32_t address) const { return state_->dram.peek(address); }

uint32_t Card::frameRate() const { return kMasterRate / state_->chip.activeVoices(); }

uint64_t Card::timeNanoseconds() const { return state_->clock.now(); }

}  // namespace card
