// detect on a bus of several emulated cards, in this process.
#include <gtest/gtest.h>

#include "Bench.h"
#include "CardBus.h"
#include "Checks.h"
#include "GUS.h"
#include "GUSPorts.h"
#include "Progress.h"

namespace check_test {
namespace {

class Detect : public ::testing::Test {
protected:
    void TearDown() override { emptyBus(); }

    void fit(uint16_t base) { fitCard(base); }

    check::CheckResult detect() {
        check::Progress progress(false);
        check::Bench bench(progress);
        check::CheckResult result = check::detect(bench);
        base_ = bench.base;
        return result;
    }

    uint16_t base_ = 0;
};

TEST_F(Detect, ASecondCardIsAFindingAndTheFirstIsChecked) {
    fit(0x240);
    fit(0x220);
    const check::CheckResult result = detect();
    EXPECT_EQ(base_, 0x220);
    EXPECT_EQ(GUSBase, 0x220);
    EXPECT_EQ(GUSDRAMIO, 0x327);
    EXPECT_EQ(result.result, check::Result::Fail);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].kind, "second_card");
    EXPECT_EQ(result.findings[0].number("base"), 0x240);
    // Both are left as the probe leaves a card: held in reset, the memory silent.
    for (uint16_t base : {0x220, 0x240}) {
        outportb(static_cast<uint16_t>(base + 0x103), 0x43);
        outport(static_cast<uint16_t>(base + 0x104), 0);
        EXPECT_EQ(inportb(static_cast<uint16_t>(base + 0x107)), 0xFF) << std::hex << base;
    }
}

TEST_F(Detect, OneCardAtTheLastBase) {
    fit(0x260);
    const check::CheckResult result = detect();
    EXPECT_EQ(base_, 0x260);
    EXPECT_EQ(result.result, check::Result::Pass);
    EXPECT_TRUE(result.findings.empty());
}

TEST_F(Detect, NoCardAnywhere) {
    fit(0x200);  // below the first base the library looks at
    const check::CheckResult result = detect();
    EXPECT_EQ(base_, 0);
    EXPECT_EQ(result.result, check::Result::Fail);
    EXPECT_TRUE(result.findings.empty());
}

}  // namespace
}  // namespace check_test
