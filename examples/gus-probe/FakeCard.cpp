/*
 * Answers port accesses from register tables and a DRAM array. Each port is first decoded relative
 * to the base, and what a data access reaches depends on earlier writes: the selected voice and
 * register for the data ports, the two address registers for DRAM. The DRAM address does not
 * advance by itself, so a caller sets it before moving to another byte.
 */
#include "FakeCard.h"

namespace {

constexpr uint8_t EmptyBus = 0xFF;

constexpr uint8_t VoiceMode = 0x00;
constexpr uint8_t VolumeControl = 0x0D;
constexpr uint8_t DramAddressLow = 0x43;
constexpr uint8_t DramAddressHigh = 0x44;
constexpr uint8_t Reset = 0x4C;

constexpr uint32_t MaxDram = 0x100000;  // 20 address bits

}  // namespace

FakeCard::FakeCard(std::optional<uint16_t> base, uint32_t dramBytes)
    : base_(base), dram_(dramBytes < MaxDram ? dramBytes : MaxDram, 0) {
    // Voices come up stopped with their volume ramps stopped.
    for (auto& voice : voices_) {
        voice[VoiceMode] = 0x03;
        voice[VolumeControl] = 0x03;
    }
}

FakeCard::Port FakeCard::decode(uint16_t port) const {
    if (!base_) return Port::None;
    // The subtraction is done in int, so a port below the base gives a negative offset and matches
    // no case.
    switch (port - *base_) {
        case 0x000: return Port::Mixer;
        case 0x102: return Port::Voice;
        case 0x103: return Port::Command;
        case 0x104: return Port::DataLo;
        case 0x105: return Port::DataHi;
        case 0x107: return Port::DramIO;
        default: return Port::None;
    }
}

// The registers start at zero, so DRAM stays unreachable until bit 0 of register 0x4C is written.
bool FakeCard::running() const { return (globals_[Reset] & 0x01) != 0; }

uint32_t FakeCard::dramAddress() const {
    // With 0x01 in the high register and 0x2345 in the low one, the address is 0x12345.
    return (static_cast<uint32_t>(globals_[DramAddressHigh] & 0x0F) << 16) | globals_[DramAddressLow];
}

uint16_t FakeCard::readRegister() const {
    // Selector 0x8D reads voice register 0x0D, while plain 0x0D reads globals_, where
    // writeRegister stores nothing at that index, so it gives 0.
    const uint8_t index = selectedRegister_ & static_cast<uint8_t>(~ReadBit);
    // Voice registers answer at their write index with bit 7 set.
    if ((selectedRegister_ & ReadBit) != 0 && index < VoiceRegisters) return voices_[selectedVoice_][index];
    return globals_[selectedRegister_];
}

void FakeCard::writeRegister(uint16_t value) {
    if (selectedRegister_ < VoiceRegisters)
        voices_[selectedVoice_][selectedRegister_] = value;
    else
        globals_[selectedRegister_] = value;
}

uint8_t FakeCard::readByte(uint16_t port) {
    switch (decode(port)) {
        case Port::DataHi: return static_cast<uint8_t>(readRegister());
        case Port::DramIO: {
            // Held in reset, or past the installed banks, nothing drives the bus.
            const uint32_t address = dramAddress();
            return running() && address < dram_.size() ? dram_[address] : EmptyBus;
        }
        default: return EmptyBus;
    }
}

void FakeCard::writeByte(uint16_t port, uint8_t value) {
    switch (decode(port)) {
        // The mask keeps the index inside the 32 voices: 0x25 selects voice 5.
        case Port::Voice: selectedVoice_ = value & 0x1F; break;
        case Port::Command: selectedRegister_ = value; break;
        // A byte replaces the whole 16-bit register, with the upper half zero.
        case Port::DataHi: writeRegister(value); break;
        case Port::DramIO:
            if (const uint32_t address = dramAddress(); running() && address < dram_.size()) dram_[address] = value;
            break;
        default:  // the mixer and everything off the card take the byte and forget it
            break;
    }
}

uint16_t FakeCard::readWord(uint16_t port) {
    if (decode(port) == Port::DataLo) return readRegister();
    return static_cast<uint16_t>(EmptyBus << 8 | EmptyBus);
}

void FakeCard::writeWord(uint16_t port, uint16_t value) {
    if (decode(port) == Port::DataLo) writeRegister(value);
}
