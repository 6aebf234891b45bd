// The card's sample memory: up to four 256 KB banks on 20 address lines.
//
// A bank that is not fitted reads 0xFF and drops writes, as does the whole
// memory while the card is held in reset. A faulty cell keeps its stuck bits
// in every value it stores, so port reads and playback both see them.
//
// The bank decode may be faulty too (Faults): a bank missing below a fitted
// one, a bank that answers only in part, or an alias, with which the array
// sees only the lower address lines and the upper banks mirror the lower
// memory. Such a card's port accesses go through cellOf() and portRead(); a
// healthy card uses read() and write(), which need no decode beyond the
// installed size. So does a card with a cell that a read destroys.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Card.h"

namespace card {

class Dram {
public:
    static constexpr uint32_t kAddressMask = 0xFFFFF;  // 20 address lines
    static constexpr uint32_t kSize = kDramBanks * kDramBankBytes;
    static constexpr uint32_t kBankSize = kDramBankBytes;
    static constexpr unsigned kBanks = kSize / kBankSize;
    // Bytes past the end mirror the start, so a sample fetch may read a
    // window of bytes beyond the last address without a wrap test.
    static constexpr uint32_t kGuard = 32;
    // What cellOf() gives where no memory answers.
    static constexpr uint32_t kNoCell = 0xFFFFFFFF;

    Dram(uint32_t installedBytes, const std::vector<StuckBits>& stuck, const Faults& faults = {});

    // The port side of a healthy bank decode: address already cut to 20 bits.
    uint8_t read(uint32_t address) const { return address < limit_ ? bytes_[address] : 0xFF; }
    void write(uint32_t address, uint8_t value) {
        if (address >= limit_) return;
        writeCell(address, value);
    }

    // True when the bank decode is faulty, or a read destroys a cell, and the
    // port side must use cellOf() and portRead().
    bool decodeFaulty() const { return decodeFaulty_; }
    // The bank decode: the array cell that a 20-bit address reaches, or
    // kNoCell where no memory answers.
    uint32_t cellOf(uint32_t address) const {
        if (address >= limit_) return kNoCell;
        if (address % kBankSize >= bankAnswers_[address / kBankSize]) return kNoCell;
        return address & aliasMask_;
    }
    uint8_t readCell(uint32_t cell) const { return bytes_[cell]; }
    // A port read of the cell: the cell that a read destroys holds its
    // complement afterwards.
    uint8_t portRead(uint32_t cell) {
        const uint8_t value = bytes_[cell];
        if (cell == flipCell_) [[unlikely]]
            writeCell(cell, static_cast<uint8_t>(~value));
        return value;
    }
    void writeCell(uint32_t cell, uint8_t value) {
        if (faultyCells_) [[unlikely]]
            return writeFaulty(cell, value);
        bytes_[cell] = value;
    }

    // Held in reset the memory does not answer at all.
    void setAccessible(bool accessible) { limit_ = accessible ? installed_ : 0; }

    // What the cell behind address holds (0xFF where no memory answers), as
    // the bank decode sees it, without a bus cycle and whether or not the
    // card is held in reset.
    uint8_t peek(uint32_t address) const;

    // The playback side: the whole 1 MB plus the mirrored guard bytes.
    const uint8_t* samples();

private:
    uint8_t withStuckBits(uint32_t address, uint8_t value) const;
    [[gnu::noinline]] void writeFaulty(uint32_t address, uint8_t value);

    std::vector<uint8_t> bytes_;
    std::vector<StuckBits> stuck_;
    bool faultyCells_;
    bool decodeFaulty_;
    uint32_t installed_;
    uint32_t limit_;
    std::array<uint32_t, kBanks> bankAnswers_{};  // bytes from each bank's start that answer
    uint32_t aliasMask_ = kAddressMask;
    uint32_t flipCell_ = kNoCell;  // the cell that a read destroys, if any
};

}  // namespace card
