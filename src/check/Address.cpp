// address: the power-of-two address test over present memory.
//
// 0x55 goes to offset 0 and to every offset 2^k that lies in present memory;
// then, line by line, 0xAA goes to 2^k and every other offset is read: the
// cells that changed with it share its cell. A read is taken as whichever of
// the two values it is nearer to, bit for bit, so a stuck data line does not
// look like an address fault.
//
//   2^k changes offset 0          line k folds onto 0: stuck. A line stuck
//                                 high and one stuck low fold the same pairs
//                                 of addresses together, so from the bus the
//                                 two look alike: the value stays unknown.
//   2^k folds onto 0 with other   the lines are bridged, each carrying the AND
//   lines, but T, the offset with of the group (a low driver wins): every
//   every folding line set, and   offset with part of the group set folds
//   T without k are two cells     onto 0 with it, only the whole group stays
//                                 apart. A stuck line leaves T's cell as it
//                                 is; the lines of one group leave the same
//                                 cell when taken out of T, those of two
//                                 groups two different cells.
//   2^k changes 2^m only          lines bridged, each carrying the OR of the
//                                 group: every line of the group reaches the
//                                 one cell of the group
//
// Either way one bridge is one finding that names every line of it.
//
// A cell at 0 or 2^k that does not read 0x55 and 0xAA apart would look
// folded or never folded: before the test, each is written each value and
// read back. One that fails is a faulty cell, a finding here, and its line
// is not tried; one that banks named (a byte that does not hold) is left out
// without a finding, and at 0 the test cannot run. Each read writes back
// what it read, so that a cell that a read flips does not look like one that
// a write to another offset reached.
//
// The offsets are tried in present banks and in mirrored ones, which answer
// too: a bank line (A18, A19) that folds on its own makes its banks mirror
// lower ones, which banks reports, so it is not repeated here; bridged to
// other lines it folds onto 0 with them, and T stays apart, which stuck
// lines or a bank that is not decoded would fold too. Lines whose offset
// lies where nothing answers (an absent bank, the part of a partial bank that
// does not answer) are not tried, and where T or T without a line lies
// there, the bank lines are left out of T. But where only T lies there and a
// line inside the bank folds with the bank lines, each line taken out of T
// reaches memory where T reaches none, which a stuck line cannot do (T
// without it would reach T's place): they are bridged, and T's place is not
// fitted. Bank lines that fold so alone are left to banks: on the bus the
// card is one that does not decode them, with the top bank not fitted.
#include <array>
#include <bit>
#include <optional>

#include "Checks.h"
#include "DramBus.h"
#include "Line.h"
#include "Progress.h"

