/*
 * Turns the configured faults into masks, per-bank limits and a list of stuck cells once, at
 * construction, so that later accesses need only compare and mask. Stuck bits are applied as a
 * byte is stored, so reads return the array as it is.
 */
#include "Dram.h"

#include <algorithm>

namespace card {

// The size rounds down to whole banks: 0x50000 bytes install 0x40000.
Dram::Dram(uint32_t installedBytes, const std::vector<StuckBits>& stuck, const Faults& faults)
    : bytes_(kSize + kGuard, 0),
      installed_(std::min(installedBytes, kSize) / kBankSize * kBankSize),
      limit_(installed_) {
    // Less one, a power of two is a mask: 0x40000 gives 0x3FFFF, and address 0x40010 reaches cell
    // 0x10.
    if (faults.aliasBytes != 0 && faults.aliasBytes < installed_) aliasMask_ = faults.aliasBytes - 1;
    // Kept as an array cell, after the alias, because portRead() compares it with what cellOf()
    // returns.
    if (faults.readFlipCell && (*faults.readFlipCell & kAddressMask) < installed_)
        flipCell_ = *faults.readFlipCell & kAddressMask & aliasMask_;
    decodeFaulty_ = aliasMask_ != kAddressMask || flipCell_ != kNoCell;
    for (unsigned bank = 0; bank < kBanks; bank++) {
        const uint32_t fitted = bank * kBankSize < installed_ ? kBankSize : 0;
        uint32_t answers = (faults.absentBanks & (1u << bank)) ? 0 : fitted;
        if (faults.partialBankBytes[bank] != 0) answers = std::min(answers, faults.partialBankBytes[bank]);
        bankAnswers_[bank] = answers;
        if (answers != fitted) decodeFaulty_ = true;
    }
    for (const StuckBits& cell : stuck) {
        StuckBits s = cell;
        s.address &= kAddressMask;
        if (s.mask != 0 && s.address < installed_) stuck_.push_back(s);
    }
    faultyCells_ = !stuck_.empty();
    // Power-on: zeroed, except for what a faulty cell cannot hold.
    for (const StuckBits& s : stuck_) bytes_[s.address] = withStuckBits(s.address, 0);
}

uint8_t Dram::withStuckBits(uint32_t address, uint8_t value) const {
    for (const StuckBits& s : stuck_) {
        // Entries for the same address apply in list order, so the last wins on shared bits.
        if (s.address == address) value = s.readsOne ? (value | s.mask) : (value & ~s.mask);
    }
    return value;
}

void Dram::writeFaulty(uint32_t address, uint8_t value) { bytes_[address] = withStuckBits(address, value); }

uint8_t Dram::peek(uint32_t address) const {
    address &= kAddressMask;
    if (address >= installed_ || address % kBankSize >= bankAnswers_[address / kBankSize]) return 0xFF;
    return bytes_[address & aliasMask_];
}

const uint8_t* Dram::samples() {
    // Writes do not update the mirror, so each call copies it afresh.
    std::copy_n(bytes_.begin(), kGuard, bytes_.begin() + kSize);
    return bytes_.data();
}

}  // namespace card
