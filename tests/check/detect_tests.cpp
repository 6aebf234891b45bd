// detect on a bus of emulated cards, in this process: the port functions and
// delay() reach every card at once, as a real bus would (an undriven bit
// reads 1, so the answers of the cards are ANDed).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Bench.h"
#include "Card.h"
#include "Checks.h"
#include "GUS.h"
#include "Progress.h"

namespace {

std::vector<std::unique_ptr<card::Card>> bus;

}  // namespace

uint8_t inportb(uint16_t port) {
    uint8_t value = 0xFF;
    for (auto& c : bus) value &= c->inb(port);
    return value;
}
void outportb(uint16_t port, uint8_t value) {
    for (auto& c : bus) c->outb(port, value);
}
uint16_t inport(uint16_t port) {
    uint16_t value = 0xFFFF;
    for (auto& c : bus) value &= c->inw(port);
    return value;
}
void outport(uint16_t port, uint16_t value) {
    for (auto& c : bus) c->outw(port, value);
}
void delay(uint32_t milliseconds) {
    for (auto& c : bus) c->delay(milliseconds);
}

namespace {

class Detect : public ::testing::Test {
protected:
    void TearDown() override { bus.clear(); }

    void fit(uint16_t base) {
        card::Config config;
        config.base = base;
        config.clock = card::ClockMode::Virtual;
        bus.push_back(std::make_unique<card::Card>(config));
    }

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
