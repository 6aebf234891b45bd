// Register decoding: what a read or a write at a register index does to the
// card's register file.
//
// The data ports see every register as 16 bits wide: the 16-bit registers
// whole, the 8-bit registers in bits 15-8 (they sit on the high data port).
#pragma once

#include <cstdint>

#include "Chip.h"

namespace card {

// True for the registers that carry 16 bits on the low data port.
bool isWordRegister(uint8_t index);

// True for the registers whose reads or writes depend on, or change, what the
// voices play: the card must have played up to the present before them.
inline bool affectsPlayback(uint8_t index) {
    const uint8_t voiceIndex = index & 0x7F;
    return voiceIndex <= 0x0E || index == 0x4C;
}

// The register as the data ports read it: 16-bit registers whole, 8-bit
// registers in bits 7-0 (the caller places them on the high data port).
uint16_t readRegister(Chip& chip, uint8_t index);

// A write of a whole register: 16 bits for the 16-bit registers, the low 8
// bits of value for the others.
void writeRegister(Chip& chip, uint8_t index, uint16_t value);

}  // namespace card
