// The card left silent when a signal ends the run.
//
// A voice that loops keeps sounding on a real card until something stops it,
// long after the process that started it has gone. So while a run may have
// started one, a signal that ends the process first stops every voice, with
// the port accesses a key's stop makes for the player's voice: the voice
// selected, its mode read, and the mode written back with its stop pair set
// when it is not stopped already.
//
// The card is the one where the run last selected a voice, as seen on the
// way through; the handler needs nothing of the library's. The accesses go
// through the back end below, so a trace shows them.
#pragma once

#include <csignal>
#include <cstdint>

#include "Backend.h"
#include "SignalRescue.h"

namespace platform {

class SilencingBackend final : public Backend {
public:
    // Registers the rescue (see SignalRescue), which runs before those
    // registered earlier: a trace below gets the stops before its last words.
    explicit SilencingBackend(Backend& inner);
    SilencingBackend(const SilencingBackend&) = delete;
    SilencingBackend& operator=(const SilencingBackend&) = delete;

    uint8_t inb(uint16_t port) override { return inner_.inb(port); }
    void outb(uint16_t port, uint8_t value) override;
    uint16_t inw(uint16_t port) override { return inner_.inw(port); }
    void outw(uint16_t port, uint16_t value) override { inner_.outw(port, value); }
    void delay(uint32_t milliseconds) override { inner_.delay(milliseconds); }

    // Stops every voice of the card last used; nothing before a voice was
    // selected. What the rescue does, for a test.
    void stopEveryVoice() noexcept;

private:
    static void rescue(void* self) noexcept;

    Backend& inner_;
    volatile std::sig_atomic_t base_ = 0;  // of the card where a voice was last selected; 0: none yet
    SignalRescue rescue_;
};

}  // namespace platform
