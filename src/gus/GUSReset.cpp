// Whole-card operations: the reset to a silent known state, and the fade-out.
#include <cstdio>

#include "GUS.h"
#include "GUSRegisters.h"

using namespace gusreg;

namespace {

constexpr uint8_t CardVoices = 32;
constexpr uint8_t CentreBalance = 7;
constexpr uint16_t AudibleVolume = 0x1000;  // below it a voice counts as faded out
constexpr uint8_t DownwardRamp = 0x40;

}  // namespace

void GUSReset() {
    GUSCurrentVoice = -1;

    holdThenRun();

    write8(ResetSequence41, 0x00);
    write8(ResetSequence45, 0x00);
    write8(ResetSequence49, 0x00);
    GUSSetVoices(14);
    (void)read8(ResetSequence41);
    (void)read8(ResetSequence45);
    (void)read8(ResetSequence49);

    for (uint8_t voice = 0; voice < CardVoices; ++voice) {
        GUSSelectVoice(voice);
        GUSStopVoice(voice);
        GUSStopRamp(voice);
        GUSSetVolume(voice, 0);
        GUSSetVoiceBalance(voice, CentreBalance);
    }

    (void)read8(ResetSequence41);
    (void)read8(ResetSequence49);
    (void)read8(ResetSequence8F);
    write8(Reset, 0x07);
    GUSSetMixer(0);
}

void GUSShutUp() {
    for (uint8_t voice = 0; voice < CardVoices; ++voice) {
        GUSSelectVoice(voice);
        const uint16_t volume = GUSReadVolume(voice);
        if (volume == 0) continue;
        GUSSetVolumeRampStart(voice, volume);
        GUSSetVolumeRampEnd(voice, 0);
        GUSSetVolumeRampRate(voice, 1, 0);
        GUSSetVolumeControl(voice, DownwardRamp);
        GUSStartRamp(voice);
        for (;;) {
            const uint8_t stopped = GUSReadVolumeControl(voice) & 0x01;
            if (stopped != 0) break;
            const uint16_t current = GUSReadVolume(voice);
            if (current < AudibleVolume) break;
            std::printf("vol 0x%04x mode 0x%02x\r", current, stopped);
        }
    }
}
