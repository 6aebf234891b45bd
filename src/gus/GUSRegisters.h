// Private to the library: the stop-pair switch its voice and ramp operations
// share. Register access, indices, the stop pair and the reset pulse are
// public, in GUSCard.h.
#pragma once

#include <cstdint>

#include "GUS.h"
#include "GUSCard.h"

namespace gusreg {

// Stops or starts, through its stop pair, what the control register at
// index drives for the selected voice. Writes only when the state changes,
// keeping the other bits as read.
inline void setStopped(uint8_t index, bool stopped) {
    const uint8_t control = GUSReadRegister8(index | GUSRegRead);
    if (((control & GUSStoppedBit) != 0) == stopped) return;
    GUSSetRegister8(index, stopped ? control | GUSStopPair : control & static_cast<uint8_t>(~GUSStopPair));
}

}  // namespace gusreg
