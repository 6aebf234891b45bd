// The card's sample memory: up to four 256 KB banks on 20 address lines.
//
// A bank that is not fitted reads 0xFF and drops writes, as does the whole
// memory while the card is held in reset. A faulty cell keeps its stuck bits
// in every value it stores, so port reads and playback both see them.
#pragma once

#include <cstdint>
#include <vector>

#include "Card.h"

namespace card {

class Dram {
public:
    static constexpr uint32_t kAddressMask = 0xFFFFF;  // 20 address lines
    static constexpr uint32_t kSize = 0x100000;
    static constexpr uint32_t kBankSize = 0x40000;
    // Bytes past the end mirror the start, so a sample fetch may read a
    // window of bytes beyond the last address without a wrap test.
    static constexpr uint32_t kGuard = 32;

    Dram(uint32_t installedBytes, const std::vector<StuckBits>& stuck);

    // The port side: address already cut to 20 bits.
    uint8_t read(uint32_t address) const { return address < limit_ ? bytes_[address] : 0xFF; }
    void write(uint32_t address, uint8_t value) {
        if (address >= limit_) return;
        if (faulty_) [[unlikely]]
            return writeFaulty(address, value);
        bytes_[address] = value;
    }

    // Held in reset the memory does not answer at all.
    void setAccessible(bool accessible) { limit_ = accessible ? installed_ : 0; }

    // What the cell holds (0xFF where no bank is fitted), without a bus cycle.
    uint8_t peek(uint32_t address) const;

    // The playback side: the whole 1 MB plus the mirrored guard bytes.
    const uint8_t* samples();

private:
    uint8_t withStuckBits(uint32_t address, uint8_t value) const;
    [[gnu::noinline]] void writeFaulty(uint32_t address, uint8_t value);

    std::vector<uint8_t> bytes_;
    std::vector<StuckBits> stuck_;
    bool faulty_;
    uint32_t installed_;
    uint32_t limit_;
};

}  // namespace card
