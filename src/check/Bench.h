// The card under test, as the checks run so far have found it.
//
// detect and banks always run first (the others need the card's base and the
// memory that answers); every later check reads what they found, and voices
// notes the voices that do not move so that the checks after it pass over
// them instead of blaming the same fault twice.
#pragma once

#include <array>
#include <cstdint>

namespace check {

class Progress;

inline constexpr unsigned kBankCount = 4;
inline constexpr uint32_t kBankBytes = 0x40000;
inline constexpr unsigned kVoiceCount = 32;

enum class BankState {
    Present,  // every byte tried holds what is written, and no other bank shows it
    Absent,   // reads the same whatever is written
    Mirror,   // a write to it shows in a lower bank
    Partial,  // some bytes hold values, others do not
};

struct Bench {
    explicit Bench(Progress& progress) : progress(progress) {}

    uint16_t base = 0;
    std::array<BankState, kBankCount> banks{BankState::Absent, BankState::Absent, BankState::Absent, BankState::Absent};
    std::array<bool, kVoiceCount> deadVoices{};
    Progress& progress;

    bool present(unsigned bank) const { return bank < kBankCount && banks[bank] == BankState::Present; }
    bool holds(uint32_t address) const { return present(static_cast<unsigned>(address / kBankBytes)); }
    unsigned installedKB() const {
        unsigned kb = 0;
        for (unsigned b = 0; b < kBankCount; b++)
            if (present(b)) kb += kBankBytes / 1024;
        return kb;
    }
};

}  // namespace check
