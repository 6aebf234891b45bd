// Voice selection, stop and start, mode, active voices, frequency,
// the three voice addresses, volume and balance.
#include "GUS.h"
#include "GUSRegisters.h"

using namespace gusreg;

// -1 stands for no known voice and equals no uint8_t, so the next GUSSelectVoice is sure to write
// the port.
int16_t GUSCurrentVoice = -1;
uint16_t GUSVoices = 14;

// Indexed by the active voice count. The divisor falls as the count rises because the card's frame
// rate is GUSMasterRate / count. No entry is 0, so the division in GUSSetVoiceFreq is always
// defined.
const uint8_t GUSFreqDivisorTable[33] = {
    255, 255, 255, 255, 255, 255, 255, 255,  // 0 to 7
    74,  66,  60,  54,  50,  46,  43,  40,   // 8 to 15
    37,  35,  33,  31,  30,  28,  27,  26,   // 16 to 23
    25,  24,  23,  22,  21,  20,  20,  19,   // 24 to 31
    18,                                      // 32
};

namespace {

constexpr uint16_t MaxVoices = GUSCardVoices;

// The clamp keeps the index inside the table's 33 entries whatever GUSVoices holds.
uint8_t currentDivisor() { return GUSFreqDivisorTable[GUSVoices > MaxVoices ? MaxVoices : GUSVoices]; }

// A voice address lives in two registers: bits 19-7 in the high part,
// bits 6-0 at the top of the low part.
void writeVoiceAddress(uint8_t voice, uint8_t highIndex, uint32_t address) {
    // Address 0x12345 splits into high 0x0246 and low 0x8A00.
    const auto high = static_cast<uint16_t>((address >> 7) & 0xFFFF);
    const auto low = static_cast<uint16_t>((address << 9) & 0xFFFF);
    GUSSelectVoice(voice);
    GUSSetRegister16(highIndex, high);
    GUSSetRegister16(static_cast<uint8_t>(highIndex + 1), low);
}

uint32_t readVoiceAddress(uint8_t voice, uint8_t highIndex) {
    GUSSelectVoice(voice);
    const uint8_t readIndex = highIndex | GUSRegRead;
    // The mask keeps the 13 bits that carry address bits 19-7. With 0x0246 and 0x8A00 the parts
    // are 0x12300 and 0x45, which join to 0x12345 again. The shift by 9 drops whatever lies below
    // address bit 0.
    uint32_t address = static_cast<uint32_t>(GUSReadRegister16(readIndex) & 0x1FFF) << 7;
    address |= static_cast<uint32_t>(GUSReadRegister16(static_cast<uint8_t>(readIndex + 1))) >> 9;
    return address;
}

}  // namespace

void GUSSelectVoice(uint8_t voice) {
    // The comparison is made in int16_t so that voice 255 cannot match the -1 of a forgotten
    // voice.
    if (static_cast<int16_t>(voice) == GUSCurrentVoice) return;
    outportb(GUSVoice, voice);
    GUSCurrentVoice = voice;
}

void GUSStopVoice(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(GUSRegVoiceMode, true);
}

void GUSStartVoice(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(GUSRegVoiceMode, false);
}

void GUSSetVoiceMode(uint8_t voice, uint8_t mode) {
    GUSSelectVoice(voice);
    const uint8_t current = GUSReadRegister8(GUSRegVoiceMode | GUSRegRead);
    // The stop pair comes from the card and the rest from mode, so a mode change neither starts
    // nor stops the voice: current 0x03 with mode 0x08 writes 0x0B.
    GUSSetRegister8(GUSRegVoiceMode, (current & GUSStopPair) | (mode & static_cast<uint8_t>(~GUSStopPair)));
}

uint8_t GUSReadVoiceMode(uint8_t voice) {
    GUSSelectVoice(voice);
    return GUSReadRegister8(GUSRegVoiceMode | GUSRegRead);
}

// Frequencies already written are not rescaled, though the divisor changes with the count, so set
// the count before the frequencies. A count of 14 writes 0xCD.
void GUSSetVoices(uint8_t count) {
    if (count > MaxVoices) count = MaxVoices;
    GUSSetRegister8(GUSRegActiveVoices, static_cast<uint8_t>((count - 1) & 0xFF) | 0xC0);
    GUSVoices = count;
}

void GUSSetVoiceFreq(uint8_t voice, uint16_t frequency) {
    GUSSelectVoice(voice);
    // The division truncates: at 14 voices 44100 / 43 gives 1025, which GUSReadVoiceFreq turns
    // back into 44075.
    GUSSetRegister16(GUSRegFrequency, static_cast<uint16_t>(frequency / currentDivisor()));
}

uint16_t GUSReadVoiceFreq(uint8_t voice) {
    GUSSelectVoice(voice);
    const uint16_t units = GUSReadRegister16(GUSRegFrequency | GUSRegRead);
    return static_cast<uint16_t>(static_cast<uint32_t>(units) * currentDivisor());
}

void GUSSetLoopStart(uint8_t voice, uint32_t address) { writeVoiceAddress(voice, GUSRegLoopStartHigh, address); }

void GUSSetLoopEnd(uint8_t voice, uint32_t address) { writeVoiceAddress(voice, GUSRegLoopEndHigh, address); }

void GUSSetPosition(uint8_t voice, uint32_t address) { writeVoiceAddress(voice, GUSRegPositionHigh, address); }

uint32_t GUSReadLoopStart(uint8_t voice) { return readVoiceAddress(voice, GUSRegLoopStartHigh); }

uint32_t GUSReadLoopEnd(uint8_t voice) { return readVoiceAddress(voice, GUSRegLoopEndHigh); }

uint32_t GUSReadPosition(uint8_t voice) { return readVoiceAddress(voice, GUSRegPositionHigh); }

void GUSSetVolume(uint8_t voice, uint16_t volume) {
    GUSSelectVoice(voice);
    GUSSetRegister16(GUSRegVolume, volume);
}

uint16_t GUSReadVolume(uint8_t voice) {
    GUSSelectVoice(voice);
    return GUSReadRegister16(GUSRegVolume | GUSRegRead);
}

void GUSSetVoiceBalance(uint8_t voice, uint8_t balance) {
    GUSSelectVoice(voice);
    GUSSetRegister8(GUSRegBalance, balance);
}

uint8_t GUSReadVoiceBalance(uint8_t voice) {
    GUSSelectVoice(voice);
    return GUSReadRegister8(GUSRegBalance | GUSRegRead);
}