namespace check {

namespace {

constexpr uint8_t kBackground = 0x55;
constexpr uint8_t kMark = 0xAA;
constexpr unsigned kLines = 20;
constexpr uint32_t kInsideBank = (1u << 18) - 1;  // the lines below the bank lines A18 and A19

// A set of address lines is a mask, bit k for line Ak: it is also the
// offset with every line of the set high.
using Lines = uint32_t;

bool has(Lines set, unsigned k) { return (set >> k) & 1; }

unsigned lowest(Lines set) { return static_cast<unsigned>(std::countr_zero(set)); }

bool marked(uint8_t value) { return bitCount(unsigned(value ^ kMark)) < bitCount(unsigned(value ^ kBackground)); }

void reads(Line& line, uint32_t address, uint32_t as) { line.hex(address, 5).text(" reads as ").hex(as, 5); }

// "a, b and c": the lines' offsets.
void listed(Line& line, Lines set) {
    const auto count = bitCount(set);
    unsigned i = 0;
    for (unsigned k = 0; k < kLines; k++) {
        if (!has(set, k)) continue;
        line.text(i == 0 ? "" : i + 1 == count ? " and " : ", ").hex(1u << k, 5);
        i++;
    }
}

struct FaultyCell {
    uint32_t address;
    uint8_t expected, actual;
};

}  // namespace

void addressBus(Bench& bench, CheckResult& result) {
    result.start("address");
    if (!bench.holds(0)) {
        result.skip(bench.present(0u) ? "offset 0 does not answer" : "bank 0 is not present");
        return;
    }
    // A faulty cell that banks has named, at the first byte of its KB.
    const auto dead = [&](uint32_t address) {
        return address % 1024 == 0 && bench.deadFirstByte[address / kBankBytes][address % kBankBytes / 1024];
    };
    if (dead(0)) {
        result.skip("offset 0 is a faulty cell");
        return;
    }
    DramBus bus;
    // An offset whose cell does not read the mark and the background apart
    // would show a fold that is not there: it is a faulty cell, and its line
    // is not tried.
    const auto faultyCell = [&](uint32_t address) -> std::optional<FaultyCell> {
        if (const uint8_t read = bus.echo(address, kMark); !marked(read)) return FaultyCell{address, kMark, read};
        if (const uint8_t read = bus.echo(address, kBackground); marked(read))
            return FaultyCell{address, kBackground, read};
        return std::nullopt;
    };
    if (auto fault = faultyCell(0)) {
        result.add(cell(fault->address, fault->expected, fault->actual));
        result.result = Result::Fail;
        return;
    }
    // Present memory holds what is written; a mirror answers at another bank's cells.
    const auto answers = [&](uint32_t address) { return bench.answers(address); };
    Lines lines = 0;
    for (unsigned k = 0; k < kLines; k++) {
        if (!answers(1u << k) || dead(1u << k)) continue;
        if (auto fault = faultyCell(1u << k))
            result.add(cell(fault->address, fault->expected, fault->actual));
        else
            lines |= 1u << k;
    }
    const std::size_t cells = result.findings().size();

    bus.write(0, kBackground);
    for (unsigned k = 0; k < kLines; k++)
        if (has(lines, k)) bus.write(1u << k, kBackground);

    Lines folds = 0;                      // lines whose offset reaches the cell of 0
    std::array<Lines, kLines> sharing{};  // other lines whose offset reaches the same cell
    bench.progress.start("address", bitCount(lines));
    uint32_t done = 0;
    for (unsigned k = 0; k < kLines; k++) {
        if (!has(lines, k)) continue;
        bus.write(1u << k, kMark);
        if (marked(bus.readKeeping(0))) folds |= 1u << k;
        for (unsigned j = 0; j < kLines; j++)
            if (has(lines, j) && j != k && marked(bus.readKeeping(1u << j))) sharing[k] |= 1u << j;
        bus.write(1u << k, kBackground);
        bench.progress.update(++done);
    }
    bench.progress.finish();

    // The folding lines: stuck, or bridged with a wired AND.
    Lines folding = folds;
    const auto without = [](Lines set, unsigned k) { return set & ~(1u << k); };
    const auto partsAnswer = [&](Lines set) {
        for (unsigned k = 0; k < kLines; k++)
            if (has(set, k) && !answers(without(set, k))) return false;
        return true;
    };
    const auto allAnswer = [&](Lines set) { return answers(set) && partsAnswer(set); };
    // T alone reaches no memory, with a line inside the bank among the
    // folding ones: every line taken out of T leaves its place.
    const bool wholeApart = !answers(folding) && partsAnswer(folding) && (folding & kInsideBank) != 0;
    if (!wholeApart && !allAnswer(folding)) folding &= kInsideBank;
    std::array<Lines, kLines> andGroups{};
    unsigned andGroupCount = 0;
    if (bitCount(folding) >= 2 && (wholeApart || allAnswer(folding))) {
        for (unsigned k = 0; k < kLines; k++)
            if (has(folding, k)) bus.write(without(folding, k), kBackground);
        Lines bridged = 0;  // taken out of T, they leave its cell
        if (wholeApart) {
            bridged = folding;
        } else {
            bus.write(folding, kMark);
            for (unsigned k = 0; k < kLines; k++)
                if (has(folding, k) && !marked(bus.readKeeping(without(folding, k)))) bridged |= 1u << k;
            bus.write(folding, kBackground);
        }
        Lines placed = 0;
        for (unsigned k = 0; k < kLines; k++) {
            if (!has(bridged, k) || has(placed, k)) continue;
            Lines group = 1u << k;
            bus.write(without(folding, k), kMark);
            for (unsigned m = k + 1; m < kLines; m++)
                if (has(bridged, m) && !has(placed, m) && marked(bus.readKeeping(without(folding, m))))
                    group |= 1u << m;
            bus.write(without(folding, k), kBackground);
            placed |= group;
            if (bitCount(group) >= 2) andGroups[andGroupCount++] = group;
        }
    }
    Lines shorted = 0;
    for (unsigned g = 0; g < andGroupCount; g++) {
        const Lines group = andGroups[g];
        shorted |= group;
        Line seen;
        if (bitCount(group) == 2) {
            const unsigned first = lowest(group), second = lowest(without(group, first));
            reads(seen, 1u << first, 0);
            seen.text(" and ");
            reads(seen, 1u << second, 0);
        } else {
            listed(seen, group);
            seen.text(" read as ").hex(0, 5);
        }
        seen.text(", ").hex(group, 5).text(answers(group) ? " does not" : " reaches no memory");
        result.add(addressLinesShorted(group), seen.view());
    }
    for (unsigned k = 0; k < kLines; k++) {
        if (!has(folds, k) || has(shorted, k) || !bench.holds(1u << k)) continue;
        Line seen;
        reads(seen, 1u << k, 0);
        result.add(addressLineStuck(k, std::nullopt), seen.view());
    }
    // Lines that reach one another's cell but not 0's: one group each.
    Lines grouped = 0;
    for (unsigned k = 0; k < kLines; k++) {
        if (!has(lines, k) || has(folds, k) || has(grouped, k)) continue;
        Lines group = 1u << k;
        for (Lines before = 0; before != group;) {
            before = group;
            for (unsigned m = 0; m < kLines; m++)
                if (has(before, m)) group |= sharing[m] & ~folds;
        }
        if (bitCount(group) < 2) continue;
        grouped |= group;
        Line seen;
        if (bitCount(group) == 2) {
            reads(seen, 1u << lowest(group), 1u << lowest(without(group, lowest(group))));
        } else {
            listed(seen, group);
            seen.text(" read as one cell");
        }
        result.add(addressLinesShorted(group), seen.view());
    }
    const auto first = [](const Finding& f) {
        if (auto line = f.number("line")) return static_cast<unsigned>(*line);
        return lowest(f.list("lines"));
    };
    sortFindings(result.findings().subspan(cells),
                 [&](const Finding& a, const Finding& b) { return first(a) < first(b); });
    result.failOnFindings();
}

}  // namespace check
