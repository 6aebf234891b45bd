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
#include <array>
#include <optional>
#include <span>

#include "Checks.h"
#include "DramBus.h"

namespace check {

namespace {

// The bytes tried in each bank: two, so that one faulty cell does not look
// like a data line on a card with one bank.
constexpr unsigned kBytesABank = 2;
constexpr unsigned kBytesTried = kBankCount * kBytesABank;

struct Echo {
    uint8_t written;
    uint8_t read;
};

constexpr unsigned kPatterns = 18;

constexpr std::array<uint8_t, kPatterns> patterns() {
    std::array<uint8_t, kPatterns> all{0x00, 0xFF};
    for (unsigned bit = 0; bit < 8; bit++) {
        all[2 + 2 * bit] = static_cast<uint8_t>(1u << bit);
        all[3 + 2 * bit] = static_cast<uint8_t>(~(1u << bit));
    }
    return all;
}

// The data line faults that echoes show: stuck bits and shorted pairs.
struct LineFaults {
    uint8_t stuck = 0;                 // bits that read the same whatever is written
    uint8_t stuckHigh = 0;             // of those, the ones that read 1
    std::array<uint8_t, 8> shorted{};  // bit b of shorted[a], a < b: bits a and b shorted
};

LineFaults faultsIn(std::span<const Echo> echoes) {
    LineFaults found;
    for (unsigned bit = 0; bit < 8; bit++) {
        bool seen0 = false, seen1 = false;
        for (const Echo& e : echoes) ((e.read >> bit) & 1 ? seen1 : seen0) = true;
        if (seen0 && seen1) continue;
        found.stuck |= static_cast<uint8_t>(1u << bit);
        if (seen1) found.stuckHigh |= static_cast<uint8_t>(1u << bit);
    }
    for (unsigned a = 0; a < 8; a++) {
        for (unsigned b = a + 1; b < 8; b++) {
            if (((found.stuck >> a) & 1) || ((found.stuck >> b) & 1)) continue;
            bool apart = false, alike = true;
            for (const Echo& e : echoes) {
                if (((e.written >> a) & 1) == ((e.written >> b) & 1)) continue;
                apart = true;
                if (((e.read >> a) & 1) != ((e.read >> b) & 1)) alike = false;
            }
            if (apart && alike) found.shorted[a] |= static_cast<uint8_t>(1u << b);
        }
    }
    return found;
}

// What both show.
LineFaults common(const LineFaults& x, const LineFaults& y) {
    LineFaults both;
    both.stuck = static_cast<uint8_t>(x.stuck & y.stuck & ~(x.stuckHigh ^ y.stuckHigh));
    both.stuckHigh = static_cast<uint8_t>(x.stuckHigh & both.stuck);
    for (unsigned a = 0; a < 8; a++) both.shorted[a] = static_cast<uint8_t>(x.shorted[a] & y.shorted[a]);
    return both;
}

// The bits of an echo of written that the stuck and shorted bits explain.
uint8_t explained(const LineFaults& faults, uint8_t written) {
    unsigned bits = faults.stuck;
    for (unsigned a = 0; a < 8; a++)
        for (unsigned b = a + 1; b < 8; b++)
            if (((faults.shorted[a] >> b) & 1) && ((written >> a) & 1) != ((written >> b) & 1))
                bits |= (1u << a) | (1u << b);
    return static_cast<uint8_t>(bits);
}

struct Bank {
    unsigned bank = 0;
    std::array<Echo, kPatterns> echoes{};
};

}  // namespace

void dataBus(Bench& bench, CheckResult& result) {
    result.start("databus");
    DramBus bus;
    std::array<Bank, kBytesTried> tried{};
    unsigned triedCount = 0;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (!bench.present(b)) continue;
        const auto holding = bench.answeringKB[b] & ~bench.deadFirstByte[b];
        for (unsigned kb = 0, bytes = 0; kb < kBankKB && bytes < kBytesABank; kb++) {
            if (!holding[kb]) continue;
            Bank& bank = tried[triedCount++];
            bank.bank = b;
            for (unsigned i = 0; i < kPatterns; i++) {
                const uint8_t p = patterns()[i];
                bank.echoes[i] = {p, bus.echo(b * kBankBytes + kb * 1024, p)};
            }
            bytes++;
        }
    }
    if (triedCount == 0) {
        result.skip("no present memory");
        return;
    }
    const std::span<const Bank> banks(tried.data(), triedCount);
    // Keep what every bank shows.
    LineFaults lineFaults = faultsIn(banks.front().echoes);
    for (const Bank& bank : banks) lineFaults = common(lineFaults, faultsIn(bank.echoes));
    for (unsigned bit = 0; bit < 8; bit++)
        if ((lineFaults.stuck >> bit) & 1) result.add(dataBitStuck(bit, (lineFaults.stuckHigh >> bit) & 1));
    for (unsigned a = 0; a < 8; a++)
        for (unsigned b = a + 1; b < 8; b++)
            if ((lineFaults.shorted[a] >> b) & 1) result.add(dataBitsShorted(a, b));
    const auto addOnce = [&](const Finding& f) {
        for (const Finding& g : result.findings())
            if (samePlace(f, g)) return;
        result.add(f);
    };
    for (std::size_t i = 0; i < kPatterns; i++) {
        const uint8_t written = banks.front().echoes[i].written;
        const auto differs = [&](const Bank& bank) {
            return static_cast<uint8_t>((bank.echoes[i].read ^ written) & ~explained(lineFaults, written));
        };
        const auto wrong = [&](const Bank& bank) { return differs(bank) != 0; };
        bool everyBank = true;
        for (const Bank& bank : banks)
            everyBank = everyBank && wrong(bank) && bank.echoes[i].read == banks.front().echoes[i].read;
        if (everyBank) {
            result.add(dataBitsWrong(written, banks.front().echoes[i].read, std::nullopt));
            continue;
        }
        // Bits that every byte reads wrong are the bus's, beside a cell that
        // reads one more wrong.
        uint8_t commonBits = 0xFF;
        for (const Bank& bank : banks) commonBits &= differs(bank);
        if (commonBits != 0) result.add(dataBitsWrong(written, written ^ commonBits, std::nullopt));
        for (const Bank& bank : banks) {
            if (!wrong(bank) || differs(bank) == commonBits) continue;
            addOnce(dataBitsWrong(written, bank.echoes[i].read, bank.bank));
        }
    }
    result.failOnFindings();
}

}  // namespace check
