// march: March C- over all memory that answers, with the data backgrounds
// 0x00/0xFF and 0x55/0xAA, and a second read of each cell straight after the
// first in the first up element of each value:
//
//   up w0; up r0 r0 w1; up r1 r1 w0; down r0 w1; down r1 w0; up r0
//
// so that a cell that a read destroys (right on a read, flipped after it)
// is read flipped once with each value of each background. A second read is
// an error only where it differs from the first too, so a cell that reads
// wrong the same way twice counts once for it. The last element of the first
// background and the first of the second run as one (up r0 w0'), so each
// byte sees 24 reads and writes in 11 passes. A read and the write after it
// share one address, so they cost three port accesses, four with the second
// read; a lone read or write costs two: 35 accesses for 24 operations.
#include <array>
#include <vector>

#include "Checks.h"
#include "DramBus.h"
#include "Progress.h"

namespace check {

namespace {

constexpr std::size_t kCellsKept = 16;

struct Range {
    uint32_t begin, end;
};

class Tally {
public:
    void error(uint32_t address, uint8_t expected, uint8_t actual) {
        count_++;
        if (cells_.size() < kCellsKept) cells_.push_back(cell(address, expected, actual));
        perBank_[address / kBankBytes]++;
        for (unsigned bit = 0; bit < 8; bit++)
            if (((expected ^ actual) >> bit) & 1) perBit_[bit]++;
    }
    void into(CheckResult& result) const {
        result.findings = cells_;
        result.totals = {{"errors", Value{static_cast<int64_t>(count_)}},
                         {"errors_per_bank", Value{std::vector<int64_t>(perBank_.begin(), perBank_.end())}},
                         {"errors_per_bit", Value{std::vector<int64_t>(perBit_.begin(), perBit_.end())}}};
        if (count_ > 0) result.result = Result::Fail;
    }

private:
    uint64_t count_ = 0;
    std::vector<Finding> cells_;
    std::array<int64_t, kBankCount> perBank_{};
    std::array<int64_t, 8> perBit_{};
};

// One march element over every range: no read of expect, one, or two in a
// row, then an optional write of value, at each address in turn.
class Marcher {
public:
    Marcher(std::vector<Range> ranges, Progress& progress) : ranges_(std::move(ranges)), progress_(progress) {
        for (const Range& r : ranges_) bytes_ += r.end - r.begin;
    }

    uint64_t bytes() const { return bytes_; }

    template <bool Up, unsigned Reads, bool Write>
    void element(uint8_t expect, uint8_t value) {
        for (std::size_t i = 0; i < ranges_.size(); i++) {
            const Range& r = ranges_[Up ? i : ranges_.size() - 1 - i];
            for (uint32_t n = 0; n < r.end - r.begin; n++) {
                const uint32_t address = Up ? r.begin + n : r.end - 1 - n;
                bus_.seek(address);
                if constexpr (Reads > 0) {
                    const uint8_t got = bus_.read();
                    if (got != expect) [[unlikely]]
                        tally_.error(address, expect, got);
                    if constexpr (Reads > 1) {
                        const uint8_t again = bus_.read();
                        if (again != expect && again != got) [[unlikely]]
                            tally_.error(address, expect, again);
                    }
                }
                if constexpr (Write) bus_.write(value);
                if ((n & 0x3FF) == 0) progress_.update(done_ + n);
            }
            done_ += r.end - r.begin;
        }
    }

    const Tally& tally() const { return tally_; }

private:
    std::vector<Range> ranges_;
    Progress& progress_;
    DramBus bus_;
    Tally tally_;
    uint64_t bytes_ = 0;
    uint64_t done_ = 0;
};

}  // namespace

CheckResult march(Bench& bench) {
    CheckResult result{"march"};
    std::vector<Range> ranges;
    for (unsigned b = 0; b < kBankCount; b++) {
        if (!bench.present(b)) continue;
        for (unsigned kb = 0; kb < kBankKB; kb++) {
            if (!bench.answeringKB[b][kb]) continue;
            const uint32_t begin = b * kBankBytes + kb * 1024;
            if (!ranges.empty() && ranges.back().end == begin)
                ranges.back().end += 1024;
            else
                ranges.push_back({begin, begin + 1024});
        }
    }
    if (ranges.empty()) {
        result.result = Result::Skip;
        result.reason = "no present memory";
        return result;
    }
    Marcher m(std::move(ranges), bench.progress);
    bench.progress.start("march", m.bytes() * 11);
    constexpr bool Up = true, Down = false, W = true, NoW = false;
    constexpr unsigned NoR = 0, R = 1, RR = 2;
    m.element<Up, NoR, W>(0, 0x00);
    m.element<Up, RR, W>(0x00, 0xFF);
    m.element<Up, RR, W>(0xFF, 0x00);
    m.element<Down, R, W>(0x00, 0xFF);
    m.element<Down, R, W>(0xFF, 0x00);
    m.element<Up, R, W>(0x00, 0x55);  // the last read of 0x00/0xFF, the first write of 0x55/0xAA
    m.element<Up, RR, W>(0x55, 0xAA);
    m.element<Up, RR, W>(0xAA, 0x55);
    m.element<Down, R, W>(0x55, 0xAA);
    m.element<Down, R, W>(0xAA, 0x55);
    m.element<Up, R, NoW>(0x55, 0);
    bench.progress.finish();
    m.tally().into(result);
    return result;
}

}  // namespace check
