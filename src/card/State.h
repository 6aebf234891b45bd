// Inside the emulated card: one struct per part of the chip, and the file
// that defines each.
//
//   Card.cpp            the four port functions' fast path (the DRAM data port
//                       while no voice plays), delay, the sinks, inspection
//   Ports.cpp           Card::State: the decoding of the card's ports, the byte
//                       lanes of the data ports, and which accesses must let
//                       the voice engine catch up first
//   RegisterDecode.h    register index to register field, one switch per
//                       direction
//   Chip.h              the register file: global registers and 32 voices
//   Dram.h, Dram.cpp    the sample memory, its bank decode and faulty cells
//   Lines.h             stuck and bridged address or data lines, crossed
//                       and sagging data lines
//   Clock.h             the card's time, real or virtual
//   Engine.h, .cpp      the voice engine's catch-up to the card's time and
//                       the hand-over of its frames to the sinks
//   Voice.h, .cpp       what one voice does over a run of frames
//   Kernels, Mixer      the mixing loops, gains and saturation
//   Resampler           card frames to the sinks' 44100 Hz
#pragma once

#include <cstdint>
#include <vector>

#include "Card.h"
#include "Chip.h"
#include "Clock.h"
#include "Dram.h"
#include "Engine.h"
#include "Lines.h"

namespace card {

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

struct Card::State {
    explicit State(const Config& config);

    // ---- Ports.cpp: every access that is not the fast path ----
    [[gnu::noinline]] uint8_t inb(uint16_t at);
    [[gnu::noinline]] void outb(uint16_t at, uint8_t value);
    [[gnu::noinline]] uint16_t inw(uint16_t at);
    [[gnu::noinline]] void outw(uint16_t at, uint16_t value);

    void catchUp() { engine.catchUp(chip, dram, clock.oscillatorTime()); }

    bool present;
    uint16_t base;
    // The busiest port, decoded first by the port functions. kNoPort without
    // a card, and on a card whose DRAM wiring is faulty: its accesses all go
    // through the decoder, so that a healthy card pays nothing for faults.
    uint32_t fastDramPort;
    Chip chip;
    Dram dram;
    Clock clock;
    Engine engine;
    Lines addressLines;                        // registers 0x43/0x44 to the memory
    Lines dataLines;                           // the memory to the DRAM data port
    std::vector<ShortedLines> writeCrossings;  // data lines crossed on the write path only
    uint8_t dataDroop;                         // data lines that sag on reads of heavy bytes
    bool wiringFaulty;                         // any of the above is faulty

private:
    uint8_t readDram();
    void writeDram(uint8_t value);
    uint8_t readFaultyDram();
    void writeFaultyDram(uint8_t value);
    uint16_t readData();
    void writeData(uint16_t value);
    void writePlaybackRegister(uint8_t index, uint16_t value);
    uint16_t inTwoBytes(uint16_t at);
    void outTwoBytes(uint16_t at, uint16_t value);
};

}  // namespace card
