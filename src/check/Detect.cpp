// detect: every base the card may sit at, each probed with the library's own
// probe, so that a second card (or a card at an unexpected base) shows.
//
// The probe leaves each card it finds held in reset, as it was at power-on.
// A base that fails it is looked at twice more. First for memory that holds
// values at the first byte of the first two KB of any bank (the library's
// probe also needs bytes 0 and 1 apart and a clean 0xAA, which an address or
// data line fault can deny it); then, where no DRAM answers at all (none fitted, every bank
// dead, every data line stuck), for registers that keep what is written,
// which an empty base never does. The card checked is the first that passes
// the probe, else the first found by memory, else the first found by its
// registers; a card found any other way is a finding, and the checks go on
// with it. Every other card is a second card.
#include <array>
#include <utility>

#include "Checks.h"
#include "GUS.h"
#include "GUSCard.h"

namespace check {

namespace {

// A card's DRAM stores what is written at the first byte of the first or
// second KB of some bank, whatever its faults (a dead byte at 0 of a card
// with one bank included); an empty bus reads the same whatever is written.
bool memoryAnswers() {
    GUSPulseReset();
    bool answers = false;
    for (uint32_t bank = 0; bank < kBankCount && !answers; bank++)
        for (uint32_t at = bank * kBankBytes; at <= bank * kBankBytes + 1024 && !answers; at += 1024)
            answers = GUSPokePeek(at, 0x00) != GUSPokePeek(at, 0xFF);
    GUSSetRegister8(GUSRegReset, 0x00);
    return answers;
}

// The voice select port and voice 0's frequency register read back two
// patterns each, as a card's do and an empty bus's never.
bool registersHold() {
    GUSPulseReset();
    bool hold = true;
    for (const auto& [voice, pattern] : {std::pair<uint8_t, uint16_t>{0x0A, 0x5555}, {0x15, 0xAAAA}}) {
        outportb(GUSVoice, voice);
        hold = hold && (inportb(GUSVoice) & 0x1F) == voice;
        outportb(GUSVoice, 0);
        GUSSetRegister16(GUSRegFrequency, pattern);
        hold = hold && GUSReadRegister16(GUSRegFrequency | GUSRegRead) == pattern;
    }
    GUSSetRegister16(GUSRegFrequency, 0);
    GUSForgetVoice();  // the voice port was written behind the library's back
    GUSSetRegister8(GUSRegReset, 0x00);
    return hold;
}

enum class Found { Probe, Memory, Registers };

struct Card {
    uint16_t base = 0;
    Found how = Found::Probe;
};

}  // namespace

void detect(Bench& bench, CheckResult& result) {
    result.start("detect");
    constexpr unsigned kBases = (GUSLastBase - GUSFirstBase) / GUSBaseStep + 1;
    std::array<Card, kBases> found{};
    unsigned count = 0;
    std::array<bool, kBases> probed{};
    for (unsigned i = 0; i < kBases; i++) {
        const auto base = static_cast<uint16_t>(GUSFirstBase + i * GUSBaseStep);
        GUSSetPorts(base);
        if (ProbeGUS()) {
            found[count++] = {base, Found::Probe};
            probed[i] = true;
        }
    }
    for (unsigned i = 0; i < kBases; i++) {
        if (probed[i]) continue;
        const auto base = static_cast<uint16_t>(GUSFirstBase + i * GUSBaseStep);
        GUSSetPorts(base);
        if (memoryAnswers())
            found[count++] = {base, Found::Memory};
        else if (registersHold())
            found[count++] = {base, Found::Registers};
    }
    if (count == 0) {
        bench.base = 0;
        result.result = Result::Fail;
        return;
    }
    // The best found first, each way in base order: the first of the best
    // way is checked.
    unsigned checked = 0;
    for (unsigned i = 1; i < count; i++)
        if (found[i].how < found[checked].how) checked = i;
    if (found[checked].how != Found::Probe)
        result.add(probeFailed(found[checked].base, found[checked].how == Found::Registers));
    // Every other card, in base order.
    for (unsigned i = 0; i < kBases; i++) {
        const auto base = static_cast<uint16_t>(GUSFirstBase + i * GUSBaseStep);
        for (unsigned c = 0; c < count; c++)
            if (c != checked && found[c].base == base) result.add(secondCard(base));
    }
    bench.base = found[checked].base;
    GUSSetPorts(bench.base);
    result.failOnFindings();
}

}  // namespace check
