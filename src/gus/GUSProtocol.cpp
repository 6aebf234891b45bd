// Port globals, DRAM byte access, the delay, detection and the mixer.
#include "GUS.h"
#include "GUSCard.h"
#include "GUSRegisters.h"

using namespace gusreg;

uint16_t GUSBase = 0;
uint16_t GUSMixer = 0;
uint16_t GUSStatus = 0;
uint16_t GUSTimerControl = 0;
uint16_t GUSTimerData = 0;
uint16_t GUSIRQDMAControl = 0;
uint16_t GUSMIDIControl = 0;
uint16_t GUSMIDIData = 0;
uint16_t GUSVoice = 0;
uint16_t GUSCommand = 0;
uint16_t GUSDataLo = 0;
uint16_t GUSDataHi = 0;
uint16_t GUSDRAMIO = 0;

uint16_t GUSMixerShadow = 0;

namespace {

// A port that every PC decodes harmlessly; reading it only takes bus time.
constexpr uint16_t IdlePort = 0x300;

constexpr uint16_t EndOfCandidates = GUSLastBase + GUSBaseStep;

constexpr uint8_t ProbeByte = 0xAA;

// Registers 0x43 and 0x44 take the address; bits 31-24 never reach the card.
void addressDram(uint32_t address) {
    GUSSetRegister16(GUSRegDRAMLow, static_cast<uint16_t>(address & 0xFFFF));
    GUSSetRegister8(GUSRegDRAMHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
}

}  // namespace

void GUSDelay() {
    for (int read = 0; read < 7; ++read) (void)inportb(IdlePort);
}

uint8_t GUSPeek(uint32_t address) {
    addressDram(address);
    return inportb(GUSDRAMIO);
}

void GUSPoke(uint32_t address, uint8_t value) {
    addressDram(address);
    outportb(GUSDRAMIO, value);
}

uint8_t GUSPokePeek(uint32_t address, uint8_t value) {
    addressDram(address);
    outportb(GUSDRAMIO, value);
    return inportb(GUSDRAMIO);
}

uint16_t ProbeGUS() {
    GUSPulseReset();
    GUSPoke(0, ProbeByte);
    // Memory that mirrors address 1 onto address 0 returns this byte instead.
    GUSPoke(1, static_cast<uint8_t>(0xFF - ProbeByte));
    const uint8_t readBack = GUSPeek(0);
    GUSSetRegister8(GUSRegReset, 0x00);
    return readBack == ProbeByte ? 1 : 0;
}

uint16_t DetectGUS() {
    for (GUSBase = GUSFirstBase; GUSBase < EndOfCandidates; GUSBase += GUSBaseStep) {
        GUSSetPorts(GUSBase);
        if (ProbeGUS() != 0) break;
    }
    return GUSBase < EndOfCandidates ? GUSBase : 0;
}

void GUSSetMixer(uint8_t value) {
    GUSMixerShadow = value;
    outportb(GUSMixer, value);
}

uint8_t GUSReadMixer() { return static_cast<uint8_t>(GUSMixerShadow & 0xFF); }
