// detect: every base the card may sit at, each probed with the library's own
// probe, so that a second card (or a card at an unexpected base) shows.
//
// The probe leaves each card it finds held in reset, as it was at power-on.
// When no base passes it, a looser probe looks for memory that holds values
// at the first byte of any bank (the library's probe also needs bytes 0 and 1 apart and a
// clean 0xAA, which an address or data line fault can deny it): such a card
// is a finding, and the checks go on with it.
#include <vector>

#include "Checks.h"
#include "GUS.h"
#include "GUSRegisters.h"

namespace check {

namespace {

constexpr uint16_t kFirstBase = 0x210;
constexpr uint16_t kLastBase = 0x260;

// A card's DRAM stores what is written at the first byte of some bank,
// whatever its faults; an empty bus reads the same whatever is written.
bool memoryAnswers() {
    gusreg::holdThenRun();
    bool answers = false;
    for (uint32_t bank = 0; bank < kBankCount && !answers; bank++)
        answers = GUSPokePeek(bank * kBankBytes, 0x00) != GUSPokePeek(bank * kBankBytes, 0xFF);
    gusreg::write8(gusreg::Reset, 0x00);
    return answers;
}

}  // namespace

CheckResult detect(Bench& bench) {
    CheckResult result{"detect"};
    std::vector<uint16_t> answering;
    for (uint16_t base = kFirstBase; base <= kLastBase; base += 0x10) {
        gusreg::usePortsAt(base);
        if (ProbeGUS()) answering.push_back(base);
    }
    if (answering.empty()) {
        for (uint16_t base = kFirstBase; base <= kLastBase; base += 0x10) {
            gusreg::usePortsAt(base);
            if (memoryAnswers()) {
                answering.push_back(base);
                result.findings.push_back(probeFailed(base));
                break;
            }
        }
    }
    if (answering.empty()) {
        bench.base = 0;
        result.result = Result::Fail;
        return result;
    }
    for (std::size_t i = 1; i < answering.size(); i++) result.findings.push_back(secondCard(answering[i]));
    bench.base = answering.front();
    gusreg::usePortsAt(bench.base);
    if (!result.findings.empty()) result.result = Result::Fail;
    return result;
}

}  // namespace check
