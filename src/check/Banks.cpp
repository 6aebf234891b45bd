// banks: which 256 KB banks hold memory.
//
// A byte "holds" when writing 0x00 and 0xFF reads back two different values:
// so a stuck data line does not make a bank look absent, while a missing bank
// (or one that a fault cuts off) reads the same whatever is written. Each
// bank is tried at its first byte, at every power-of-two offset inside it and
// at its last byte, each byte on its own, so that address faults inside a
// bank do not make it look partial. Then a bank that holds is a mirror when
// a write to its first byte shows in the first byte of a lower bank.
#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "Checks.h"
#include "DramBus.h"

namespace check {

namespace {

constexpr std::array<uint32_t, 21> kTryOffsets = [] {
    std::array<uint32_t, 21> offsets{};
    offsets[0] = 0;
    for (unsigned k = 0; k < 18; k++) offsets[k + 1] = 1u << k;
    offsets[19] = 0x2AAAA;
    offsets[20] = kBankBytes - 1;
    return offsets;
}();

bool holds(DramBus& bus, uint32_t address) { return bus.echo(address, 0x00) != bus.echo(address, 0xFF); }

}  // namespace

CheckResult banks(Bench& bench) {
    CheckResult result{"banks"};
    DramBus bus;
    std::array<unsigned, kBankCount> holding{};
    for (unsigned b = 0; b < kBankCount; b++) {
        for (uint32_t offset : kTryOffsets) holding[b] += holds(bus, b * kBankBytes + offset) ? 1 : 0;
        if (holding[b] == 0)
            bench.banks[b] = BankState::Absent;
        else if (holding[b] < kTryOffsets.size())
            bench.banks[b] = BankState::Partial;
        else
            bench.banks[b] = BankState::Present;
    }
    for (unsigned b = 1; b < kBankCount; b++) {
        if (bench.banks[b] == BankState::Absent) continue;
        for (unsigned lower = 0; lower < b; lower++) {
            if (bench.banks[lower] == BankState::Absent || bench.banks[lower] == BankState::Mirror) continue;
            const uint8_t before = bus.echo(lower * kBankBytes, 0x00);
            bus.write(b * kBankBytes, 0xFF);
            if (bus.read(lower * kBankBytes) != before) {
                bench.banks[b] = BankState::Mirror;
                result.findings.push_back(bankMirror(b, lower));
                // Banks one bank-address bit apart: what one line above the first bank does.
                if (std::has_single_bit(b ^ lower))
                    result.findings.back().seen = "as if address line A" +
                                                  std::to_string(18 + std::countr_zero(b ^ lower)) +
                                                  " were stuck or not decoded";
                break;
            }
        }
    }
    unsigned top = 0;  // one past the highest bank that holds anything
    for (unsigned b = 0; b < kBankCount; b++)
        if (bench.banks[b] != BankState::Absent) top = b + 1;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (bench.banks[b] == BankState::Partial) result.findings.push_back(bankPartial(b));
        if (bench.banks[b] != BankState::Absent) continue;
        result.findings.push_back(b < top ? bankHole(b) : bankAbsent(b));
    }
    for (const Finding& f : result.findings)
        if (f.kind != "bank_absent") result.result = Result::Fail;
    // Findings in bank order.
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding& a, const Finding& b) { return *a.number("bank") < *b.number("bank"); });
    return result;
}

}  // namespace check
