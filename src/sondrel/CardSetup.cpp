// The card set-up that follows detection in every run: reset, the optional
// register report, and the DRAM sizing.
#include <cstdio>

#include "Console.h"
#include "GUS.h"
#include "GUSCard.h"
#include "SONDREL.h"

namespace {

constexpr uint32_t DRAMBankBytes = GUSBankBytes;
constexpr uint32_t DRAMLimit = GUSBanks * GUSBankBytes;

struct RegisterRow {
    const char* label;
    const uint16_t* port;  // a port global, filled in by DetectGUS
};

// The mixer control port cannot be read; its row comes from the shadow.
constexpr RegisterRow ReadableRegisters[] = {
    {"GUS status", &GUSStatus},
    {"GUS timer control", &GUSTimerControl},
    {"GUS timer data", &GUSTimerData},
    {"GUS IRQ/DMA control", &GUSIRQDMAControl},
    {"GUS MIDI control", &GUSMIDIControl},
    {"GUS MIDI data", &GUSMIDIData},
};

void PrintRegisterRow(const char* label, uint16_t port, uint8_t value) {
    std::printf("%-24s (0x%02x): %d\n", label, static_cast<unsigned>(port), static_cast<int>(value));
}

// A bank counts as present when its first byte keeps every one of the 256 values.
bool BankAnswers(uint32_t address) {
    for (unsigned value = 0; value < 256; value++)
        if (GUSPokePeek(address, static_cast<uint8_t>(value)) != value) return false;
    return true;
}

}  // namespace

void PrintGUSRegisters() {
    PrintRegisterRow("GUS mixer control", GUSMixer, GUSReadMixer());
    for (const RegisterRow& row : ReadableRegisters) PrintRegisterRow(row.label, *row.port, inportb(*row.port));
}

uint32_t SizeGUSDRAM() {
    uint32_t address = 0;
    while (address < DRAMLimit) {
        std::printf("\rChecking GUS DRAM at %05lx.", static_cast<unsigned long>(address));
        showProgress();
        if (!BankAnswers(address)) break;
        address += DRAMBankBytes;
    }
    std::printf("\r%ld Kbytes of DRAM installed.            \n", static_cast<long>(address >> 10));
    return address;
}

uint32_t SetUpGUS(uint16_t reportFlag) {
    GUSReset();
    if (reportFlag) PrintGUSRegisters();
    return SizeGUSDRAM();
}
