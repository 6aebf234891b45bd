// The DOS machine's timer chip: its channel 0, as a PC's BIOS leaves it for
// the 18.2 Hz tick, and the BIOS's count of those ticks.
//
// The channel counts an input clock of 1193182 Hz, made fast or slow by a
// rate error in parts per million, from the machine's time (which the DOS
// machine takes from the card's virtual clock). Its reload is 65536, its
// count read and written low byte then high byte. The BIOS leaves it in
// one of two modes:
//   mode 3 (square wave)      the count goes down by 2 each input tick and
//                             is reloaded every 32768 ticks; the output is
//                             high for the first half of each 65536 ticks
//   mode 2 (rate generator)   the count goes down by 1 each tick and is
//                             reloaded every 65536 ticks; the output goes low
//                             for the one tick at count 1
// Either way the BIOS's tick count (at 0040:006Ch) goes up once every 65536
// input ticks.
//
// Port 0x43 takes the counter latch command of channel 0 (0x00) and the
// read-back command (0xC0 and up) for channel 0 (bit 1): bit 5 clear
// latches the count, bit 4 clear latches the status byte (the output, the
// access mode 3 and the counting mode). Port 0x40 then reads the status
// first, if latched, then the count's low byte and high byte; without a
// latch it reads the live count. Anything else (a new mode, a new reload,
// another channel) is not modelled: its description is returned, for the
// machine to stop the run with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dos_harness {

enum class TimerMode : uint8_t { RateGenerator = 2, SquareWave = 3 };

class TimerChip {
public:
    static constexpr uint32_t kInputHz = 1193182;
    static constexpr uint32_t kReload = 65536;

    TimerChip(TimerMode mode, int32_t clockPpm) : mode_(mode), clockPpm_(clockPpm) {}

    // An out to port 0x40-0x43 at the machine's time now; empty when modelled,
    // else what the program asked that the chip does not model.
    std::string write(uint16_t port, uint8_t value, uint64_t nanoseconds);
    // An in from port 0x40-0x43; nullopt for a port or state not modelled.
    std::optional<uint8_t> read(uint16_t port, uint64_t nanoseconds);

    // The input ticks counted since the machine started.
    uint64_t ticks(uint64_t nanoseconds) const;
    // The BIOS's tick count of 0040:006Ch: wrapped at midnight, as the BIOS does.
    uint32_t biosTicks(uint64_t nanoseconds) const;

private:
    static constexpr uint32_t kTicksADay = 0x1800B0;

    uint16_t count(uint64_t ticks) const;
    bool output(uint64_t ticks) const;
    uint8_t status(uint64_t ticks) const;

    TimerMode mode_;
    int32_t clockPpm_;
    std::optional<uint16_t> latchedCount_;
    std::optional<uint8_t> latchedStatus_;
    bool highByteNext_ = false;  // the flip-flop of low and high byte
};

}  // namespace dos_harness
