// The card's register file: one small struct per voice, one for the global
// registers, each field as wide as the card keeps it.
//
// Private to the emulated card. The decoding of register indices into these
// fields lives in RegisterDecode.h, in one switch per direction; the voice
// engine (Voice.cpp) reads and advances the same fields as the card plays.
#pragma once

#include <array>
#include <cstdint>

namespace card {

// The hardware's own facts: the card includes nothing of the library, which
// states the same ones for the programs above it (GUSCard.h).
inline constexpr unsigned kVoiceCount = 32;
inline constexpr unsigned kMinActiveVoices = 14;  // fewer programmed still run at this rate
inline constexpr uint32_t kMasterRate = 617400;   // frames per second = kMasterRate / active voices

// Fixed-point forms of a voice address. The loop registers keep 20 integer
// bits and 4 fraction bits; the current position carries 10 fraction bits,
// the resolution of the frequency register, of which a read shows the top 4.
inline constexpr unsigned kPositionFractionBits = 10;
inline constexpr uint32_t kPositionOne = 1u << kPositionFractionBits;
inline constexpr uint32_t kAddressIntegerMask = 0xFFFFF;

// Voice mode bits (register 0x00).
namespace mode {
inline constexpr uint8_t Stopped = 0x01;  // reads 1 while the voice does not play
inline constexpr uint8_t Stop = 0x02;     // written 1: stop; the voice plays only when bits 1-0 are 0
inline constexpr uint8_t SixteenBit = 0x04;
inline constexpr uint8_t Loop = 0x08;
inline constexpr uint8_t Bidirectional = 0x10;
inline constexpr uint8_t IrqEnable = 0x20;  // raise IrqPending when the voice reaches an end of its loop
inline constexpr uint8_t Backward = 0x40;
inline constexpr uint8_t IrqPending = 0x80;  // set by the card, cleared by reading register 0x8F
}  // namespace mode

// Volume control bits (register 0x0D); the same stop pair as the voice mode.
namespace ramp {
inline constexpr uint8_t Stopped = 0x01;
inline constexpr uint8_t Stop = 0x02;
inline constexpr uint8_t Loop = 0x08;
inline constexpr uint8_t Bidirectional = 0x10;
inline constexpr uint8_t IrqEnable = 0x20;  // raise IrqPending when the ramp reaches its bound
inline constexpr uint8_t Down = 0x40;
inline constexpr uint8_t IrqPending = 0x80;  // set by the card, cleared by reading register 0x8F
}  // namespace ramp

// The card has no interrupt line of its own here: a program polls the
// pending bits, in the voice registers, in the status port (base+6) and in
// register 0x8F, which names one voice at a time.
namespace status {
inline constexpr uint8_t WaveIrq = 0x20;  // some voice has its wave pending bit set
inline constexpr uint8_t RampIrq = 0x40;  // some voice has its ramp pending bit set
}  // namespace status

// The frames between two steps of a volume ramp: 8 to the power of the range
// in bits 7-6 of the ramp rate.
inline uint16_t rampPeriod(uint8_t rampRate) { return static_cast<uint16_t>(1u << (3 * (rampRate >> 6))); }

struct VoiceRegisters {
    uint8_t mode = mode::Stopped | mode::Stop;           // 0x00
    uint16_t frequency = 0;                              // 0x01: position step per frame, in 1/1024 samples
    uint32_t loopStart = 0;                              // 0x02/0x03: 20.4 fixed point
    uint32_t loopEnd = 0;                                // 0x04/0x05: 20.4 fixed point
    uint8_t rampRate = 0;                                // 0x06: bits 7-6 range, bits 5-0 increment
    uint8_t rampStart = 0;                               // 0x07: volume bits 15-8
    uint8_t rampEnd = 0;                                 // 0x08: volume bits 15-8
    uint16_t volume = 0;                                 // 0x09: 12 bits, kept in bits 15-4
    uint32_t position = 0;                               // 0x0A/0x0B: 20.10 fixed point
    uint8_t balance = 7;                                 // 0x0C: 4 bits, 0 left to 15 right
    uint8_t volumeControl = ramp::Stopped | ramp::Stop;  // 0x0D

    uint16_t rampCountdown = 1;  // frames to the next ramp step (not a register)

    bool playing() const { return (mode & (mode::Stopped | mode::Stop)) == 0; }
    bool ramping() const { return (volumeControl & (ramp::Stopped | ramp::Stop)) == 0; }
};

struct GlobalRegisters {
    uint8_t select = 0;           // port base+0x103: the register the data ports reach
    uint8_t voiceSelect = 0;      // port base+0x102: the voice registers 0x00-0x0D act on
    uint8_t dataLowLatch = 0;     // a byte written to base+0x104, waiting for its high half on base+0x105
    uint8_t activeVoices = 0xCD;  // 0x0E as written: bits 4-0 are the count minus 1
    uint8_t dmaControl = 0;       // 0x41
    uint16_t dramAddressLow = 0;  // 0x43
    uint8_t dramAddressHigh = 0;  // 0x44: bits 3-0 reach the 20 address lines
    uint8_t timerControl = 0;     // 0x45
    uint8_t samplingControl = 0;  // 0x49
    uint8_t reset = 0;            // 0x4C: bit 0 run, bit 1 output on, bit 2 interrupts on
    uint8_t mixer = 0;            // port base+0x000, write only
    uint8_t timerData = 0;        // port base+0x009, as last written
};

namespace resetbits {
inline constexpr uint8_t Run = 0x01;     // 0: the card is held in reset
inline constexpr uint8_t Output = 0x02;  // the digital-to-analog output is on
}  // namespace resetbits

struct Chip {
    GlobalRegisters global;
    std::array<VoiceRegisters, kVoiceCount> voices{};

    // The voices the card cycles through, with the floor the card imposes.
    unsigned activeVoices() const {
        unsigned count = (global.activeVoices & 0x1F) + 1u;
        return count < kMinActiveVoices ? kMinActiveVoices : count;
    }
    uint32_t dramAddress() const {
        return ((uint32_t{global.dramAddressHigh} << 16) | global.dramAddressLow) & kAddressIntegerMask;
    }
    VoiceRegisters& selectedVoice() { return voices[global.voiceSelect & (kVoiceCount - 1)]; }

    // The status port's pending bits.
    uint8_t irqStatus() const {
        uint8_t bits = 0;
        for (const VoiceRegisters& v : voices) {
            if (v.mode & mode::IrqPending) bits |= status::WaveIrq;
            if (v.volumeControl & ramp::IrqPending) bits |= status::RampIrq;
        }
        return bits;
    }
};

}  // namespace card
