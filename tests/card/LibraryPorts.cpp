#include "LibraryPorts.h"

#include "GUS.h"
#include "GUSPorts.h"

namespace cardtest {
namespace {
card::Card* bound = nullptr;
}

BoundCard::BoundCard(card::Card& card) : previous_(bound) { bound = &card; }
BoundCard::~BoundCard() { bound = previous_; }

LibraryRig::LibraryRig(const card::Config& config) : CardRig(config), bound_(card()), detectedBase_(DetectGUS()) {
    GUSReset();
}

}  // namespace cardtest

using cardtest::bound;

uint8_t inportb(uint16_t port) { return bound ? bound->inb(port) : 0xFF; }
void outportb(uint16_t port, uint8_t value) {
    if (bound) bound->outb(port, value);
}
uint16_t inport(uint16_t port) { return bound ? bound->inw(port) : 0xFFFF; }
void outport(uint16_t port, uint16_t value) {
    if (bound) bound->outw(port, value);
}
