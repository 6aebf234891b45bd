// Volume ramps: rate, start, end, and the volume control's stop pair.
#include "GUS.h"
#include "GUSRegisters.h"

using namespace gusreg;

void GUSSetVolumeRampRate(uint8_t voice, uint8_t increment, uint8_t range) {
    GUSSelectVoice(voice);
    write8(RampRate, static_cast<uint8_t>((increment & 0x3F) | ((range & 0x03) << 6)));
}

uint8_t GUSReadVolumeRampRate(uint8_t voice) {
    GUSSelectVoice(voice);
    return read8(RampRate | ReadIndex);
}

void GUSSetVolumeRampStart(uint8_t voice, uint16_t volume) {
    GUSSelectVoice(voice);
    write8(RampStart, static_cast<uint8_t>(volume >> 8));
}

void GUSSetVolumeRampEnd(uint8_t voice, uint16_t volume) {
    GUSSelectVoice(voice);
    write8(RampEnd, static_cast<uint8_t>(volume >> 8));
}

uint16_t GUSReadVolumeRampStart(uint8_t voice) {
    GUSSelectVoice(voice);
    return static_cast<uint16_t>(read8(RampStart | ReadIndex) << 8);
}

uint16_t GUSReadVolumeRampEnd(uint8_t voice) {
    GUSSelectVoice(voice);
    return static_cast<uint16_t>(read8(RampEnd | ReadIndex) << 8);
}

void GUSSetVolumeControl(uint8_t voice, uint8_t control) {
    GUSSelectVoice(voice);
    write8(VolumeControl, control);
}

uint8_t GUSReadVolumeControl(uint8_t voice) {
    GUSSelectVoice(voice);
    return read8(VolumeControl | ReadIndex);
}

void GUSStopRamp(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(VolumeControl, true);
}

void GUSStartRamp(uint8_t voice) {
    GUSSelectVoice(voice);
    setStopped(VolumeControl, false);
}
