// irq: the wave and volume interrupt pending bits, polled (no interrupt
// handler is involved).
//
// All voices at once, with the interrupt enable bit (bit 5) set:
//   wave    a voice without a loop runs to its end
//   volume  a volume ramp runs to its bound
// Then each voice's pending bit must show in bit 7 of its mode (wave) or
// volume control (volume), and the status port's bit 5 (wave) or 6 (volume)
// must be set. Register 0x8F names the lowest voice with a pending bit in
// bits 4-0, with bit 7 (wave) or bit 6 (volume) clear, and reading it clears
// that voice's bit: so reading it again and again must name every raised
// voice once, and afterwards nothing may be pending anywhere. Voices that voices
// found dead are passed over.
#include <array>

#include "Checks.h"
#include "GUS.h"
#include "GUSCard.h"
#include "GUSConsole.h"
#include "Line.h"

namespace check {

namespace {

constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kPending = 0x80;
constexpr uint8_t kNothingPending = 0xC0;  // bits 7 and 6 of 0x8F
constexpr uint32_t kWaitMs = 8;

struct Source {
    const char* name;
    uint8_t controlRead;  // the read index of the register carrying the pending bit
    uint8_t statusBit;
    uint8_t clearIn8F;  // the bit of 0x8F that reads 0 for this source
};

constexpr Source kWave{"wave", GUSRegVoiceMode | GUSRegRead, 0x20, 0x80};
constexpr Source kVolume{"volume", GUSRegVolumeControl | GUSRegRead, 0x40, 0x40};

// Reads 0x8F until it shows nothing pending, a voice's worth of times at most.
void drain() {
    for (unsigned i = 0; i <= kVoiceCount; i++)
        if ((GUSReadRegister8(GUSRegIRQSource) & kNothingPending) == kNothingPending) return;
}

void startWave(uint8_t voice) {
    GUSStopVoice(voice);
    GUSSetVoiceMode(voice, kIrqEnable);  // no loop: stops at its end
    GUSSetLoopStart(voice, 0);
    GUSSetLoopEnd(voice, 16);
    GUSSetPosition(voice, 0);
    GUSSelectVoice(voice);
    GUSSetRegister16(GUSRegFrequency, 1024);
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

void tryRaising(Bench& bench, CheckResult& result, const Source& source) {
    auto missing = [&](unsigned voice, const Line& seen) { result.add(irqMissing(voice, source.name), seen.view()); };
    for (unsigned v = 0; v < kVoiceCount; v++) {
        if (bench.deadVoices[v]) continue;
        &source == &kWave ? startWave(static_cast<uint8_t>(v)) : startRamp(static_cast<uint8_t>(v));
    }
    delay(kWaitMs);

    std::array<bool, kVoiceCount> raised{};
    bool any = false;
    for (unsigned v = 0; v < kVoiceCount; v++) {
        if (bench.deadVoices[v]) continue;
        GUSSelectVoice(static_cast<uint8_t>(v));
        const uint8_t control = GUSReadRegister8(source.controlRead);
        raised[v] = (control & kPending) != 0;
        any = any || raised[v];
        if (!raised[v]) {
            Line seen;
            seen.text("register ").hex(source.controlRead, 2).text(" reads ").hex(control, 2).text(": bit 7 clear");
            missing(v, seen);
        }
    }
    const uint8_t status = inportb(GUSStatus);
    if (any && !(status & source.statusBit)) {
        for (unsigned v = 0; v < kVoiceCount; v++)
            if (raised[v]) {
                Line seen;
                seen.text("status port reads ")
                    .hex(status, 2)
                    .text(": bit ")
                    .text(source.statusBit == 0x20 ? "5" : "6")
                    .text(" clear");
                missing(v, seen);
            }
    }
    // 0x8F names the voices lowest first, each read clearing the one it names.
    std::array<bool, kVoiceCount> named{};
    for (unsigned i = 0; i <= kVoiceCount; i++) {
        const uint8_t value = GUSReadRegister8(GUSRegIRQSource);
        if ((value & kNothingPending) == kNothingPending) break;
        if (value & source.clearIn8F) continue;  // pending for the other source only
        const unsigned v = value & 0x1F;
        named[v] = true;
        GUSSelectVoice(static_cast<uint8_t>(v));
        const uint8_t after = GUSReadRegister8(source.controlRead);
        if (raised[v] && (after & kPending)) {
            Line seen;
            seen.text("register ").hex(source.controlRead, 2).text(" reads ").hex(after, 2);
            missing(v, seen.text(" after 0x8f named the voice"));
        }
    }
    for (unsigned v = 0; v < kVoiceCount; v++)
        if (raised[v] && !named[v]) missing(v, Line().text("register 0x8f never names the voice"));
    drain();
    const uint8_t statusAfter = inportb(GUSStatus);
    if (any && (statusAfter & source.statusBit)) {
        unsigned first = 0;
        while (first < kVoiceCount && !raised[first]) first++;
        Line seen;
        missing(first, seen.text("status port still reads ").hex(statusAfter, 2).text(" with nothing pending"));
    }
    for (unsigned v = 0; v < kVoiceCount; v++) {
        const auto voice = static_cast<uint8_t>(v);
        GUSStopVoice(voice);
        GUSStopRamp(voice);
        GUSSetVoiceMode(voice, 0);
        GUSSetVolumeControl(voice, 0x03);
    }
    drain();
}

}  // namespace

void irq(Bench& bench, CheckResult& result) {
    result.start("irq");
    GUSReset();
    GUSSetVoices(kVoiceCount);
    drain();
    tryRaising(bench, result, kWave);
    tryRaising(bench, result, kVolume);
    GUSReset();
    result.failOnFindings();
}

}  // namespace check
