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
#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "Checks.h"
#include "DramBus.h"
#include "Progress.h"

namespace check {

namespace {

constexpr uint8_t kBackground = 0x55;
constexpr uint8_t kMark = 0xAA;
constexpr unsigned kLines = 20;

bool marked(uint8_t value) {
    return std::popcount(unsigned(value ^ kMark)) < std::popcount(unsigned(value ^ kBackground));
}

std::string reads(uint32_t address, uint32_t as) { return hex(address, 5) + " reads as " + hex(as, 5); }

// "a, b and c".
std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); i++)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

}  // namespace

CheckResult addressBus(Bench& bench) {
    CheckResult result{"address"};
    if (!bench.holds(0)) {
        result.result = Result::Skip;
        result.reason = bench.present(0u) ? "offset 0 does not answer" : "bank 0 is not present";
        return result;
    }
    // A faulty cell that banks has named, at the first byte of its KB.
    const auto dead = [&](uint32_t address) {
        return address % 1024 == 0 && bench.deadFirstByte[address / kBankBytes][address % kBankBytes / 1024];
    };
    if (dead(0)) {
        result.result = Result::Skip;
        result.reason = "offset 0 is a faulty cell";
        return result;
    }
    DramBus bus;
    // An offset whose cell does not read the mark and the background apart
    // would show a fold that is not there: it is a faulty cell, and its line
    // is not tried.
    const auto faultyCell = [&](uint32_t address) -> std::optional<Finding> {
        if (const uint8_t read = bus.echo(address, kMark); !marked(read)) return cell(address, kMark, read);
        if (const uint8_t read = bus.echo(address, kBackground); marked(read)) return cell(address, kBackground, read);
        return std::nullopt;
    };
    if (auto fault = faultyCell(0)) {
        result.findings.push_back(std::move(*fault));
        result.result = Result::Fail;
        return result;
    }
    // Present memory holds what is written; a mirror answers at another bank's cells.
    const auto answers = [&](uint32_t address) { return bench.answers(address); };
    std::vector<unsigned> lines;
    std::vector<Finding> cells;
    for (unsigned k = 0; k < kLines; k++) {
        if (!answers(1u << k) || dead(1u << k)) continue;
        if (auto fault = faultyCell(1u << k))
            cells.push_back(std::move(*fault));
        else
            lines.push_back(k);
    }

    bus.write(0, kBackground);
    for (unsigned k : lines) bus.write(1u << k, kBackground);

    std::set<unsigned> folds;                         // lines whose offset reaches the cell of 0
    std::vector<std::set<unsigned>> sharing(kLines);  // other lines whose offset reaches the same cell
    bench.progress.start("address", lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        const unsigned k = lines[i];
        bus.write(1u << k, kMark);
        if (marked(bus.readKeeping(0))) folds.insert(k);
        for (unsigned j : lines)
            if (j != k && marked(bus.readKeeping(1u << j))) sharing[k].insert(j);
        bus.write(1u << k, kBackground);
        bench.progress.update(i + 1);
    }
    bench.progress.finish();

    // The folding lines: stuck, or bridged with a wired AND.
    std::vector<unsigned> folding(folds.begin(), folds.end());
    const auto offsetOf = [](const std::vector<unsigned>& set, unsigned without) {
        uint32_t offset = 0;
        for (unsigned k : set)
            if (k != without) offset |= 1u << k;
        return offset;
    };
    const auto partsAnswer = [&](const std::vector<unsigned>& set) {
        return std::all_of(set.begin(), set.end(), [&](unsigned k) { return answers(offsetOf(set, k)); });
    };
    const auto allAnswer = [&](const std::vector<unsigned>& set) {
        return answers(offsetOf(set, kLines)) && partsAnswer(set);
    };
    // T alone reaches no memory, with a line inside the bank among the
    // folding ones: every line taken out of T leaves its place.
    const bool wholeApart = !answers(offsetOf(folding, kLines)) && partsAnswer(folding) &&
                            std::any_of(folding.begin(), folding.end(), [](unsigned k) { return k < 18; });
    if (!wholeApart && !allAnswer(folding)) std::erase_if(folding, [](unsigned k) { return k >= 18; });
    std::vector<std::vector<unsigned>> andGroups;
    if (folding.size() >= 2 && (wholeApart || allAnswer(folding))) {
        for (unsigned k : folding) bus.write(offsetOf(folding, k), kBackground);
        std::vector<unsigned> bridged;  // taken out of T, they leave its cell
        if (wholeApart) {
            bridged = folding;
        } else {
            const uint32_t whole = offsetOf(folding, kLines);
            bus.write(whole, kMark);
            for (unsigned k : folding)
                if (!marked(bus.readKeeping(offsetOf(folding, k)))) bridged.push_back(k);
            bus.write(whole, kBackground);
        }
        std::set<unsigned> placed;
        for (unsigned k : bridged) {
            if (placed.contains(k)) continue;
            std::vector<unsigned> group{k};
            bus.write(offsetOf(folding, k), kMark);
            for (unsigned m : bridged)
                if (m > k && !placed.contains(m) && marked(bus.readKeeping(offsetOf(folding, m)))) group.push_back(m);
            bus.write(offsetOf(folding, k), kBackground);
            placed.insert(group.begin(), group.end());
            if (group.size() >= 2) andGroups.push_back(group);
        }
    }
    std::set<unsigned> shorted;
    for (const auto& group : andGroups) {
        shorted.insert(group.begin(), group.end());
        std::vector<std::string> offsets;
        for (unsigned k : group) offsets.push_back(hex(1u << k, 5));
        const std::string whole = hex(offsetOf(group, kLines), 5);
        const std::string apart = answers(offsetOf(group, kLines)) ? " does not" : " reaches no memory";
        std::string seen;
        if (group.size() == 2)
            seen = reads(1u << group[0], 0) + " and " + reads(1u << group[1], 0) + ", " + whole + apart;
        else
            seen = listed(offsets) + " read as " + hex(0, 5) + ", " + whole + apart;
        result.findings.push_back(addressLinesShorted(group, seen));
    }
    for (unsigned k : folds)
        if (!shorted.contains(k) && bench.holds(1u << k))
            result.findings.push_back(addressLineStuck(k, std::nullopt, reads(1u << k, 0)));
    // Lines that reach one another's cell but not 0's: one group each.
    std::set<unsigned> grouped;
    for (unsigned k : lines) {
        if (folds.contains(k) || grouped.contains(k)) continue;
        std::vector<unsigned> group{k};
        for (std::size_t i = 0; i < group.size(); i++)
            for (unsigned m : sharing[group[i]])
                if (!folds.contains(m) && std::find(group.begin(), group.end(), m) == group.end()) group.push_back(m);
        if (group.size() < 2) continue;
        std::sort(group.begin(), group.end());
        grouped.insert(group.begin(), group.end());
        std::vector<std::string> offsets;
        for (unsigned m : group) offsets.push_back(hex(1u << m, 5));
        result.findings.push_back(addressLinesShorted(
            group, group.size() == 2 ? reads(1u << group[0], 1u << group[1]) : listed(offsets) + " read as one cell"));
    }
    std::sort(result.findings.begin(), result.findings.end(), [](const Finding& a, const Finding& b) {
        const auto first = [](const Finding& f) {
            if (auto line = f.number("line")) return *line;
            return std::get<std::vector<int64_t>>(f.place.front().second).front();
        };
        return first(a) < first(b);
    });
    result.findings.insert(result.findings.begin(), cells.begin(), cells.end());
    if (!result.findings.empty()) result.result = Result::Fail;
    return result;
}

}  // namespace check
