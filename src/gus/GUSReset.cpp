// Whole-card operations: the reset to a silent known state, and the fade-out.
#include <cstdio>

#include "GUS.h"
#include "GUSCard.h"
#include "GUSRegisters.h"

using namespace gusreg;

namespace {

constexpr uint8_t CentreBalance = 7;
constexpr uint16_t AudibleVolume = 0x1000;  // below it a voice counts as faded out
constexpr uint8_t DownwardRamp = 0x40;

}  // namespace

void GUSReset() {
    GUSForgetVoice();  // whatever the card holds, the first voice is selected anew

    GUSPulseReset();

    // DMA, the timers and sampling off: the card can then raise no interrupt
    // and move no memory of its own while the voices are set up. Reading the
    // three back clears what any of them had latched before; the values read
    // do not matter.
    GUSSetRegister8(GUSRegDMAControl, 0x00);
    GUSSetRegister8(GUSRegTimerControl, 0x00);
    GUSSetRegister8(GUSRegSamplingControl, 0x00);
    GUSSetVoices(14);
    (void)GUSReadRegister8(GUSRegDMAControl);
    (void)GUSReadRegister8(GUSRegTimerControl);
    (void)GUSReadRegister8(GUSRegSamplingControl);

    for (uint8_t voice = 0; voice < GUSCardVoices; ++voice) {
        GUSSelectVoice(voice);
        GUSStopVoice(voice);
        GUSStopRamp(voice);
        GUSSetVolume(voice, 0);
        GUSSetVoiceBalance(voice, CentreBalance);
    }

    // Once more after the voice loop, now with the interrupt source: a voice
    // that was stopping may have raised its interrupt, and reading 0x8F takes
    // it, so the card comes out of the reset with nothing pending.
    (void)GUSReadRegister8(GUSRegDMAControl);
    (void)GUSReadRegister8(GUSRegSamplingControl);
    (void)GUSReadRegister8(GUSRegIRQSource);
    GUSSetRegister8(GUSRegReset, 0x07);
    GUSSetMixer(0);
}

void GUSShutUp() {
    for (uint8_t voice = 0; voice < GUSCardVoices; ++voice) {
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
