/*
 * Addresses the card's DRAM, skipping port writes whose value is already set.
 */
#include "DramBus.h"

namespace check {

void DramBus::seek(uint32_t address) {
    const uint32_t page = (address >> 16) & 0xFF;
    if (page != page_) {
        GUSSetRegister8(GUSRegDRAMHigh, static_cast<uint8_t>(page));
        outportb(GUSCommand, GUSRegDRAMLow);
        page_ = page;
        // Matches no 16-bit value, so the low address is written again below.
        low_ = kUnknown;
    }
    const uint32_t low = address & 0xFFFF;
    if (low != low_) {
        outport(GUSDataLo, static_cast<uint16_t>(low));
        low_ = low;
    }
}

}  // namespace check
