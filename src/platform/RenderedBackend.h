// The emulated card while a renderer plays it: every access of the program
// goes through the renderer's lock, and delay() only waits, since the
// renderer keeps the sound going meanwhile.
#pragma once

#include <chrono>
#include <thread>

#include "Backend.h"
#include "Renderer.h"

namespace platform {

class RenderedBackend final : public Backend {
public:
    explicit RenderedBackend(card::Renderer& renderer) : renderer_(renderer) {}

    uint8_t inb(uint16_t port) override { return renderer_.inb(port); }
    void outb(uint16_t port, uint8_t value) override { renderer_.outb(port, value); }
    uint16_t inw(uint16_t port) override { return renderer_.inw(port); }
    void outw(uint16_t port, uint16_t value) override { renderer_.outw(port, value); }
    void delay(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    card::Renderer& renderer_;
};

}  // namespace platform
