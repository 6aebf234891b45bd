// GUS: access library for the GUS card.
//
// Everything goes through the card's I/O ports (GUSPorts.h); the library
// allocates nothing, reports no errors and tests no arguments. All card
// state it keeps lives in the globals below for the whole run. It prints
// nothing either, with one exception: GUSShutUp writes a status line to
// standard output (printf) while each voice fades. The card's facts, its
// register indices and raw register access are in GUSCard.h.
#pragma once

#include <cstdint>

#include "GUSPorts.h"

// ---- Port globals: 0 until DetectGUS sets them for the card it finds ----
extern uint16_t GUSBase;           // base port, 0x210..0x260
extern uint16_t GUSMixer;          // base + 0x000: mixer control, write only
extern uint16_t GUSStatus;         // base + 0x006
extern uint16_t GUSTimerControl;   // base + 0x008
extern uint16_t GUSTimerData;      // base + 0x009
extern uint16_t GUSIRQDMAControl;  // base + 0x00B
extern uint16_t GUSMIDIControl;    // base + 0x100
extern uint16_t GUSMIDIData;       // base + 0x101
extern uint16_t GUSVoice;          // base + 0x102: voice select
extern uint16_t GUSCommand;        // base + 0x103: register select
extern uint16_t GUSDataLo;         // base + 0x104: 16-bit register data
extern uint16_t GUSDataHi;         // base + 0x105: 8-bit register data
extern uint16_t GUSDRAMIO;         // base + 0x107: DRAM data

// ---- Library state ----
extern uint16_t GUSMixerShadow;                // last byte written to the mixer port
extern int16_t GUSCurrentVoice;                // voice last selected, -1 = none (forces a select)
extern uint16_t GUSVoices;                     // active voice count last programmed (initially 14)
extern const uint8_t GUSFreqDivisorTable[33];  // Hz per frequency unit, by active voice count

// ---- Detection, DRAM bytes, delay, mixer ----
void GUSDelay();                                       // seven reads of port 0x300
uint8_t GUSPeek(uint32_t address);                     // DRAM byte at address
void GUSPoke(uint32_t address, uint8_t value);         // write a DRAM byte
uint8_t GUSPokePeek(uint32_t address, uint8_t value);  // write, then read the data port again
uint16_t ProbeGUS();                                   // 1 when a card answers at the current ports
uint16_t DetectGUS();                                  // base port of the first card found, or 0
void GUSSetMixer(uint8_t value);                       // mixer control port, through the shadow
uint8_t GUSReadMixer();                                // the shadow; touches no port

// ---- Voice selection and playback control ----
// The active voice count is clamped to 32 by GUSSetVoices, GUSSetVoiceFreq and
// GUSReadVoiceFreq, so the divisor table is never read past its 33 entries.
void GUSSelectVoice(uint8_t voice);                 // writes the voice port only on a change
void GUSStopVoice(uint8_t voice);                   // sets the stop pair when the voice runs
void GUSStartVoice(uint8_t voice);                  // clears the stop pair when the voice is stopped
void GUSSetVoiceMode(uint8_t voice, uint8_t mode);  // bits 7-2 from mode, stop pair kept
uint8_t GUSReadVoiceMode(uint8_t voice);
void GUSSetVoices(uint8_t count);                         // active voice count, also into GUSVoices
void GUSSetVoiceFreq(uint8_t voice, uint16_t frequency);  // Hz, scaled by the divisor
uint16_t GUSReadVoiceFreq(uint8_t voice);                 // Hz, as the card holds it
void GUSSetLoopStart(uint8_t voice, uint32_t address);
void GUSSetLoopEnd(uint8_t voice, uint32_t address);
void GUSSetPosition(uint8_t voice, uint32_t address);
uint32_t GUSReadLoopStart(uint8_t voice);  // voice addresses read back 20 bits
uint32_t GUSReadLoopEnd(uint8_t voice);
uint32_t GUSReadPosition(uint8_t voice);
void GUSSetVolume(uint8_t voice, uint16_t volume);
uint16_t GUSReadVolume(uint8_t voice);
void GUSSetVoiceBalance(uint8_t voice, uint8_t balance);
uint8_t GUSReadVoiceBalance(uint8_t voice);

// ---- Volume ramps ----
void GUSSetVolumeRampRate(uint8_t voice, uint8_t increment, uint8_t range);
uint8_t GUSReadVolumeRampRate(uint8_t voice);
void GUSSetVolumeRampStart(uint8_t voice, uint16_t volume);  // high byte reaches the card
void GUSSetVolumeRampEnd(uint8_t voice, uint16_t volume);
uint16_t GUSReadVolumeRampStart(uint8_t voice);  // register byte x 256
uint16_t GUSReadVolumeRampEnd(uint8_t voice);
void GUSSetVolumeControl(uint8_t voice, uint8_t control);  // written whole, stop pair too
uint8_t GUSReadVolumeControl(uint8_t voice);
void GUSStopRamp(uint8_t voice);
void GUSStartRamp(uint8_t voice);

// ---- DRAM block transfers (any length, across 64 KB pages) ----
void GUSSetDRAM(uint32_t address, const uint8_t* buffer, uint32_t count);
void GUSReadDRAM(uint32_t address, uint8_t* buffer, uint32_t count);
void GUSFillDRAM(uint32_t address, uint8_t value, uint32_t count);

// ---- Whole card ----
void GUSReset();  // out of reset, 32 voices silent, 14 active, mixer 0
// Fades every sounding voice out, one after another. While a voice fades it
// prints "vol 0xVVVV mode 0xMM" and a carriage return (no line feed) to
// standard output, once per look at the ramp: the caller sees the fade.
void GUSShutUp();
