// Ctrl-C (int 23h, from DOS) and Ctrl-Break (int 1Bh, from the BIOS): taken
// at the start, given back at every end, and the card left silent when one
// of them ends the run.
#include "DosCalls.h"
#include "DosRuntime.h"
#include "GUS.h"
#include "GUSCard.h"

extern "C" volatile uint8_t breakRequested;  // set by the handler of the start-up

namespace {

constexpr uint8_t kBreakVectors[] = {0x23, 0x1B};

dos::FarAddress before[sizeof kBreakVectors];

constexpr uint8_t kModeRead = GUSRegVoiceMode | GUSRegRead;
constexpr uint8_t kModeWrite = GUSRegVoiceMode;

}  // namespace

void dos::takeBreaks(uintptr_t handler) {
    const dos::FarAddress ours{static_cast<uint16_t>(handler), dos::codeSegment()};
    for (unsigned i = 0; i < sizeof kBreakVectors; i++) before[i] = dos::interruptVector(kBreakVectors[i]);
    for (uint8_t vector : kBreakVectors) dos::setInterruptVector(vector, ours);
}

void dos::giveBackBreaks() {
    for (unsigned i = 0; i < sizeof kBreakVectors; i++) dos::setInterruptVector(kBreakVectors[i], before[i]);
}

// The port accesses of the player's stop, for each voice in turn: the voice
// selected (every one, whatever was selected last), its mode read, and the
// stop pair set where it runs. Called only where no register access is half
// done, so the register select is free.
void dos::silenceCard() {
    // Outside the bases the detection probes, no card was found (yet).
    if (GUSBase < GUSFirstBase || GUSBase > GUSLastBase) return;
    for (uint8_t voice = 0; voice < GUSCardVoices; voice++) {
        outportb(GUSVoice, voice);
        outportb(GUSCommand, kModeRead);
        const uint8_t mode = inportb(GUSDataHi);
        if (mode & GUSStoppedBit) continue;
        outportb(GUSCommand, kModeWrite);
        outportb(GUSDataHi, static_cast<uint8_t>(mode | GUSStopPair));
    }
}

void dos::noteBreak() { breakRequested = 1; }

void dos::endIfBroken() {
    if (breakRequested == 0) return;
    dos::silenceCard();
    dos::drainConsole();
    dos::writeProgramError("interrupted by Ctrl-C or Ctrl-Break\r\n");
    dos::giveBackBreaks();
    dos::terminate(dos::kBrokenStatus);
}
