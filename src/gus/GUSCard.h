// GUSCard: the GUS card below GUS.h's operations.
//
// For programs that drive the card themselves (a card check, a register
// dump): the card's facts, its register indices, the port table for a base
// and raw register access. GUS.h's operations are built on these same forms.
//
// Every register access is one unit: the index goes to GUSCommand, then
// exactly one data transfer follows on GUSDataHi (8 bits) or GUSDataLo
// (16 bits, one port access). Nothing may come between the two.
#pragma once

#include <cstdint>

#include "GUS.h"

// ---- The card's facts ----
inline constexpr uint8_t GUSCardVoices = 32;       // voices 0 to 31, all sharing one register set
inline constexpr uint32_t GUSBankBytes = 0x40000;  // one DRAM bank, 256 KB
inline constexpr uint8_t GUSBanks = 4;             // banks the card addresses: 1 MB at most
inline constexpr uint32_t GUSMasterRate = 617400;  // frames a second = GUSMasterRate / active voices
inline constexpr uint16_t GUSFirstBase = 0x210;    // the candidate bases, in the order DetectGUS
inline constexpr uint16_t GUSLastBase = 0x260;     // probes them: GUSFirstBase to GUSLastBase,
inline constexpr uint16_t GUSBaseStep = 0x10;      // GUSBaseStep apart

// ---- Register indices (write indices) ----
// The voice registers 0x00 to 0x0D act on the voice last written to
// GUSVoice; they are read at their index with GUSRegRead (bit 7) set.
// Registers with a high and a low part take the low part at high + 1.
inline constexpr uint8_t GUSRegVoiceMode = 0x00;
inline constexpr uint8_t GUSRegFrequency = 0x01;
inline constexpr uint8_t GUSRegLoopStartHigh = 0x02;
inline constexpr uint8_t GUSRegLoopStartLow = 0x03;
inline constexpr uint8_t GUSRegLoopEndHigh = 0x04;
inline constexpr uint8_t GUSRegLoopEndLow = 0x05;
inline constexpr uint8_t GUSRegRampRate = 0x06;
inline constexpr uint8_t GUSRegRampStart = 0x07;
inline constexpr uint8_t GUSRegRampEnd = 0x08;
inline constexpr uint8_t GUSRegVolume = 0x09;
inline constexpr uint8_t GUSRegPositionHigh = 0x0A;
inline constexpr uint8_t GUSRegPositionLow = 0x0B;
inline constexpr uint8_t GUSRegBalance = 0x0C;
inline constexpr uint8_t GUSRegVolumeControl = 0x0D;
inline constexpr uint8_t GUSRegRead = 0x80;  // OR'ed into a voice register's index to read it

// The global registers act on the whole card; the ones that can be read are
// read at their own index.
inline constexpr uint8_t GUSRegActiveVoices = 0x0E;     // (count - 1) | 0xC0, write only
inline constexpr uint8_t GUSRegDMAControl = 0x41;       // DMA control
inline constexpr uint8_t GUSRegDRAMLow = 0x43;          // DRAM address bits 15-0, write only
inline constexpr uint8_t GUSRegDRAMHigh = 0x44;         // DRAM address bits 23-16, write only
inline constexpr uint8_t GUSRegTimerControl = 0x45;     // timer control
inline constexpr uint8_t GUSRegSamplingControl = 0x49;  // sampling control
inline constexpr uint8_t GUSRegReset = 0x4C;            // 0x00 held in reset, 0x01 running; 0x07 ends the full reset
inline constexpr uint8_t GUSRegIRQSource = 0x8F;        // the interrupt source, read only

// Bits 1-0 of a voice's mode and of its volume control are its stop pair:
// both set stop the voice (or its ramp), both clear let it run, and bit 0
// reads back whether it is stopped.
inline constexpr uint8_t GUSStopPair = 0x03;
inline constexpr uint8_t GUSStoppedBit = 0x01;

// ---- The port table for a base ----
// Points the port globals at the card whose base is base: its ports at
// base + 0x000 to 0x00B and base + 0x100 to 0x107. Sets only the globals;
// no port is touched.
inline void GUSSetPorts(uint16_t base) {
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

// ---- Raw register access: select, then one transfer ----
inline void GUSSetRegister8(uint8_t index, uint8_t value) {
    outportb(GUSCommand, index);
    outportb(GUSDataHi, value);
}

inline void GUSSetRegister16(uint8_t index, uint16_t value) {
    outportb(GUSCommand, index);
    outport(GUSDataLo, value);
}

inline uint8_t GUSReadRegister8(uint8_t index) {
    outportb(GUSCommand, index);
    return inportb(GUSDataHi);
}

inline uint16_t GUSReadRegister16(uint8_t index) {
    outportb(GUSCommand, index);
    return inport(GUSDataLo);
}

// Register 0x4C := 0x00 (held in reset), then 0x01 (running), each followed
// by two pauses: DRAM access works once the second pair has passed. The probe
// and the full reset both begin so.
inline void GUSPulseReset() {
    GUSSetRegister8(GUSRegReset, 0x00);
    GUSDelay();
    GUSDelay();
    GUSSetRegister8(GUSRegReset, 0x01);
    GUSDelay();
    GUSDelay();
}

// A program that writes GUSVoice itself calls this afterwards: the library
// writes the voice port only when the voice changes (GUSCurrentVoice), so it
// must forget the voice it selected last, or its next per-voice operation
// would act on the voice the program left selected.
inline void GUSForgetVoice() { GUSCurrentVoice = -1; }
