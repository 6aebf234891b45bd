// A small stand-in for the GUS card, enough for detection, reset and
// single-byte DRAM access.
//
// It decodes the card's ports at one base and answers like an empty bus (0xFF,
// writes lost) everywhere else, so the library's scan over the candidate bases
// sees nothing until it reaches the right one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class FakeCard {
public:
    // base: where the card decodes, or none for a machine without a card.
    // dramBytes: installed sample memory, at most 1 MB.
    FakeCard(std::optional<uint16_t> base, uint32_t dramBytes);

    uint8_t readByte(uint16_t port);
    void writeByte(uint16_t port, uint8_t value);
    uint16_t readWord(uint16_t port);
    void writeWord(uint16_t port, uint16_t value);

private:
    enum class Port { None, Mixer, Voice, Command, DataLo, DataHi, DramIO };
    Port decode(uint16_t port) const;

    uint16_t readRegister() const;
    void writeRegister(uint16_t value);
    uint32_t dramAddress() const;
    bool running() const;  // reset register bit 0: the card is out of reset

    static constexpr uint8_t VoiceRegisters = 0x0E;  // 0x00..0x0D act on the selected voice
    static constexpr uint8_t ReadBit = 0x80;

    std::optional<uint16_t> base_;
    std::vector<uint8_t> dram_;
    std::array<std::array<uint16_t, VoiceRegisters>, 32> voices_{};
    std::array<uint16_t, 256> globals_{};
    uint8_t selectedVoice_ = 0;
    uint8_t selectedRegister_ = 0;
};
