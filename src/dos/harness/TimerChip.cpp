/*
 * Derives the channel's count, output level and BIOS tick total from the time passed to each call,
 * so nothing has to advance between calls. The only state that changes is the two latches and the
 * low/high byte flip-flop: write fills the latches, and read empties them, status before count.
 */
#include "TimerChip.h"

#include <cstdio>

namespace dos_harness {
namespace {

constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kControl = 0x43;
constexpr uint8_t kReadBack = 0xC0;
constexpr uint8_t kReadBackChannel0 = 0x02;
constexpr uint8_t kReadBackOtherChannels = 0x0C;
constexpr uint8_t kReadBackNoCount = 0x20;
constexpr uint8_t kReadBackNoStatus = 0x10;
constexpr uint8_t kAccessLowThenHigh = 0x30;  // the status byte's bits 5-4

// 64 bits would overflow in ticks after about 15 ms, since nanoseconds are multiplied by roughly
// 1.19e12.
__extension__ typedef unsigned __int128 Wide;

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

}  // namespace

// floor(ns * 1193182 * (1 + ppm / 1e6) / 1e9), exactly.
uint64_t TimerChip::ticks(uint64_t nanoseconds) const {
    // clockPpm_ must stay above -1,000,000, or the factor is no longer positive.
    const Wide rate = Wide{kInputHz} * static_cast<Wide>(1'000'000 + int64_t{clockPpm_});
    return static_cast<uint64_t>(Wide{nanoseconds} * rate / Wide{1'000'000'000'000'000});
}

uint32_t TimerChip::biosTicks(uint64_t nanoseconds) const {
    return static_cast<uint32_t>(ticks(nanoseconds) / kReload % kTicksADay);
}

// The count starts at the reload (which reads as 0) and goes down from there.
uint16_t TimerChip::count(uint64_t ticks) const {
    const uint64_t step = mode_ == TimerMode::SquareWave ? 2 : 1;
    // The outer remainder turns a full 65536 into 0. In mode 3, 3 ticks give 65536 - 6 = 65530,
    // and 32768 ticks give 0 again.
    return static_cast<uint16_t>((kReload - ticks * step % kReload) % kReload);
}

bool TimerChip::output(uint64_t ticks) const {
    const uint64_t phase = ticks % kReload;
    return mode_ == TimerMode::SquareWave ? phase < kReload / 2 : phase != kReload - 1;
}

uint8_t TimerChip::status(uint64_t ticks) const {
    // Mode 3 with the output high gives 0x80 + 0x30 + 0x06 = 0xB6.
    return static_cast<uint8_t>((output(ticks) ? 0x80 : 0x00) | kAccessLowThenHigh |
                                (static_cast<uint8_t>(mode_) << 1));
}

std::string TimerChip::write(uint16_t port, uint8_t value, uint64_t nanoseconds) {
    const std::string asked = "an out of " + hexByte(value) + "h to the timer's port " + hexByte(port) + "h";
    if (port != kControl) return asked + " (a new count)";
    const uint64_t now = ticks(nanoseconds);
    // A second latch before the first is read keeps the first.
    if (value < 0x10) {
        if (!latchedCount_) latchedCount_ = count(now);
        return "";
    }
    // 0xC2 latches count and status, 0xE2 the status alone; a command that also names another
    // channel is refused whole.
    if (value >= kReadBack && (value & 0x01) == 0 && (value & kReadBackChannel0) != 0 &&
        (value & kReadBackOtherChannels) == 0) {
        if ((value & kReadBackNoCount) == 0 && !latchedCount_) latchedCount_ = count(now);
        if ((value & kReadBackNoStatus) == 0 && !latchedStatus_) latchedStatus_ = status(now);
        return "";
    }
    return asked + " (a new mode, or another channel)";
}

std::optional<uint8_t> TimerChip::read(uint16_t port, uint64_t nanoseconds) {
    if (port != kChannel0) return std::nullopt;
    // The status byte leaves the flip-flop alone, so the count's byte order is kept.
    if (latchedStatus_) {
        const uint8_t value = *latchedStatus_;
        latchedStatus_.reset();
        return value;
    }
    // Unlatched, each byte comes from the count at its own read: 0x0100 then 0x00FF reads as
    // 0x0000.
    const uint16_t value = latchedCount_ ? *latchedCount_ : count(ticks(nanoseconds));
    const bool high = highByteNext_;
    highByteNext_ = !highByteNext_;
    if (high) latchedCount_.reset();
    return static_cast<uint8_t>(high ? value >> 8 : value);
}

}  // namespace dos_harness
