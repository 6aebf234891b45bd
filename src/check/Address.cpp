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
//   2^k and 2^m both fold onto 0, the line is shorted to m (both carry
//   but 2^k|2^m does not          k AND m) rather than both stuck
//   2^k changes 2^m only          lines k and m shorted (both carry k OR m)
//
// The offsets are tried in present banks and in mirrored ones, which answer
// too: a bank line (A18, A19) that folds on its own makes its banks mirror
// lower ones, which banks reports, so it is not repeated here; shorted to
// another line it folds onto 0 with that line, and the offset with both lines
// set stays apart, which two stuck lines or a bank that is not decoded would
// fold too. Lines whose offset lies where nothing answers (an absent bank,
// the part of a partial bank that does not answer) are not tried.
#include <algorithm>
#include <bit>
#include <cstdio>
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

std::string hex(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05x", address);
    return text;
}

std::string reads(uint32_t address, uint32_t as) { return hex(address) + " reads as " + hex(as); }

}  // namespace

CheckResult addressBus(Bench& bench) {
    CheckResult result{"address"};
    if (!bench.holds(0)) {
        result.result = Result::Skip;
        result.reason = bench.present(0u) ? "offset 0 does not answer" : "bank 0 is not present";
        return result;
    }
    // Present memory holds what is written; a mirror answers at another bank's cells.
    const auto answers = [&](uint32_t address) { return bench.answers(address); };
    std::vector<unsigned> lines;
    for (unsigned k = 0; k < kLines; k++)
        if (answers(1u << k)) lines.push_back(k);

    DramBus bus;
    bus.write(0, kBackground);
    for (unsigned k : lines) bus.write(1u << k, kBackground);

    std::set<unsigned> folds;                         // lines whose offset reaches the cell of 0
    std::vector<std::set<unsigned>> sharing(kLines);  // other lines whose offset reaches the same cell
    bench.progress.start("address", lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        const unsigned k = lines[i];
        bus.write(1u << k, kMark);
        if (marked(bus.read(0))) folds.insert(k);
        for (unsigned j : lines)
            if (j != k && marked(bus.read(1u << j))) sharing[k].insert(j);
        bus.write(1u << k, kBackground);
        bench.progress.update(i + 1);
    }
    bench.progress.finish();

    std::set<unsigned> shorted;
    for (unsigned k : folds) {
        for (unsigned m : sharing[k]) {
            if (m < k || !folds.contains(m)) continue;
            const uint32_t both = (1u << k) | (1u << m);
            if (!answers(both)) continue;
            bus.write(0, kBackground);
            bus.write(both, kMark);
            const bool apart = !marked(bus.read(0));
            bus.write(both, kBackground);
            if (!apart) continue;
            shorted.insert(k);
            shorted.insert(m);
            result.findings.push_back(addressLinesShorted(
                k, m, reads(1u << k, 0) + " and " + reads(1u << m, 0) + ", " + hex(both) + " does not"));
        }
    }
    for (unsigned k : folds)
        if (!shorted.contains(k) && bench.holds(1u << k))
            result.findings.push_back(addressLineStuck(k, std::nullopt, reads(1u << k, 0)));
    for (unsigned k : lines) {
        if (folds.contains(k)) continue;
        for (unsigned m : sharing[k])
            if (m > k && !folds.contains(m))
                result.findings.push_back(addressLinesShorted(k, m, reads(1u << k, 1u << m)));
    }
    std::sort(result.findings.begin(), result.findings.end(), [](const Finding& a, const Finding& b) {
        const auto first = [](const Finding& f) {
            if (auto line = f.number("line")) return *line;
            return std::get<std::vector<int64_t>>(f.place.front().second).front();
        };
        return first(a) < first(b);
    });
    if (!result.findings.empty()) result.result = Result::Fail;
    return result;
}

}  // namespace check
