// The checks that no key of the emulated card can fail, against a card whose
// bus misreads one bit: each must name exactly that register bit, voice
// feature or pending bit, and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Bench.h"
#include "CardBus.h"
#include "Checks.h"
#include "GUS.h"
#include "Progress.h"

namespace check_test {
namespace {

constexpr uint16_t kDataLow = 0x324;
constexpr uint16_t kDataHigh = 0x325;
constexpr uint16_t kStatus = 0x226;

// A finding as kind and place, for comparing.
std::string placed(const check::Finding& f) {
    std::string text = f.kind;
    for (const auto& [name, value] : f.place) {
        text += " " + name + "=";
        if (const auto* n = std::get_if<int64_t>(&value)) text += std::to_string(*n);
        if (const auto* w = std::get_if<std::string>(&value)) text += *w;
    }
    return text;
}

class CheckFailures : public ::testing::Test {
protected:
    void SetUp() override { fitCard(0x220); }
    void TearDown() override { emptyBus(); }

    // Runs one check as gus-check does: after detect, the reset and banks.
    check::CheckResult resultOf(check::CheckResult (*run)(check::Bench&)) {
        check::Progress progress(false);
        check::Bench bench(progress);
        check::detect(bench);
        EXPECT_EQ(bench.base, 0x220);
        GUSReset();
        check::banks(bench);
        return run(bench);
    }

    std::vector<std::string> findingsOf(check::CheckResult (*run)(check::Bench&), check::Result expected) {
        const check::CheckResult result = resultOf(run);
        EXPECT_EQ(result.result, expected);
        std::vector<std::string> found;
        for (const check::Finding& f : result.findings) found.push_back(placed(f));
        return found;
    }
};

TEST_F(CheckFailures, ARegisterBitThatDoesNotKeepItsValue) {
    // Bit 9 of voice 5's current volume always reads 0.
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataLow && index == 0x89 && voice == 5 ? value & ~0x0200 : value;
    });
    EXPECT_EQ(findingsOf(check::registers, check::Result::Fail),
              std::vector<std::string>{"register_bit register=9 voice=5 bit=9"});
}

TEST_F(CheckFailures, ARegisterWriteThatBleedsIntoAnotherVoice) {
    // Voice 2's balance writes land in voice 3 too.
    setBleed([](uint8_t voice, uint8_t index) -> std::optional<uint8_t> {
        if (voice == 2 && index == 0x0C) return 3;
        return std::nullopt;
    });
    EXPECT_EQ(
        findingsOf(check::registers, check::Result::Fail),
        (std::vector<std::string>{"register_bit register=12 voice=3 bit=0", "register_bit register=12 voice=3 bit=1",
                                  "register_bit register=12 voice=3 bit=2", "register_bit register=12 voice=3 bit=3"}));
}

TEST_F(CheckFailures, ARampThatNeverShowsItHasEnded) {
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x8D && voice == 4 ? value & ~0x01 : value;
    });
    EXPECT_EQ(findingsOf(check::voices, check::Result::Fail),
              std::vector<std::string>{"voice_feature voice=4 feature=ramp"});
}

TEST_F(CheckFailures, AVoiceThatCannotBeStartedIsDead) {
    // Its mode never shows it stopped, so the library never starts it.
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x80 && voice == 4 ? value & ~0x01 : value;
    });
    EXPECT_EQ(findingsOf(check::voices, check::Result::Fail), std::vector<std::string>{"voice_dead voice=4"});
}

TEST_F(CheckFailures, AVoiceThatStopsWhereItShouldTurn) {
    // Voice 6 turns and plays on, but its mode shows it stopped once turned.
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x80 && voice == 6 && (value & 0x50) == 0x50 ? value | 0x01 : value;
    });
    EXPECT_EQ(findingsOf(check::voices, check::Result::Fail),
              std::vector<std::string>{"voice_feature voice=6 feature=bidirectional"});
}

