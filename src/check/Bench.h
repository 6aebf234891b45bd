// The card under test, as the checks run so far have found it.
//
// detect and banks always run first (the others need the card's base and the
// memory that answers); every later check reads what they found, and voices
// notes the voices that do not move so that the checks after it pass over
// them instead of blaming the same fault twice.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "GUSCard.h"

namespace check {

class Progress;

inline constexpr unsigned kBankCount = GUSBanks;
inline constexpr uint32_t kBankBytes = GUSBankBytes;
inline constexpr unsigned kBankKB = kBankBytes / 1024;
inline constexpr unsigned kVoiceCount = GUSCardVoices;

// The bits set, counted here: the 386 has no instruction for it, and the
// compiler's own count (std::popcount, std::bitset::count) calls a helper
// that the DOS image does not link.
constexpr unsigned bitCount(uint32_t bits) {
    unsigned count = 0;
    for (; bits != 0; bits >>= 1) count += bits & 1;
    return count;
}
template <std::size_t N>
unsigned bitCount(const std::bitset<N>& bits) {
    unsigned count = 0;
    for (std::size_t i = 0; i < N; i++) count += bits[i];
    return count;
}

enum class BankState {
    Present,  // every KB holds what is written, and no other bank shows it
    Absent,   // reads the same whatever is written
    Mirror,   // a write to it shows in a lower bank (and it may answer only in part)
    Partial,  // some KB hold values, a region of others does not answer
};

struct Bench {
    explicit Bench(Progress& progress) : progress(progress) {}

    uint16_t base = 0;
    std::array<BankState, kBankCount> banks{BankState::Absent, BankState::Absent, BankState::Absent, BankState::Absent};
    std::array<std::bitset<kBankKB>, kBankCount> answeringKB{};    // the KB of each bank that answer
    std::array<std::bitset<kBankKB>, kBankCount> deadFirstByte{};  // answering KB whose first byte is a faulty cell
    std::array<bool, kVoiceCount> deadVoices{};
    Progress& progress;

    // A bank with memory of its own, whole or in part: the memory checks test it.
    bool present(unsigned bank) const {
        return bank < kBankCount && (banks[bank] == BankState::Present || banks[bank] == BankState::Partial);
    }
    // Something answers at the address: memory of its bank's own, or of the bank it mirrors.
    bool answers(uint32_t address) const {
        const unsigned bank = address / kBankBytes;
        return bank < kBankCount && banks[bank] != BankState::Absent && answeringKB[bank][address % kBankBytes / 1024];
    }
    // The address lies in memory of its bank's own that answers.
    bool holds(uint32_t address) const { return present(address / kBankBytes) && answers(address); }
    // The KB that answer in the banks with memory of their own.
    unsigned installedKB() const {
        unsigned kb = 0;
        for (unsigned b = 0; b < kBankCount; b++)
            if (present(b)) kb += bitCount(answeringKB[b]);
        return kb;
    }
};

}  // namespace check
