// detect on a bus of several emulated cards, in this process.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bench.h"
#include "CardBus.h"
#include "Checks.h"
#include "GUS.h"
#include "GUSPorts.h"
#include "Progress.h"
#include "Report.h"

namespace check_test {
namespace {

class Detect : public ::testing::Test {
protected:
    void TearDown() override { emptyBus(); }

    void fit(uint16_t base, uint32_t dramBytes = 0x100000) { fitCard(base, dramBytes); }

    const check::CheckResult& detect() {
        check::Progress progress(false);
        check::Bench bench(progress);
        check::detect(bench, result_);
        base_ = bench.base;
        return result_;
    }

    uint16_t base_ = 0;
    check::CheckResult result_;
};

TEST_F(Detect, ASecondCardIsAFindingAndTheFirstIsChecked) {
    fit(0x240);
    fit(0x220);
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0x220);
    EXPECT_EQ(GUSBase, 0x220);
    EXPECT_EQ(GUSDRAMIO, 0x327);
    EXPECT_EQ(result.result, check::Result::Fail);
    ASSERT_EQ(result.findings().size(), 1u);
    EXPECT_EQ(check::kindName(result.findings()[0].kind), "second_card");
    EXPECT_EQ(result.findings()[0].number("base"), 0x240);
    // Both are left as the probe leaves a card: held in reset, the memory silent.
    for (uint16_t base : {0x220, 0x240}) {
        outportb(static_cast<uint16_t>(base + 0x103), 0x43);
        outport(static_cast<uint16_t>(base + 0x104), 0);
        EXPECT_EQ(inportb(static_cast<uint16_t>(base + 0x107)), 0xFF) << std::hex << base;
    }
}

TEST_F(Detect, OneCardAtTheLastBase) {
    fit(0x260);
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0x260);
    EXPECT_EQ(result.result, check::Result::Pass);
    EXPECT_TRUE(result.findings().empty());
}

// A card without memory fails every DRAM probe; its registers find it.
TEST_F(Detect, ACardWithoutMemoryIsFoundByItsRegisters) {
    fit(0x230, 0);
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0x230);
    EXPECT_EQ(GUSBase, 0x230);
    EXPECT_EQ(result.result, check::Result::Fail);
    ASSERT_EQ(result.findings().size(), 1u);
    EXPECT_EQ(check::kindName(result.findings()[0].kind), "probe_failed");
    EXPECT_EQ(result.findings()[0].number("base"), 0x230);
    ASSERT_EQ(result.findings()[0].place().size(), 2u);
    EXPECT_EQ(std::string_view(result.findings()[0].place()[1].name), "reason");
    EXPECT_EQ(result.findings()[0].word("reason"), "no DRAM answers");
}

// Whichever base each sits at, the card that passes the probe is checked and
// the one that fails it is a second card.
TEST_F(Detect, ACardThatFailsTheProbeBesideOneThatPassesIsASecondCard) {
    for (auto [failing, passing] : {std::pair<uint16_t, uint16_t>{0x210, 0x250}, {0x240, 0x220}}) {
        SCOPED_TRACE(failing);
        emptyBus();
        fit(failing, 0);
        fit(passing);
        const check::CheckResult& result = detect();
        EXPECT_EQ(base_, passing);
        EXPECT_EQ(GUSBase, passing);
        EXPECT_EQ(result.result, check::Result::Fail);
        ASSERT_EQ(result.findings().size(), 1u);
        EXPECT_EQ(check::kindName(result.findings()[0].kind), "second_card");
        EXPECT_EQ(result.findings()[0].number("base"), failing);
    }
}

// Of two cards that both fail the probe, the one whose memory answers is
// checked, whatever their bases.
TEST_F(Detect, ACardWhoseMemoryAnswersBeforeOneFoundByItsRegisters) {
    fit(0x210, 0);
    fitCard(0x260, 0x100000, {.dataStuckLow = 0x02});  // 0xAA reads 0xA8: the probe fails
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0x260);
    ASSERT_EQ(result.findings().size(), 2u);
    EXPECT_EQ(check::kindName(result.findings()[0].kind), "probe_failed");
    EXPECT_EQ(result.findings()[0].number("base"), 0x260);
    EXPECT_EQ(result.findings()[0].place().size(), 1u);  // no reason: its memory answers
    EXPECT_EQ(check::kindName(result.findings()[1].kind), "second_card");
    EXPECT_EQ(result.findings()[1].number("base"), 0x210);
}

// Second cards come in base order, however each was found.
TEST_F(Detect, SecondCardsInBaseOrderWhateverFoundThem) {
    fit(0x210, 0);                                     // by its registers
    fit(0x230);                                        // by the probe: checked
    fitCard(0x260, 0x100000, {.dataStuckLow = 0x02});  // by its memory
    fit(0x250);                                        // by the probe
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0x230);
    std::vector<int64_t> seconds;
    for (const check::Finding& f : result.findings()) {
        EXPECT_EQ(check::kindName(f.kind), "second_card");
        seconds.push_back(f.number("base").value_or(0));
    }
    EXPECT_EQ(seconds, (std::vector<int64_t>{0x210, 0x250, 0x260}));
}

TEST_F(Detect, NoCardAnywhere) {
    fit(0x200);  // below the first base the library looks at
    const check::CheckResult& result = detect();
    EXPECT_EQ(base_, 0);
    EXPECT_EQ(result.result, check::Result::Fail);
    EXPECT_TRUE(result.findings().empty());
}

}  // namespace
}  // namespace check_test
