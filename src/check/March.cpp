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

#include "Checks.h"
#include "DramBus.h"
#include "Progress.h"

namespace check {

namespace {

constexpr std::size_t kCellsKept = 16;

class Tally {
public:
    void error(uint32_t address, uint8_t expected, uint8_t actual) {
        if (count_ < kCellsKept) cells_[count_] = {address, expected, actual};
        count_++;
        perBank_[address / kBankBytes]++;
        for (unsigned bit = 0; bit < 8; bit++)
            if (((expected ^ actual) >> bit) & 1) perBit_[bit]++;
    }
    void into(CheckResult& result) const {
        for (std::size_t i = 0; i < count_ && i < kCellsKept; i++)
            result.add(cell(cells_[i].address, cells_[i].expected, cells_[i].actual));
        result.hasTotals = true;
        result.errors = count_;
        result.errorsPerBank = perBank_;
        result.errorsPerBit = perBit_;
        if (count_ > 0) result.result = Result::Fail;
    }

private:
    struct Cell {
        uint32_t address;
        uint8_t expected, actual;
    };
    uint32_t count_ = 0;
    std::array<Cell, kCellsKept> cells_{};
    std::array<uint32_t, kBankCount> perBank_{};
    std::array<uint32_t, 8> perBit_{};
};

// One march element over all memory that answers in present banks, KB by
// KB: no read of expect, one, or two in a row, then an optional write of
// value, at each address in turn.
class Marcher {
public:
    Marcher(const Bench& bench, Progress& progress) : bench_(bench), progress_(progress) {
        for (unsigned b = 0; b < kBankCount; b++)
            if (bench_.present(b)) bytes_ += bitCount(bench_.answeringKB[b]) * 1024;
    }

    uint32_t bytes() const { return bytes_; }

    template <bool Up, unsigned Reads, bool Write>
    void element(uint8_t expect, uint8_t value) {
        constexpr unsigned kKBs = kBankCount * kBankKB;
        uint32_t done = done_;
        for (unsigned i = 0; i < kKBs; i++) {
            const unsigned kb = Up ? i : kKBs - 1 - i;
            if (!tested(kb)) continue;
            const uint32_t begin = kb * 1024;
            for (uint32_t n = 0; n < 1024; n++) {
                const uint32_t address = Up ? begin + n : begin + 1023 - n;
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
            }
            // The work done before this KB: a look every 1024 bytes.
            progress_.update(done);
            done += 1024;
        }
        done_ = done;
    }

    const Tally& tally() const { return tally_; }

private:
    // The KB, counted over the whole memory, is in a present bank and answers.
    bool tested(unsigned kb) const {
        const unsigned bank = kb / kBankKB;
        return bench_.present(bank) && bench_.answeringKB[bank][kb % kBankKB];
    }

    const Bench& bench_;
    Progress& progress_;
    DramBus bus_;
    Tally tally_;
    uint32_t bytes_ = 0;
    uint32_t done_ = 0;
};

}  // namespace

void march(Bench& bench, CheckResult& result) {
    result.start("march");
    Marcher m(bench, bench.progress);
    if (m.bytes() == 0) {
        result.skip("no present memory");
        return;
    }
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
}

}  // namespace check
