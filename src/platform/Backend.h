// What stands behind the four port functions: a card (emulated or real) on
// the bus, and the clock that delay() waits by.
#pragma once

#include <cstdint>

namespace platform {

class Backend {
public:
    virtual ~Backend() = default;

    virtual uint8_t inb(uint16_t port) = 0;
    virtual void outb(uint16_t port, uint8_t value) = 0;
    virtual uint16_t inw(uint16_t port) = 0;
    virtual void outw(uint16_t port, uint16_t value) = 0;

    // Waits by the back end's clock: the emulated card's own, or real time.
    virtual void delay(uint32_t milliseconds) = 0;
};

}  // namespace platform
