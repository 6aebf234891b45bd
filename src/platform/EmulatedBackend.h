// The emulated card as a back end: the bus is the card's, and delay() runs on
// the card's clock.
#pragma once

#include "Backend.h"
#include "Card.h"

namespace platform {

class EmulatedBackend final : public Backend {
public:
    explicit EmulatedBackend(card::Card& card) : card_(card) {}

    uint8_t inb(uint16_t port) override { return card_.inb(port); }
    void outb(uint16_t port, uint8_t value) override { card_.outb(port, value); }
    uint16_t inw(uint16_t port) override { return card_.inw(port); }
    void outw(uint16_t port, uint16_t value) override { card_.outw(port, value); }
    void delay(uint32_t milliseconds) override { card_.delay(milliseconds); }

private:
    card::Card& card_;
};

}  // namespace platform
