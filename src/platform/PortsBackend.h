// The real card: every access is one in or out instruction on the port the
// program names, and delay() sleeps in real time.
#pragma once

#include <cstdint>

#include "Backend.h"

namespace platform {

class PortsBackend final : public Backend {
public:
    // The ports the program may reach: the card's candidate bases with all
    // their registers, and port 0x300 that the card's short pause reads. The
    // port layer includes nothing of the library above it, so it states the
    // range as the hardware has it: 0x210 to 0x260 + 0x107.
    static constexpr uint16_t kFirstPort = 0x210;
    static constexpr uint16_t kLastPort = 0x367;

    // Asks the kernel for the ports; throws std::runtime_error with one line
    // that says what is missing and how to run the program, before any port
    // is touched.
    PortsBackend();

    uint8_t inb(uint16_t port) override;
    void outb(uint16_t port, uint8_t value) override;
    uint16_t inw(uint16_t port) override;
    void outw(uint16_t port, uint16_t value) override;
    void delay(uint32_t milliseconds) override;
};

// Sleeps for the whole time, through any signal that interrupts the sleep.
void sleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
