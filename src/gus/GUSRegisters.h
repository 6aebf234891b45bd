// Private to the library: register indices and the select-then-transfer forms.
//
// Every register access is one unit: the index goes to GUSCommand, then
// exactly one data transfer follows on GUSDataHi (8 bits) or GUSDataLo
// (16 bits, one port access). Nothing may come between the two.
#pragma once

#include <cstdint>

#include "GUS.h"

namespace gusreg {

// Voice registers, write indices; the read index is the write index | 0x80.
inline constexpr uint8_t VoiceMode = 0x00;
inline constexpr uint8_t Frequency = 0x01;
inline constexpr uint8_t LoopStartHigh = 0x02;
inline constexpr uint8_t LoopEndHigh = 0x04;
inline constexpr uint8_t RampRate = 0x06;
inline constexpr uint8_t RampStart = 0x07;
inline constexpr uint8_t RampEnd = 0x08;
inline constexpr uint8_t Volume = 0x09;
inline constexpr uint8_t PositionHigh = 0x0A;
inline constexpr uint8_t Balance = 0x0C;
inline constexpr uint8_t VolumeControl = 0x0D;
inline constexpr uint8_t ReadIndex = 0x80;

// Global registers.
inline constexpr uint8_t ActiveVoices = 0x0E;
inline constexpr uint8_t ResetSequence41 = 0x41;
inline constexpr uint8_t DramAddressLow = 0x43;
inline constexpr uint8_t DramAddressHigh = 0x44;
inline constexpr uint8_t ResetSequence45 = 0x45;
inline constexpr uint8_t ResetSequence49 = 0x49;
inline constexpr uint8_t Reset = 0x4C;
inline constexpr uint8_t ResetSequence8F = 0x8F;

// Points the port globals at the card whose base is base: its ports at
// base + 0x000 to 0x00B and base + 0x100 to 0x107. Sets only the globals;
// no port is touched.
inline void usePortsAt(uint16_t base) {
    GUSBase = base;
    GUSMixer = static_cast<uint16_t>(base + 0x000);
    GUSStatus = static_cast<uint16_t>(base + 0x006);
    GUSTimerControl = static_cast<uint16_t>(base + 0x008);
    GUSTimerData = static_cast<uint16_t>(base + 0x009);
    GUSIRQDMAControl = static_cast<uint16_t>(base + 0x00B);
    GUSMIDIControl = static_cast<uint16_t>(base + 0x100);
    GUSMIDIData = static_cast<uint16_t>(base + 0x101);
    GUSVoice = static_cast<uint16_t>(base + 0x102);
    GUSCommand = static_cast<uint16_t>(base + 0x103);
    GUSDataLo = static_cast<uint16_t>(base + 0x104);
    GUSDataHi = static_cast<uint16_t>(base + 0x105);
    GUSDRAMIO = static_cast<uint16_t>(base + 0x107);
}

inline void write8(uint8_t index, uint8_t value) {
    outportb(GUSCommand, index);
    outportb(GUSDataHi, value);
}

inline void write16(uint8_t index, uint16_t value) {
    outportb(GUSCommand, index);
    outport(GUSDataLo, value);
}

inline uint8_t read8(uint8_t index) {
    outportb(GUSCommand, index);
    return inportb(GUSDataHi);
}

inline uint16_t read16(uint8_t index) {
    outportb(GUSCommand, index);
    return inport(GUSDataLo);
}

// Bits 1-0 of a voice's mode and of its volume control are its stop pair:
// both set stop the voice (or its ramp), both clear let it run, and bit 0
// reads back whether it is stopped.
inline constexpr uint8_t StopPair = 0x03;
inline constexpr uint8_t StoppedBit = 0x01;

// Stops or starts, through its stop pair, what the control register at
// index drives for the selected voice. Writes only when the state changes,
// keeping the other bits as read.
inline void setStopped(uint8_t index, bool stopped) {
    const uint8_t control = read8(index | ReadIndex);
    if (((control & StoppedBit) != 0) == stopped) return;
    write8(index, stopped ? control | StopPair : control & static_cast<uint8_t>(~StopPair));
}

// Register 0x4C := 0x00 (held in reset), then 0x01 (running), each followed
// by two pauses: DRAM access works once the second pair has passed. The probe
// and the full reset both begin so.
inline void holdThenRun() {
    write8(Reset, 0x00);
    GUSDelay();
    GUSDelay();
    write8(Reset, 0x01);
    GUSDelay();
    GUSDelay();
}

}  // namespace gusreg
