// Test, clear and dump of the card's whole DRAM.
#include <cstdio>
#include <cstdlib>

#include "Console.h"
#include "GUS.h"
#include "SONDREL.h"

namespace {

constexpr uint32_t DumpLineBytes = 24;
constexpr uint32_t DumpPageLines = 24;

}  // namespace

void TestGUSDRAM(uint32_t dramSize) {
    std::printf("Testing DRAM.\n");
    for (uint32_t address = 0; address < dramSize; address++) {
        if ((address & 0xFFF) == 0) {
            std::printf("%05lx\r", static_cast<unsigned long>(address));
            showProgress();
        }
        // Two complementary nibble patterns catch a bit stuck either way.
        for (unsigned pattern = 0x0F; pattern < 0x100; pattern <<= 4) {
            if (GUSPokePeek(address, static_cast<uint8_t>(pattern)) != pattern) {
                std::printf("Memory error at %ld (0x%05lx).\n", static_cast<long>(address),
                            static_cast<unsigned long>(address));
                std::exit(ExitDRAMFault);
            }
        }
    }
    std::printf("Memory tests OK.\n");
}

void ZeroGUSDRAM(uint32_t dramSize) {
    std::printf("Clearing DRAM.\n");
    GUSFillDRAM(0, 0, dramSize);
    std::printf("Memory cleared OK.\n");
}

void DumpGUSDRAM(uint32_t dramSize) {
    std::printf("Dumping DRAM.\n");
    uint32_t address = 0;
    // The end is tested before the keyboard, so an empty range never stops.
    while (address < dramSize && !kbhit()) {
        std::printf("%5lx:", static_cast<unsigned long>(address));
        // Every line is whole: the last one may show bytes past the sized DRAM.
        for (uint32_t i = 0; i < DumpLineBytes; i++) std::printf(" %2x", static_cast<unsigned>(GUSPeek(address + i)));
        std::printf("\n");
        if ((address / DumpLineBytes + 1) % DumpPageLines == 0) {
            std::fflush(stdout);
            getch();  // a page pause: the key only resumes the dump
        }
        address += DumpLineBytes;
    }
    if (address < dramSize) {
        std::printf("Dump stopped at %ld (0x%05lx).\n", static_cast<long>(address),
                    static_cast<unsigned long>(address));
        std::exit(ExitDRAMFault);
    }
    std::printf("Dump OK.\n");
}
