// databus: walking ones and walking zeros in every present bank, at the
// first bytes of its first two KB that hold (banks has found the faulty cells
// it met).
//
// A bit that reads the same whatever is written is stuck; two bits that
// always read alike whenever they were written apart are shorted. A data line
// fault shows the same at every byte, so stuck and shorted bits are kept only
// when every byte tried shows them. Every other echo that differs from what
// was written is a finding of its own, once for each pattern that shows it:
// of the bus for the bits that every byte reads wrong, and of each bank with
// a byte that reads other bits wrong (a faulty cell, or a fault of that
// bank's memory).
#include <algorithm>
#include <optional>
#include <vector>

#include "Checks.h"
#include "DramBus.h"

namespace check {

namespace {

// The bytes tried in each bank: two, so that one faulty cell does not look
// like a data line on a card with one bank.
constexpr unsigned kBytesABank = 2;

struct Echo {
    uint8_t written;
    uint8_t read;
};

std::vector<uint8_t> patterns() {
    std::vector<uint8_t> all{0x00, 0xFF};
    for (unsigned bit = 0; bit < 8; bit++) {
        all.push_back(static_cast<uint8_t>(1u << bit));
        all.push_back(static_cast<uint8_t>(~(1u << bit)));
    }
    return all;
}

// Findings from one byte's echoes, as a set of (kind, bits) keys.
std::vector<Finding> faultsIn(const std::vector<Echo>& echoes) {
    std::vector<Finding> found;
    std::array<int, 8> stuck{};  // -1 none, else the value the bit always reads
    for (unsigned bit = 0; bit < 8; bit++) {
        bool seen0 = false, seen1 = false;
        for (const Echo& e : echoes) ((e.read >> bit) & 1 ? seen1 : seen0) = true;
        stuck[bit] = seen0 && seen1 ? -1 : (seen1 ? 1 : 0);
        if (stuck[bit] >= 0) found.push_back(dataBitStuck(bit, static_cast<unsigned>(stuck[bit])));
    }
    for (unsigned a = 0; a < 8; a++) {
        for (unsigned b = a + 1; b < 8; b++) {
            if (stuck[a] >= 0 || stuck[b] >= 0) continue;
            bool apart = false, alike = true;
            for (const Echo& e : echoes) {
                if (((e.written >> a) & 1) == ((e.written >> b) & 1)) continue;
                apart = true;
                if (((e.read >> a) & 1) != ((e.read >> b) & 1)) alike = false;
            }
            if (apart && alike) found.push_back(dataBitsShorted(a, b));
        }
    }
    return found;
}

bool same(const Finding& a, const Finding& b) { return a.kind == b.kind && a.place == b.place; }

// The bits of an echo of written that the stuck and shorted bits explain.
uint8_t explained(const std::vector<Finding>& faults, uint8_t written) {
    unsigned bits = 0;
    for (const Finding& f : faults) {
        if (auto bit = f.number("bit")) bits |= 1u << *bit;
        if (f.kind != Kind::DataBitsShorted) continue;
        const auto& pair = std::get<std::vector<int64_t>>(f.place.front().second);
        if (((written >> pair[0]) & 1) != ((written >> pair[1]) & 1)) bits |= (1u << pair[0]) | (1u << pair[1]);
    }
    return static_cast<uint8_t>(bits);
}

struct Bank {
    unsigned bank;
    std::vector<Echo> echoes;
};

}  // namespace

CheckResult dataBus(Bench& bench) {
    CheckResult result{"databus"};
    DramBus bus;
    std::vector<Bank> tried;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (!bench.present(b)) continue;
        const auto holding = bench.answeringKB[b] & ~bench.deadFirstByte[b];
        for (unsigned kb = 0, bytes = 0; kb < kBankKB && bytes < kBytesABank; kb++) {
            if (!holding[kb]) continue;
            Bank bank{b, {}};
            for (uint8_t p : patterns()) bank.echoes.push_back({p, bus.echo(b * kBankBytes + kb * 1024, p)});
            tried.push_back(std::move(bank));
            bytes++;
        }
    }
    if (tried.empty()) {
        result.result = Result::Skip;
        result.reason = "no present memory";
        return result;
    }
    // Keep what every bank shows.
    result.findings = faultsIn(tried.front().echoes);
    for (const Bank& bank : tried) {
        const std::vector<Finding> here = faultsIn(bank.echoes);
        std::erase_if(result.findings, [&](const Finding& f) {
            return std::none_of(here.begin(), here.end(), [&](const Finding& h) { return same(f, h); });
        });
    }
    const std::vector<Finding> lineFaults = result.findings;
    for (std::size_t i = 0; i < tried.front().echoes.size(); i++) {
        const uint8_t written = tried.front().echoes[i].written;
        const auto differs = [&](const Bank& bank) {
            return static_cast<uint8_t>((bank.echoes[i].read ^ written) & ~explained(lineFaults, written));
        };
        const auto wrong = [&](const Bank& bank) { return differs(bank) != 0; };
        const bool everyBank = std::all_of(tried.begin(), tried.end(), [&](const Bank& bank) {
            return wrong(bank) && bank.echoes[i].read == tried.front().echoes[i].read;
        });
        if (everyBank) {
            result.findings.push_back(dataBitsWrong(written, tried.front().echoes[i].read, std::nullopt));
            continue;
        }
        // Bits that every byte reads wrong are the bus's, beside a cell that
        // reads one more wrong.
        uint8_t common = 0xFF;
        for (const Bank& bank : tried) common &= differs(bank);
        if (common != 0) result.findings.push_back(dataBitsWrong(written, written ^ common, std::nullopt));
        for (const Bank& bank : tried) {
            if (!wrong(bank) || differs(bank) == common) continue;
            Finding f = dataBitsWrong(written, bank.echoes[i].read, bank.bank);
            if (std::none_of(result.findings.begin(), result.findings.end(),
                             [&](const Finding& g) { return same(f, g); }))
                result.findings.push_back(std::move(f));
        }
    }
    if (!result.findings.empty()) result.result = Result::Fail;
    return result;
}

}  // namespace check