TEST_F(CheckFailures, AVoiceThatShowsATurnButNeverGoesBack) {
    // Voice 6 counts up only, and its mode always shows it going backward in
    // a bidirectional loop: only its position tells.
    emptyBus();
    fitCard(0x220, 0x100000, {.noBackwardVoices = 1u << 6});
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x80 && voice == 6 && (value & 0x10) ? value | 0x40 : value;
    });
    EXPECT_EQ(findingsOf(check::voices, check::Result::Fail),
              (std::vector<std::string>{"voice_feature voice=6 feature=backward",
                                        "voice_feature voice=6 feature=bidirectional"}));
}

TEST_F(CheckFailures, AWavePendingBitThatNeverShows) {
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x80 && voice == 9 ? value & ~0x80 : value;
    });
    EXPECT_EQ(findingsOf(check::irq, check::Result::Fail), std::vector<std::string>{"irq_missing voice=9 source=wave"});
}

TEST_F(CheckFailures, ARampPendingBitThatDoesNotClear) {
    setReadFault([](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
        return port == kDataHigh && index == 0x8D && voice == 20 ? value | 0x80 : value;
    });
    EXPECT_EQ(findingsOf(check::irq, check::Result::Fail),
              std::vector<std::string>{"irq_missing voice=20 source=volume"});
}

TEST_F(CheckFailures, AStatusBitThatNeverShows) {
    setReadFault([](uint16_t port, uint16_t value, uint8_t, uint8_t) -> uint16_t {
        return port == kStatus ? value & ~0x40 : value;
    });
    std::vector<std::string> expected;
    for (unsigned v = 0; v < 32; v++) expected.push_back("irq_missing voice=" + std::to_string(v) + " source=volume");
    EXPECT_EQ(findingsOf(check::irq, check::Result::Fail), expected);
}

TEST_F(CheckFailures, AHealthyCardPassesThemAll) {
    for (auto run : {check::registers, check::voices, check::irq})
        EXPECT_TRUE(findingsOf(run, check::Result::Pass).empty());
}

// Waits that run late (a busy machine, a real clock) are no fault of the
// card: the voices check must still pass.
class LateWaits : public CheckFailures, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LateWaits, LeaveAHealthyCardPassingTheVoices) {
    setLateWaits(GetParam());
    EXPECT_EQ(findingsOf(check::voices, check::Result::Pass), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ByMilliseconds, LateWaits, ::testing::Values(7u, 20u, 300u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "late_" + std::to_string(info.param) + "ms";
                         });

// Waits that run late, all alike or one of them: the rate of a healthy card
// still comes out as its own, within the count of its frames.
struct LateRate {
    std::string name;
    uint32_t everyWaitMs;  // how much longer every wait runs
    unsigned nth;          // which wait of the check runs longer still (0: its first)
    uint32_t onceMs;
};

void PrintTo(const LateRate& c, std::ostream* os) { *os << c.name; }

class LateRates : public CheckFailures, public ::testing::WithParamInterface<LateRate> {};

TEST_P(LateRates, LeaveAHealthyCardAtItsOwnRate) {
    const LateRate& c = GetParam();
    setLateWaits(c.everyWaitMs);
    setLateWait(c.nth, c.onceMs);
    const check::CheckResult result = resultOf(check::rate);
    EXPECT_EQ(result.result, check::Result::Pass);
    ASSERT_EQ(result.findings.size(), 2u);
    for (const check::Finding& f : result.findings) {
        const double exact = 617400.0 / static_cast<double>(*f.number("voices"));
        EXPECT_NEAR(static_cast<double>(*f.number("hz")), exact, exact * 0.0006) << placed(f);
    }
}

// The check waits three short waits, then three long ones, at 14 voices,
// then the same at 32.
INSTANTIATE_TEST_SUITE_P(Waits, LateRates,
                         ::testing::Values(LateRate{"on_time", 0, 0, 0}, LateRate{"every_wait_1ms_late", 1, 0, 0},
                                           LateRate{"a_short_wait_late", 0, 1, 30},
                                           LateRate{"a_long_wait_late", 0, 4, 30},
                                           LateRate{"a_long_wait_late_at_32", 0, 11, 30}),
                         [](const ::testing::TestParamInfo<LateRate>& info) { return info.param.name; });

}  // namespace
}  // namespace check_test
