// march: March C- over all present memory, with the data backgrounds
// 0x00/0xFF and 0x55/0xAA:
//
//   up w0; up r0 w1; up r1 w0; down r0 w1; down r1 w0; up r0
//
// The last element of the first background and the first of the second run
// as one (up r0 w0'), so each byte sees 20 reads and writes in 11 passes. A
// read and the write after it share one address, so they cost three port
// accesses; a lone read or write costs two: 31 accesses for 20 operations.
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

// One march element over every range: an optional read of expect, then an
// optional write of value, at each address in turn.
class Marcher {
public:
    Marcher(std::vector<Range> ranges, Progress& progress) : ranges_(std::move(ranges)), progress_(progress) {
        for (const Range& r : ranges_) bytes_ += r.end - r.begin;
    }

    uint64_t bytes() const { return bytes_; }

    template <bool Up, bool Read, bool Write>
    void element(uint8_t expect, uint8_t value) {
        for (std::size_t i = 0; i < ranges_.size(); i++) {
            const Range& r = ranges_[Up ? i : ranges_.size() - 1 - i];
            for (uint32_t n = 0; n < r.end - r.begin; n++) {
                const uint32_t address = Up ? r.begin + n : r.end - 1 - n;
                bus_.seek(address);
                if constexpr (Read) {
                    const uint8_t got = bus_.read();
                    if (got != expect) [[unlikely]]
                        tally_.error(address, expect, got);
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
        if (!ranges.empty() && ranges.back().end == b * kBankBytes)
            ranges.back().end += kBankBytes;
        else
            ranges.push_back({b * kBankBytes, (b + 1) * kBankBytes});
    }
    if (ranges.empty()) {
        result.result = Result::Skip;
        result.reason = "no present memory";
        return result;
    }
    Marcher m(std::move(ranges), bench.progress);
    bench.progress.start("march", m.bytes() * 11);
    constexpr bool Up = true, Down = false, R = true, W = true, NoR = false, NoW = false;
    m.element<Up, NoR, W>(0, 0x00);
    m.element<Up, R, W>(0x00, 0xFF);
    m.element<Up, R, W>(0xFF, 0x00);
    m.element<Down, R, W>(0x00, 0xFF);
    m.element<Down, R, W>(0xFF, 0x00);
    m.element<Up, R, W>(0x00, 0x55);  // the last read of 0x00/0xFF, the first write of 0x55/0xAA
    m.element<Up, R, W>(0x55, 0xAA);
    m.element<Up, R, W>(0xAA, 0x55);
    m.element<Down, R, W>(0x55, 0xAA);
    m.element<Down, R, W>(0xAA, 0x55);
    m.element<Up, R, NoW>(0x55, 0);
    bench.progress.finish();
    m.tally().into(result);
    return result;
}

}  // namespace check
