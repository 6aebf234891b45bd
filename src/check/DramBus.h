// The memory checks' own way to the card's DRAM, sparing the bus.
//
// The library's byte access writes both address registers for every byte
// (five port accesses a byte). A DramBus remembers what the card holds: it
// writes the page register (0x44) only when the page changes, keeps register
// 0x43 selected in between, and writes the low address only when it moves,
// so a read and a write of one byte cost three accesses together.
//
// It assumes that nothing else uses the register protocol while it is in
// use; call forget() after anything that may have (a library call).
#pragma once

#include <cstdint>

#include "GUS.h"
#include "GUSCard.h"

namespace check {

class DramBus {
public:
    // Addresses the byte, writing only what the card does not hold already.
    // Out of line (DramBus.cpp): every memory check calls it at many places.
    void seek(uint32_t address);
    // The byte at the address last sought.
    uint8_t read() { return inportb(GUSDRAMIO); }
    void write(uint8_t value) { outportb(GUSDRAMIO, value); }

    uint8_t read(uint32_t address) {
        seek(address);
        return read();
    }
    void write(uint32_t address, uint8_t value) {
        seek(address);
        write(value);
    }
    // Reads the byte and writes back what it read, so that a cell that a
    // read disturbs (one that a read flips) holds the same for the next read.
    uint8_t readKeeping(uint32_t address) {
        const uint8_t value = read(address);
        write(value);
        return value;
    }
    // Writes the value and reads the byte straight back.
    uint8_t echo(uint32_t address, uint8_t value) {
        write(address, value);
        return read();
    }

    void forget() { page_ = low_ = kUnknown; }

private:
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;
    uint32_t page_ = kUnknown;
    uint32_t low_ = kUnknown;
};

}  // namespace check
