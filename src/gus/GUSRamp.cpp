// Volume ramps: rate, start, end, and the volume control's stop pair.
#include "GUS.h"
#include "GUSRegisters.h"

using namespace gusreg;

// The rate byte packs the increment into bits 5-0 and the range into bits 7-6. Increment 1 with
// range 2 gives 0x81. Larger arguments are cut by the masks, so increment 0x40 becomes 0.
void GUSSetVolumeRampRate(uint8_t voice, uint8_t increment, uint8_t range) {
    GUSSelectVoice(voice);
    GUSSetRegister8(GUSRegRampRate, static_cast<uint8_t>((increment & 0x3F) | ((range & 0x03) << 6)));
}

uint8_t GUSReadVolumeRampRate(uint8_t voice) {
    GUSSelectVoice(voice);
    return GUSReadRegister8(GUSRegRampRate | GUSRegRead);
}

// The register holds only the high byte of a volume: 0x1234 goes out as 0x12, and
// GUSReadVolumeRampStart returns 0x1200.
void GUSSetVolumeRampStart(uint8_t voice, uint16_t volume) {
    GUSSelectVoice(voice);
    GUSSetRegister8(GUSRegRampStart, static_cast<uint8_t>(volume >> 8));
}

void GUSSetVolumeRampEnd(uint8_t voice, uint16_t volume) {
    GUSSelectVoice(voice);
    GUSSetRegister8(GUSRegRampEnd, static_cast<uint8_t>(volume >> 8));
}

uint16_t GUSReadVolumeRampStart(uint8_t voice) {
    GUSSelectVoice(voice);
    return static_cast<uint16_t>(GUSReadRegister8(GUSRegRampStart | GUSRegRead) << 8);
}

uint16_t GUSReadVolumeRampEnd(uint8_t voice) {
    GUSSelectVoice(voice);
    return static_cast<uint16_t>(GUSReadRegister8(GUSRegRampEnd | GUSRegRead) << 8);
}

// Writes the whole byte, stop pair included, so a control with bits 1-0 clear, such as 0x40,
// already lets the ramp run before GUSStartRamp is called.
void GUSSetVolumeControl(uint8_t voice, uint8_t control) {
    GUSSelectVoice(voice);
    GUSSetRegister8(GUSRegVolumeControl, control);
}

uint8_t GUSReadVolumeControl(uint8_t voice) {
    GUSSelectVoice(voice);
    return GUSReadRegister8(GUSRegVolumeControl | GUSRegRead);
}

void GUSStopRamp(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(GUSRegVolumeControl, true);
}

void GUSStartRamp(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(GUSRegVolumeControl, false);
}
