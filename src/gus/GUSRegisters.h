// Private to the library: the stop pair and the start of a reset, shared by
// its operations. Register access and indices are public, in GUSCard.h.
#pragma once

#include <cstdint>

#include "GUS.h"
#include "GUSCard.h"

namespace gusreg {

// Bits 1-0 of a voice's mode and of its volume control are its stop pair:
// both set stop the voice (or its ramp), both clear let it run, and bit 0
// reads back whether it is stopped.
inline constexpr uint8_t StopPair = 0x03;
inline constexpr uint8_t StoppedBit = 0x01;

// Stops or starts, through its stop pair, what the control register at
// index drives for the selected voice. Writes only when the state changes,
// keeping the other bits as read.
inline void setStopped(uint8_t index, bool stopped) {
    const uint8_t control = GUSReadRegister8(index | GUSRegRead);
    if (((control & StoppedBit) != 0) == stopped) return;
    GUSSetRegister8(index, stopped ? control | StopPair : control & static_cast<uint8_t>(~StopPair));
}

// Register 0x4C := 0x00 (held in reset), then 0x01 (running), each followed
// by two pauses: DRAM access works once the second pair has passed. The probe
// and the full reset both begin so.
inline void holdThenRun() {
    GUSSetRegister8(GUSRegReset, 0x00);
    GUSDelay();
    GUSDelay();
    GUSSetRegister8(GUSRegReset, 0x01);
    GUSDelay();
    GUSDelay();
}

}  // namespace gusreg
