// databus: walking ones and walking zeros at the first byte of every present
// bank.
//
// A data line fault shows the same in every bank; a bit that misbehaves in
// one bank only is a faulty cell, left to march. A bit that reads the same
// whatever is written is stuck; two bits that always read alike whenever
// they were written apart are shorted.
#include <algorithm>
#include <vector>

#include "Checks.h"
#include "DramBus.h"

namespace check {

namespace {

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

}  // namespace

CheckResult dataBus(Bench& bench) {
    CheckResult result{"databus"};
    DramBus bus;
    bool first = true;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (!bench.present(b)) continue;
        std::vector<Echo> echoes;
        for (uint8_t p : patterns()) echoes.push_back({p, bus.echo(b * kBankBytes, p)});
        std::vector<Finding> here = faultsIn(echoes);
        if (first) {
            result.findings = std::move(here);
            first = false;
            continue;
        }
        // Keep what every bank shows.
        std::erase_if(result.findings, [&](const Finding& f) {
            return std::none_of(here.begin(), here.end(), [&](const Finding& h) { return same(f, h); });
        });
    }
    if (first) {
        result.result = Result::Skip;
        result.reason = "no present memory";
    } else if (!result.findings.empty()) {
        result.result = Result::Fail;
    }
    return result;
}

}  // namespace check
