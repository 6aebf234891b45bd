// DRAM block transfers. Register 0x44 (the 64 KB page) is written at the
// start and at every wrap of the low address; register 0x43 stays selected,
// so each byte costs one 16-bit address write and one data transfer.
#include "GUS.h"
#include "GUSRegisters.h"

using namespace gusreg;

namespace {

void selectPage(uint8_t page) {
    GUSSetRegister8(GUSRegDRAMHigh, page);
    outportb(GUSCommand, GUSRegDRAMLow);
}

// The loop all three share: transfer() moves one byte once its low address is on the card.
template <typename Transfer>
void transferBlock(uint32_t address, uint32_t count, Transfer transfer) {
    auto page = static_cast<uint8_t>((address >> 16) & 0xFF);
    auto low = static_cast<uint16_t>(address & 0xFFFF);
    selectPage(page);
    while (count-- != 0) {
        outport(GUSDataLo, low);
        ++low;
        transfer();
        if (low == 0) {
            ++page;
            selectPage(page);
        }
    }
}

}  // namespace

void GUSSetDRAM(uint32_t address, const uint8_t* buffer, uint32_t count) {
    transferBlock(address, count, [&buffer] { outportb(GUSDRAMIO, *buffer++); });
}

void GUSReadDRAM(uint32_t address, uint8_t* buffer, uint32_t count) {
    transferBlock(address, count, [&buffer] { *buffer++ = inportb(GUSDRAMIO); });
}

void GUSFillDRAM(uint32_t address, uint8_t value, uint32_t count) {
    transferBlock(address, count, [value] { outportb(GUSDRAMIO, value); });
}
