// banks: which 256 KB banks hold memory, and which KB of each answer.
//
// A byte "holds" when writing 0x00 and 0xFF reads back two different values:
// so a stuck data line does not make a bank look absent, while a missing bank
// (or a region that a fault cuts off) reads the same whatever is written.
// Each KB of every bank is tried at its first byte, each byte on its own. A
// first byte that does not hold is told from a region that does not answer
// by its neighbours, the next byte and the middle of its KB: when either
// holds, the KB answers and the byte is a faulty cell. So one bad byte is a
// cell, and a bank is partial only where whole KB do not answer; address
// faults inside a bank fold bytes onto others that hold, so they do not make
// it look partial either. Then a bank that answers is a mirror when a write
// to it shows at the same place in a lower bank; a mirror that answers only
// where lines inside the bank fold it onto the lower bank's cells is folded
// through a bridge, not partial.
#include <array>
#include <bit>
#include <optional>

#include "Checks.h"
#include "DramBus.h"
#include "Line.h"

namespace check {

namespace {

constexpr uint32_t kNeighbours[] = {1, 512};

// What the byte reads when it does not hold (the same for 0x00 and 0xFF
// written), or nothing when it holds.
std::optional<uint8_t> failsToHold(DramBus& bus, uint32_t address) {
    const uint8_t low = bus.echo(address, 0x00);
    const uint8_t high = bus.echo(address, 0xFF);
    if (low != high) return std::nullopt;
    return low;
}

// The faulty cell that a byte reading read is: the first echo that is wrong.
Finding faultyCell(uint32_t address, uint8_t read) {
    return read != 0x00 ? cell(address, 0x00, read) : cell(address, 0xFF, read);
}

// Tries every KB of the bank; the first bytes that fail among answering ones
// go to dead, with what they read in reads.
std::bitset<kBankKB> answeringKB(DramBus& bus, unsigned bank, std::array<uint8_t, kBankKB>& reads,
                                 std::bitset<kBankKB>& dead) {
    std::bitset<kBankKB> answering;
    for (unsigned kb = 0; kb < kBankKB; kb++) {
        const uint32_t first = bank * kBankBytes + kb * 1024;
        const auto fault = failsToHold(bus, first);
        if (!fault) {
            answering[kb] = true;
            continue;
        }
        for (uint32_t n : kNeighbours) {
            if (failsToHold(bus, first + n)) continue;
            answering[kb] = true;
            dead[kb] = true;
            reads[kb] = *fault;
            break;
        }
    }
    return answering;
}

}  // namespace

void banks(Bench& bench, CheckResult& result) {
    result.start("banks");
    DramBus bus;
    // What each faulty first byte reads (static: the DOS stack is small).
    static std::array<std::array<uint8_t, kBankKB>, kBankCount> reads;
    for (unsigned b = 0; b < kBankCount; b++) {
        bench.deadFirstByte[b].reset();
        bench.answeringKB[b] = answeringKB(bus, b, reads[b], bench.deadFirstByte[b]);
        if (bench.answeringKB[b].none())
            bench.banks[b] = BankState::Absent;
        else if (!bench.answeringKB[b].all())
            bench.banks[b] = BankState::Partial;
        else
            bench.banks[b] = BankState::Present;
    }
    // The bank whose cells each bank reaches: its own, a lower one's, or none.
    std::array<std::optional<unsigned>, kBankCount> cellsOf;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (bench.banks[b] == BankState::Absent) continue;
        cellsOf[b] = b;
        for (unsigned lower = 0; lower < b; lower++) {
            if (bench.banks[lower] == BankState::Absent || bench.banks[lower] == BankState::Mirror) continue;
            // A KB both answer in, whose first byte holds in both.
            const auto both = bench.answeringKB[b] & bench.answeringKB[lower] &
                              ~(bench.deadFirstByte[b] | bench.deadFirstByte[lower]);
            if (both.none()) continue;
            unsigned kb = 0;
            while (!both[kb]) kb++;
            const uint32_t offset = kb * 1024;
            const uint32_t at = lower * kBankBytes + offset;
            const uint8_t before = bus.echo(at, 0x00);
            bus.write(at, before);  // again: a cell that the read flipped is not a mirror
            bus.write(b * kBankBytes + offset, 0xFF);
            if (bus.read(lower * kBankBytes + offset) != before) {
                bench.banks[b] = BankState::Mirror;
                cellsOf[b] = lower;
                break;
            }
        }
    }
    // A mirror whose KB that do not answer are exactly those with some lines
    // inside the bank all set, where each of those lines folds the bank it
    // mirrors onto that bank's own cells with the line low: it reaches every
    // cell that bank has. Such a mirror is not partial but folded through a
    // bridge of those lines with its bank lines (wired AND): only with every
    // line of the bridge set does the address stay apart, and there it lies
    // in memory that is not fitted. A stuck line could not leave the KB with
    // it set apart from those without.
    const auto foldedThrough = [&](unsigned b, unsigned of) {
        const auto& answering = bench.answeringKB[b];
        unsigned common = kBankKB - 1;  // the KB-number bits that every KB that does not answer has
        for (unsigned kb = 0; kb < kBankKB; kb++)
            if (!answering[kb]) common &= kb;
        if (common == 0 || kBankKB - bitCount(answering) != kBankKB >> bitCount(common)) return false;
        const uint32_t at = of * kBankBytes;
        for (unsigned bit = 0; bit < std::bit_width(kBankKB - 1); bit++) {
            if (!(common & (1u << bit))) continue;
            const unsigned kb = 1u << bit;
            if (!bench.answeringKB[of][0] || !bench.answeringKB[of][kb] || bench.deadFirstByte[of][0] ||
                bench.deadFirstByte[of][kb])
                return false;
            const uint8_t before = bus.echo(at, 0x00);
            bus.write(at, before);  // again: a cell that the read flipped is not a fold
            bus.write(at + kb * 1024, 0xFF);
            if (bus.read(at) == before) return false;
        }
        return true;
    };
    // A bank line that is stuck or not decoded makes every bank with it set
    // reach the cells of the bank without it, where either answers.
    const auto lineFolds = [&](unsigned bankBit) {
        for (unsigned lower = 0; lower < kBankCount; lower++) {
            if (lower & bankBit) continue;
            const unsigned upper = lower | bankBit;
            if (cellsOf[lower] != cellsOf[upper]) return false;
        }
        return true;
    };
    unsigned top = 0;  // one past the highest bank that holds anything
    for (unsigned b = 0; b < kBankCount; b++)
        if (bench.banks[b] != BankState::Absent) top = b + 1;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (bench.banks[b] == BankState::Mirror) {
            const unsigned of = *cellsOf[b];
            Line seen;
            if (bitCount(b ^ of) == 1 && lineFolds(b ^ of))
                seen.text("as if address line A")
                    .decimal(18 + std::countr_zero(b ^ of))
                    .text(" were stuck or not decoded");
            result.add(bankMirror(b, of), seen.view());
        }
        if (bench.banks[b] == BankState::Absent) {
            result.add(b < top ? bankHole(b) : bankAbsent(b));
            continue;
        }
        const auto kb = bitCount(bench.answeringKB[b]);
        if (kb < kBankKB && !(bench.banks[b] == BankState::Mirror && foldedThrough(b, *cellsOf[b])))
            result.add(bankPartial(b, kb));
        if (bench.banks[b] != BankState::Mirror)
            for (unsigned k = 0; k < kBankKB; k++)
                if (bench.deadFirstByte[b][k]) result.add(faultyCell(b * kBankBytes + k * 1024, reads[b][k]));
    }
    // Top banks that are not fitted are no fault.
    for (const Finding& f : result.findings())
        if (f.kind != Kind::BankAbsent) result.result = Result::Fail;
}

}  // namespace check
