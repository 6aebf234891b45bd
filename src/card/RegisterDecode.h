// The register decode: what a read or a write at a register index does to
// the card's register file (Chip.h). All of it is here, one switch per
// direction; the functions are inline because the port path runs through
// them.
//
// The data ports see every register as 16 bits wide: the 16-bit registers
// whole, the 8-bit registers in bits 15-8 (they sit on the high data port).
#pragma once

#include <array>
#include <cstdint>

#include "Chip.h"

namespace card {

namespace registers_detail {

// Voice addresses in their two registers. The high part carries integer bits
// 19-7 in its bits 12-0 (bits 15-13 are not kept); the low part integer bits
// 6-0 in bits 15-9 and the fraction's top 4 bits in bits 8-5.
inline constexpr unsigned kLoopFractionBits = 4;

inline uint16_t addressHigh(uint32_t integer) { return static_cast<uint16_t>((integer >> 7) & 0x1FFF); }
inline uint16_t addressLow(uint32_t integer, uint32_t fraction4) {
    return static_cast<uint16_t>(((integer & 0x7F) << 9) | ((fraction4 & 0xF) << 5));
}

// Loop registers: 20.4 fixed point.
inline uint32_t withHigh20_4(uint32_t address, uint16_t high) {
    const uint32_t field = 0x1FFFu << (7 + kLoopFractionBits);
    return (address & ~field) | ((uint32_t{high} & 0x1FFF) << (7 + kLoopFractionBits));
}
inline uint32_t withLow20_4(uint32_t address, uint16_t low) {
    return (address & ~0x7FFu) | ((uint32_t{low} >> 9) << kLoopFractionBits) | ((low >> 5) & 0xF);
}

// The current position: 20.10 fixed point. A write sets the integer part and
// the top 4 fraction bits and clears the finer ones.
inline uint32_t withHigh20_10(uint32_t position, uint16_t high) {
    const uint32_t field = 0x1FFFu << (7 + kPositionFractionBits);
    return (position & ~field) | ((uint32_t{high} & 0x1FFF) << (7 + kPositionFractionBits));
}
inline uint32_t withLow20_10(uint32_t position, uint16_t low) {
    const uint32_t field = (1u << (7 + kPositionFractionBits)) - 1;
    return (position & ~field) | ((uint32_t{low} >> 9) << kPositionFractionBits) |
           (((uint32_t{low} >> 5) & 0xF) << (kPositionFractionBits - 4));
}

inline uint16_t positionHigh(uint32_t position) { return addressHigh(position >> kPositionFractionBits); }
inline uint16_t positionLow(uint32_t position) {
    return addressLow(position >> kPositionFractionBits, (position >> (kPositionFractionBits - 4)) & 0xF);
}
inline uint16_t loopHigh(uint32_t address) { return addressHigh(address >> kLoopFractionBits); }
inline uint16_t loopLow(uint32_t address) { return addressLow(address >> kLoopFractionBits, address & 0xF); }

inline constexpr bool carriesWord(uint8_t index) {
    switch (index & 0x7F) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x09:
        case 0x0A:
        case 0x0B: return index <= 0x8B;
        case 0x43: return index == 0x43;
        default: return false;
    }
}

// The stop pair as the card keeps it: bit 1 written 1 asks to stop, and
// bit 0 reads 1 whenever the voice or ramp does not run.
inline uint8_t withStopFlag(uint8_t value) { return (value & 0x02) ? (value | 0x01) : value; }

// Register 0x8F: the lowest voice with a pending bit, in bits 4-0, with bit 7
// low for its wave and bit 6 low for its ramp (each active low), bit 5 high.
// The read clears both of that voice's bits; with nothing pending it reads
// 0xE0.
inline uint8_t takeIrq(Chip& chip) {
    for (unsigned v = 0; v < kVoiceCount; v++) {
        VoiceRegisters& voice = chip.voices[v];
        const bool wave = (voice.mode & mode::IrqPending) != 0;
        const bool ramping = (voice.volumeControl & ramp::IrqPending) != 0;
        if (!wave && !ramping) continue;
        voice.mode &= static_cast<uint8_t>(~mode::IrqPending);
        voice.volumeControl &= static_cast<uint8_t>(~ramp::IrqPending);
        return static_cast<uint8_t>((wave ? 0x00 : 0x80) | (ramping ? 0x00 : 0x40) | 0x20 | v);
    }
    return 0xE0;
}

}  // namespace registers_detail

