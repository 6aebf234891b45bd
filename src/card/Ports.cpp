// The card's ports: what each port offset does on a read and on a write, the
// byte lanes of the register data ports, and the accesses that must let the
// voice engine catch up to the card's time first.
#include "RegisterDecode.h"
#include "State.h"

namespace card {

Card::State::State(const Config& config)
    : present(config.base.has_value()),
      base(config.base.value_or(0)),
      fastDramPort(kNoPort),
      dram(config.dramBytes, config.stuck, config.faults),
      clock(config.clock, config.faults.ratePpm),
      engine(config.faults.deadVoices, config.faults.ratePpm, config.faults.noBackwardVoices),
      addressLines(config.faults.addressStuckLow, config.faults.addressStuckHigh, config.faults.addressShorts),
      dataLines(config.faults.dataStuckLow, config.faults.dataStuckHigh, config.faults.dataShorts),
      writeCrossings(config.faults.dataCrossedOnWrite),
      dataDroop(config.faults.dataDroop),
      wiringFaulty(!addressLines.healthy() || dram.decodeFaulty() || !dataLines.healthy() || !writeCrossings.empty() ||
                   dataDroop != 0) {
    if (present && !wiringFaulty) fastDramPort = static_cast<uint16_t>(base + port::DramData);
    dram.setAccessible(false);  // power-on: the card is held in reset
}

// ---- DRAM data port ----

[[gnu::noinline]] uint8_t Card::State::readDram() {
    if (engine.busy()) catchUp();
    if (wiringFaulty) [[unlikely]]
        return readFaultyDram();
    return dram.read(chip.dramAddress());
}

[[gnu::noinline]] void Card::State::writeDram(uint8_t value) {
    if (engine.busy()) catchUp();  // the voices hear the old byte up to now
    if (wiringFaulty) [[unlikely]]
        return writeFaultyDram(value);
    dram.write(chip.dramAddress(), value);
}

// The whole path of a byte on a faulty card: the address lines, the bank
// decode, the array, the data lines (and the crossings of the write path, the
// sagging lines of the read path). Where no memory answers, the data lines
// are not driven and the port reads the pulled-up bus.
uint8_t Card::State::readFaultyDram() {
    const uint32_t cell = dram.cellOf(addressLines.carry(chip.dramAddress()) & Dram::kAddressMask);
    if (cell == Dram::kNoCell) return kOpenBus;
    return drooped(static_cast<uint8_t>(dataLines.carry(dram.portRead(cell))), dataDroop);
}

void Card::State::writeFaultyDram(uint8_t value) {
    const uint32_t cell = dram.cellOf(addressLines.carry(chip.dramAddress()) & Dram::kAddressMask);
    if (cell != Dram::kNoCell)
        dram.writeCell(cell, static_cast<uint8_t>(dataLines.carry(crossed(value, writeCrossings))));
}

// ---- Register data ports ----

[[gnu::noinline]] uint16_t Card::State::readData() {
    const uint8_t index = chip.global.select;
    if (affectsPlayback(index)) catchUp();
    return readRegister(chip, index);
}

// Inlined into the two data-port writes: a plain register write costs no call.
[[gnu::always_inline]] inline void Card::State::writeData(uint16_t value) {
    const uint8_t index = chip.global.select;
    if (affectsPlayback(index))
        writePlaybackRegister(index, value);
    else
        writeRegister(chip, index, value);
}

// A write that changes what the voices play takes effect at the card's time
// now, after everything before it has played.
[[gnu::noinline]] void Card::State::writePlaybackRegister(uint8_t index, uint16_t value) {
    catchUp();
    writeRegister(chip, index, value);
    if (index == 0x4C) dram.setAccessible((chip.global.reset & resetbits::Run) != 0);
    engine.registersChanged(chip);
}

// ---- Byte and word accesses ----

[[gnu::noinline]] uint8_t Card::State::inb(uint16_t at) {
    switch (static_cast<uint16_t>(at - base)) {
        case port::Status:  // the pending bits of the voices, as they stand now
            if (engine.busy()) catchUp();
            return chip.irqStatus();
        case port::TimerControl: return 0x00;  // no timer has expired
        case port::TimerData: return chip.global.timerData;
        case port::IrqDmaControl: return kOpenBus;  // write only
        case port::MidiControl: return 0x02;        // MIDI status: ready to send, nothing received
        case port::MidiData: return 0x00;
        case port::VoiceSelect: return chip.global.voiceSelect;
        case port::RegisterSelect: return chip.global.select;
        // The 8-bit registers sit on the high data port, the low one reads 0 for them.
        case port::DataLow: return isWordRegister(chip.global.select) ? readData() & 0xFF : 0x00;
        case port::DataHigh: {
            const uint16_t value = readData();
            return static_cast<uint8_t>(isWordRegister(chip.global.select) ? value >> 8 : value);
        }
        case port::DramData: return readDram();
        default: return kOpenBus;
    }
}

[[gnu::noinline]] void Card::State::outb(uint16_t at, uint8_t value) {
    const uint16_t offset = static_cast<uint16_t>(at - base);
    // Every register access starts with a select: test for it first.
    if (offset == port::RegisterSelect) [[likely]] {
        chip.global.select = value;
        return;
    }
    switch (offset) {
        case port::Mixer: chip.global.mixer = value; break;
        case port::TimerData: chip.global.timerData = value; break;
        case port::VoiceSelect: chip.global.voiceSelect = value; break;
        // A byte on the low data port waits for its high half.
        case port::DataLow: chip.global.dataLowLatch = value; break;
        case port::DataHigh:
            if (isWordRegister(chip.global.select))
                writeData(static_cast<uint16_t>((value << 8) | chip.global.dataLowLatch));
            else
                writeData(value);
            break;
        case port::DramData: writeDram(value); break;
        default: break;
    }
}

[[gnu::noinline]] uint16_t Card::State::inw(uint16_t at) {
    if (static_cast<uint16_t>(at - base) == port::DataLow) {
        const uint16_t value = readData();
        return isWordRegister(chip.global.select) ? value : static_cast<uint16_t>(value << 8);
    }
    return inTwoBytes(at);
}

[[gnu::noinline]] void Card::State::outw(uint16_t at, uint16_t value) {
    if (static_cast<uint16_t>(at - base) == port::DataLow)
        return writeData(isWordRegister(chip.global.select) ? value : static_cast<uint16_t>(value >> 8));
    outTwoBytes(at, value);
}

// Any other port takes a word as two byte cycles, low port first.
[[gnu::noinline]] uint16_t Card::State::inTwoBytes(uint16_t at) {
    const uint8_t low = inb(at);
    clock.busCycle();
    return static_cast<uint16_t>(low | (inb(static_cast<uint16_t>(at + 1)) << 8));
}

[[gnu::noinline]] void Card::State::outTwoBytes(uint16_t at, uint16_t value) {
    outb(at, static_cast<uint8_t>(value));
    clock.busCycle();
    outb(static_cast<uint16_t>(at + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace card
