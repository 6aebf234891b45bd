// irq: the wave and volume interrupt pending bits, polled (no interrupt
// handler is involved).
//
// One voice at a time, with the interrupt enable bit (bit 5) set:
//   wave    a voice without a loop runs to its end
//   volume  a volume ramp runs to its bound
// Then the pending bit must show in bit 7 of the voice's mode (wave) or
// volume control (volume), in bit 5 (wave) or 6 (volume) of the status port,
// and register 0x8F must name the voice in bits 4-0 with bit 7 (wave) or
// bit 6 (volume) clear; after that read of 0x8F every one of them is clear.
// Voices that voices found dead are passed over.
#include <cstdio>

#include "Checks.h"
#include "Console.h"
#include "GUS.h"
#include "GUSRegisters.h"

namespace check {

namespace {

constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kPending = 0x80;
constexpr uint32_t kWaitMs = 4;

struct Source {
    const char* name;
    uint8_t controlRead;  // the read index of the register carrying the pending bit
    uint8_t statusBit;
    uint8_t clearIn8F;    // the bit of 0x8F that reads 0 for this source
};

constexpr Source kWave{"wave", 0x80, 0x20, 0x80};
constexpr Source kVolume{"volume", 0x8D, 0x40, 0x40};

// Reads 0x8F until it shows nothing pending (bits 7 and 6 set), a few times at most.
void drain() {
    for (int i = 0; i < 64; i++)
        if ((gusreg::read8(gusreg::ResetSequence8F) & 0xC0) == 0xC0) return;
}

void startWave(uint8_t voice) {
    GUSStopVoice(voice);
    GUSSetVoiceMode(voice, kIrqEnable);  // no loop: stops at its end
    GUSSetLoopStart(voice, 0);
    GUSSetLoopEnd(voice, 16);
    GUSSetPosition(voice, 0);
    GUSSelectVoice(voice);
    gusreg::write16(gusreg::Frequency, 1024);
    GUSStartVoice(voice);
}

void startRamp(uint8_t voice) {
    GUSStopRamp(voice);
    GUSSetVolume(voice, 0x1000);
    GUSSetVolumeRampStart(voice, 0x1000);
    GUSSetVolumeRampEnd(voice, 0xF000);
    GUSSetVolumeRampRate(voice, 0x3F, 0);
    GUSSetVolumeControl(voice, kIrqEnable);
}

// What is wrong with the pending bits of voice for source, or empty.
std::string judge(uint8_t voice, const Source& source) {
    char seen[96];
    GUSSelectVoice(voice);
    const uint8_t control = gusreg::read8(source.controlRead);
    const uint8_t status = inportb(GUSStatus);
    const uint8_t named = gusreg::read8(gusreg::ResetSequence8F);
    if (!(control & kPending)) {
        std::snprintf(seen, sizeof seen, "register 0x%02x reads 0x%02x: bit 7 not set", source.controlRead, control);
        return seen;
    }
    if (!(status & source.statusBit)) {
        std::snprintf(seen, sizeof seen, "status port reads 0x%02x: bit %d not set", status,
                      source.statusBit == 0x20 ? 5 : 6);
        return seen;
    }
    if ((named & source.clearIn8F) || (named & 0x1F) != voice) {
        std::snprintf(seen, sizeof seen, "register 0x8f reads 0x%02x", named);
        return seen;
    }
    const uint8_t controlAfter = gusreg::read8(source.controlRead);
    const uint8_t statusAfter = inportb(GUSStatus);
    if ((controlAfter & kPending) || (statusAfter & source.statusBit)) {
        std::snprintf(seen, sizeof seen, "still pending after reading 0x8f: register 0x%02x 0x%02x, status 0x%02x",
                      source.controlRead, controlAfter, statusAfter);
        return seen;
    }
    return {};
}

}  // namespace

CheckResult irq(Bench& bench) {
    CheckResult result{"irq"};
    GUSReset();
    GUSSetVoices(kVoiceCount);
    drain();
    for (const Source* source : {&kWave, &kVolume}) {
        for (unsigned v = 0; v < kVoiceCount; v++) {
            if (bench.deadVoices[v]) continue;
            const auto voice = static_cast<uint8_t>(v);
            source == &kWave ? startWave(voice) : startRamp(voice);
            delay(kWaitMs);
            const std::string seen = judge(voice, *source);
            // Leave nothing behind for the next voice.
            GUSStopVoice(voice);
            GUSStopRamp(voice);
            GUSSetVoiceMode(voice, 0);
            GUSSetVolumeControl(voice, 0x03);
            drain();
            if (!seen.empty()) result.findings.push_back(irqMissing(v, source->name, seen));
        }
    }
    GUSReset();
    if (!result.findings.empty()) result.result = Result::Fail;
    return result;
}

}  // namespace check