// The register as the data ports read it: 16-bit registers whole, 8-bit
// registers in bits 7-0 (the caller places them on the high data port).
inline uint16_t readRegister(Chip& chip, uint8_t index) {
    using namespace registers_detail;
    GlobalRegisters& g = chip.global;
    VoiceRegisters& v = chip.selectedVoice();
    switch (index) {
        case 0x80: return v.mode;
        case 0x81: return v.frequency;
        case 0x82: return loopHigh(v.loopStart);
        case 0x83: return loopLow(v.loopStart);
        case 0x84: return loopHigh(v.loopEnd);
        case 0x85: return loopLow(v.loopEnd);
        case 0x86: return v.rampRate;
        case 0x87: return v.rampStart;
        case 0x88: return v.rampEnd;
        case 0x89: return v.volume;
        case 0x8A: return positionHigh(v.position);
        case 0x8B: return positionLow(v.position);
        case 0x8C: return v.balance;
        case 0x8D: return v.volumeControl;
        case 0x8E: return g.activeVoices;
        case 0x8F: return takeIrq(chip);
        // The global registers read back at their own index, as latched.
        case 0x41: return g.dmaControl;
        case 0x45: return g.timerControl;
        case 0x49: return g.samplingControl;
        case 0x4C: return g.reset;
        // Unassigned indices and the write-only ones: nothing drives the bus.
        default: return 0x00;
    }
}

// A write of a whole register: 16 bits for the 16-bit registers, the low 8
// bits of value for the others.
inline void writeRegister(Chip& chip, uint8_t index, uint16_t value) {
    using namespace registers_detail;
    GlobalRegisters& g = chip.global;
    VoiceRegisters& v = chip.selectedVoice();
    const uint8_t byte = static_cast<uint8_t>(value);
    switch (index) {
        // Bit 7 of the mode and of the volume control is the card's own
        // pending flag and does not take a write; bit 5 enables it.
        // A stop request (bit 1) stops at once, and bit 0 then reads 1.
        case 0x00: v.mode = (v.mode & mode::IrqPending) | withStopFlag(byte & 0x7F); break;
        case 0x01: v.frequency = value; break;
        case 0x02: v.loopStart = withHigh20_4(v.loopStart, value); break;
        case 0x03: v.loopStart = withLow20_4(v.loopStart, value); break;
        case 0x04: v.loopEnd = withHigh20_4(v.loopEnd, value); break;
        case 0x05: v.loopEnd = withLow20_4(v.loopEnd, value); break;
        case 0x06: v.rampRate = byte; break;
        case 0x07: v.rampStart = byte; break;
        case 0x08: v.rampEnd = byte; break;
        case 0x09: v.volume = value & 0xFFF0; break;  // 12 bits kept; bits 3-0 read as 0
        case 0x0A: v.position = withHigh20_10(v.position, value); break;
        case 0x0B: v.position = withLow20_10(v.position, value); break;
        case 0x0C: v.balance = byte & 0x0F; break;
        case 0x0D:
            v.volumeControl = (v.volumeControl & ramp::IrqPending) | withStopFlag(byte & 0x7F);
            // A ramp let run takes its first step a whole period later.
            if (v.ramping()) v.rampCountdown = rampPeriod(v.rampRate);
            break;
        case 0x0E: g.activeVoices = byte; break;
        case 0x41: g.dmaControl = byte; break;
        case 0x43: g.dramAddressLow = value; break;
        case 0x44: g.dramAddressHigh = byte; break;
        case 0x45: g.timerControl = byte; break;
        case 0x49: g.samplingControl = byte; break;
        case 0x4C: {
            const bool wasRunning = (g.reset & resetbits::Run) != 0;
            g.reset = byte & 0x07;
            // Going into reset puts every voice back to its power-on state.
            if (wasRunning && (g.reset & resetbits::Run) == 0) {
                chip.voices.fill(VoiceRegisters{});
                g.activeVoices = GlobalRegisters{}.activeVoices;
            }
            break;
        }
        default: break;  // read indices and unassigned ones take no write
    }
}

// True for the registers that carry 16 bits on the low data port.
inline constexpr auto kWordRegisters = [] {
    std::array<bool, 256> word{};
    for (unsigned i = 0; i < word.size(); i++) word[i] = registers_detail::carriesWord(static_cast<uint8_t>(i));
    return word;
}();
inline bool isWordRegister(uint8_t index) { return kWordRegisters[index]; }

// True for the registers whose reads or writes depend on, or change, what the
// voices play: the card must have played up to the present before them.
// Register 0x8F reads what the voices have raised up to now.
inline bool affectsPlayback(uint8_t index) {
    const uint8_t voiceIndex = index & 0x7F;
    return voiceIndex <= 0x0E || index == 0x4C || index == 0x8F;
}

}  // namespace card
