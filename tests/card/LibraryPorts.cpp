/*
 * Routes the library's four port functions to the bound card and charges each access, byte or
 * word, to one budget that throws once spent. The binding and budget are process-wide, so the
 * library reaches one card at a time.
 */
#include "LibraryPorts.h"

#include <stdexcept>

#include "GUS.h"
#include "GUSPorts.h"

namespace card_test {
namespace {

card::Card* bound = nullptr;
std::size_t budget = 0;  // accesses left to the bound card

card::Card& next() {
    if (budget == 0) throw std::runtime_error("port access budget spent: the library keeps polling");
    budget--;
    return *bound;
}

}  // namespace

void resetLibraryGlobals() {
    for (uint16_t* port : {&GUSBase, &GUSMixer, &GUSStatus, &GUSTimerControl, &GUSTimerData, &GUSIRQDMAControl,
                           &GUSMIDIControl, &GUSMIDIData, &GUSVoice, &GUSCommand, &GUSDataLo, &GUSDataHi, &GUSDRAMIO})
        *port = 0;
    GUSMixerShadow = 0;
    GUSCurrentVoice = -1;
    GUSVoices = 14;
}

// Keeps the outer binding and what is left of its budget, so bindings nest and must end in reverse
// order.
BoundCard::BoundCard(card::Card& card, std::size_t accesses) : previous_(bound), previousBudget_(budget) {
    bound = &card;
    budget = accesses;
}

BoundCard::~BoundCard() {
    bound = previous_;
    budget = previousBudget_;
}

// The base class binds the card before DetectGUS runs, and GUSReset follows once the base is
// known.
LibraryRig::LibraryRig(const card::Config& config) : CardOnBus(config), detectedBase_(DetectGUS()) { GUSReset(); }

}  // namespace card_test

using card_test::bound;

uint8_t inportb(uint16_t port) { return bound ? card_test::next().inb(port) : 0xFF; }
void outportb(uint16_t port, uint8_t value) {
    if (bound) card_test::next().outb(port, value);
}
uint16_t inport(uint16_t port) { return bound ? card_test::next().inw(port) : 0xFFFF; }
void outport(uint16_t port, uint16_t value) {
    if (bound) card_test::next().outw(port, value);
}
