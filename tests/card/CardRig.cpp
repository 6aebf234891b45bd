/*
 * Turns test steps into raw port accesses on the emulated card. The register helpers write an
 * index to the select port and then move data through the high data port for bytes or the low one
 * for words. The chosen voice, register and DRAM address stay in the card, so a voice has to be
 * selected before its registers are touched.
 */
#include "CardRig.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace card_test {

card::Config virtualCard(uint32_t dramBytes) {
    card::Config config;
    config.base = kBase;
    config.dramBytes = dramBytes;
    config.clock = card::ClockMode::Virtual;
    return config;
}

void CapturingSink::write(const int16_t* frames, std::size_t frameCount) {
    samples_.insert(samples_.end(), frames, frames + 2 * frameCount);
}

std::vector<int16_t> CapturingSink::channel(int which, std::size_t from) const {
    std::vector<int16_t> out;
    // Samples alternate left and right: channel(1, 3) starts at index 7 and takes 7, 9, 11 and so
    // on. A start past the end gives an empty result.
    for (std::size_t i = 2 * from + static_cast<std::size_t>(which); i < samples_.size(); i += 2)
        out.push_back(samples_[i]);
    return out;
}

CardRig::CardRig(const card::Config& config) : card_(config) { card_.addSink(&sink_); }

void CardRig::selectVoice(uint8_t voice) { card_.outb(kVoicePort, voice); }

void CardRig::write8(uint8_t index, uint8_t value) {
    card_.outb(kSelectPort, index);
    card_.outb(kDataHighPort, value);
}

void CardRig::write16(uint8_t index, uint16_t value) {
    card_.outb(kSelectPort, index);
    card_.outw(kDataLowPort, value);
}

uint8_t CardRig::read8(uint8_t index) {
    card_.outb(kSelectPort, index);
    return card_.inb(kDataHighPort);
}

uint16_t CardRig::read16(uint8_t index) {
    card_.outb(kSelectPort, index);
    return card_.inw(kDataLowPort);
}

// The register takes the count less one under two set high bits: 14 becomes 0xCD and 32 becomes
// 0xDF.
void CardRig::setActiveVoices(unsigned count) { write8(0x0E, static_cast<uint8_t>(((count - 1) & 0x1F) | 0xC0)); }

// Splits a 20-bit address into its upper 13 bits and its lower 7, the latter placed above the
// fraction: 0x4FF gives 0x0009 and 0xFE00.
void CardRig::writeAddress(uint8_t highIndex, uint32_t address, unsigned fraction4) {
    write16(highIndex, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    write16(static_cast<uint8_t>(highIndex + 1),
            static_cast<uint16_t>(((address & 0x7F) << 9) | ((fraction4 & 0xF) << 5)));
}

uint32_t CardRig::readAddress(uint8_t highReadIndex) {
    const uint32_t high = read16(highReadIndex);
    const uint32_t low = read16(static_cast<uint8_t>(highReadIndex + 1));
    return ((high & 0x1FFF) << 7) | (low >> 9);
}

uint32_t CardRig::position(uint8_t voice) {
    selectVoice(voice);
    return readAddress(0x8A);
}

void CardRig::setDramAddress(uint32_t address) {
    write16(0x43, static_cast<uint16_t>(address));
    write8(0x44, static_cast<uint8_t>(address >> 16));
}

void CardRig::poke(uint32_t address, uint8_t value) {
    setDramAddress(address);
    card_.outb(kDramPort, value);
}

uint8_t CardRig::peek(uint32_t address) {
    setDramAddress(address);
    return card_.inb(kDramPort);
}

// Sets the full address for each byte, at five port accesses a time, so 256 bytes take 1280
// accesses, or 1.28 ms of card time.
void CardRig::load(uint32_t address, std::span<const uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); i++) poke(address + static_cast<uint32_t>(i), bytes[i]);
}

void CardRig::play(const VoiceSetup& setup) {
    selectVoice(setup.voice);
    write8(0x00, kStopPair);  // stopped while it is set up
    write16(0x01, setup.frequency);
    writeAddress(0x02, setup.loopStart);
    writeAddress(0x04, setup.loopEnd);
    writeAddress(0x0A, setup.position);
    write16(0x09, setup.volume);
    write8(0x0C, setup.balance);
    // Clears both stop bits only now that the other registers are in place, so the voice does not
    // start on half-written settings.
    write8(0x00, static_cast<uint8_t>(setup.mode & ~kStopPair));
}

VoiceSetup loadSineLoop(CardRig& rig) {
    rig.load(0x400, sine8(32 * 8, 32));
    VoiceSetup setup;
    setup.loopStart = 0x400;
    // Address of the last of the 256 bytes, not one past it.
    setup.loopEnd = 0x400 + 255;
    setup.position = 0x400;
    return setup;
}

void makeNoise(CardRig& rig) {
    rig.run();
    rig.setActiveVoices(32);
    const VoiceSetup sine = loadSineLoop(rig);
    for (uint8_t v = 0; v < 32; v++) {
        VoiceSetup setup = sine;
        setup.voice = v;
        setup.position = sine.loopStart + v;
        setup.frequency = static_cast<uint16_t>(300 + 40 * v);
        setup.volume = 0xE000;
        setup.balance = static_cast<uint8_t>(v & 0x0F);
        rig.play(setup);
        rig.write8(0x07, 0x10);
        rig.write8(0x08, 0xF0);
        rig.write8(0x06, 0x81);
        // Acts, like the ramp registers above, on the voice that play left selected. It comes last
        // because its clear stop bits set the ramp going.
        rig.write8(0x0D, kLoop | kBidirectional);
    }
    rig.wait(5'000'000);
}

// 2,500,000 ns become delay(2) and 500 single accesses. A remainder under 1000 ns is dropped, so
// the wait can end slightly short.
void CardRig::wait(uint64_t nanoseconds) {
    const uint64_t milliseconds = nanoseconds / 1'000'000;
    if (milliseconds > 0) card_.delay(static_cast<uint32_t>(milliseconds));
    idle(nanoseconds % 1'000'000);
}

void CardRig::idle(uint64_t nanoseconds) {
    // Port 0x300 is not the card's: an access there only takes bus time.
    for (; nanoseconds >= 1000; nanoseconds -= 1000) card_.inb(0x300);
}

void CardRig::waitUntil(uint64_t nanoseconds) {
    const uint64_t now = card_.timeNanoseconds();
    if (nanoseconds > now) wait(nanoseconds - now);
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace card_test
