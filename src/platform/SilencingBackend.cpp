#include "SilencingBackend.h"

namespace platform {
namespace {

// The port layer sits below the library and includes nothing of it (the
// library's GUSCard.h is the programs' home for these facts); it knows the
// few it needs to stop a real card's voices as the hardware has them.
//
// The card's ports, from its base: the voice select, the register select,
// and the 8-bit register data. A register's read index is its write index
// with bit 7 set; the voice mode is register 0x00, and bits 1-0 of it are the
// voice's stop pair (bit 0 reads back whether it is stopped).
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kDataHigh = 0x105;
constexpr uint8_t kVoiceMode = 0x00;
constexpr uint8_t kReadIndex = 0x80;
constexpr uint8_t kStopPair = 0x03;
constexpr uint8_t kStoppedBit = 0x01;
constexpr uint8_t kVoices = 32;

// The bases the card can be set to.
constexpr uint16_t kFirstBase = 0x210;
constexpr uint16_t kLastBase = 0x260;

}  // namespace

SilencingBackend::SilencingBackend(Backend& inner) : inner_(inner), rescue_(&SilencingBackend::rescue, this) {}

void SilencingBackend::outb(uint16_t port, uint8_t value) {
    const uint16_t base = static_cast<uint16_t>(port - kVoiceSelect);
    if (base >= kFirstBase && base <= kLastBase && (base & 0xF) == 0) base_ = base;
    inner_.outb(port, value);
}

void SilencingBackend::stopEveryVoice() noexcept {
    const auto base = static_cast<uint16_t>(base_);
    if (base == 0) return;
    for (uint8_t voice = 0; voice < kVoices; ++voice) {
        inner_.outb(static_cast<uint16_t>(base + kVoiceSelect), voice);
        inner_.outb(static_cast<uint16_t>(base + kRegisterSelect), kVoiceMode | kReadIndex);
        const uint8_t mode = inner_.inb(static_cast<uint16_t>(base + kDataHigh));
        if (mode & kStoppedBit) continue;
        inner_.outb(static_cast<uint16_t>(base + kRegisterSelect), kVoiceMode);
        inner_.outb(static_cast<uint16_t>(base + kDataHigh), static_cast<uint8_t>(mode | kStopPair));
    }
}

void SilencingBackend::rescue(void* self) noexcept { static_cast<SilencingBackend*>(self)->stopEveryVoice(); }

}  // namespace platform
