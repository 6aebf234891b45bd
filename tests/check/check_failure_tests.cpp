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
#include "Report.h"
#include "TestPlatform.h"

namespace check_test {
namespace {

constexpr uint16_t kDataLow = 0x324;
constexpr uint16_t kDataHigh = 0x325;
constexpr uint16_t kStatus = 0x226;

// A finding as kind and place, for comparing.
std::string placed(const check::Finding& f) {
    std::string text(check::kindName(f.kind));
    for (const check::Field& field : f.place()) {
        text += std::string(" ") + field.name + "=";
        if (field.type == check::FieldType::Number) text += std::to_string(field.number);
        if (field.type == check::FieldType::Word) text += field.word;
        if (field.type == check::FieldType::List) {
            bool first = true;
            for (unsigned n = 0; n < 32; n++)
                if ((field.list >> n) & 1) {
                    if (!first) text += ',';
                    text += std::to_string(n);
                    first = false;
                }
        }
    }
    return text;
}

using CheckRun = void (*)(check::Bench&, check::CheckResult&);

class CheckFailures : public ::testing::Test {
protected:
    void SetUp() override { fitCard(0x220); }
    void TearDown() override { emptyBus(); }

    // Runs one check as gus-check does: after detect, the reset and banks.
    const check::CheckResult& resultOf(CheckRun run) {
        check::Progress progress(false);
        check::Bench bench(progress);
        check::detect(bench, result_);
        EXPECT_EQ(bench.base, 0x220);
        GUSReset();
        check::banks(bench, result_);
        run(bench, result_);
        return result_;
    }

    std::vector<std::string> findingsOf(CheckRun run, check::Result expected) {
        const check::CheckResult& result = resultOf(run);
        EXPECT_EQ(result.result, expected);
        EXPECT_EQ(result.notShown(), 0u);
        std::vector<std::string> found;
        for (const check::Finding& f : result.findings()) found.push_back(placed(f));
        return found;
    }

    check::CheckResult result_;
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

// A fault in every voice names more bits than a result keeps: the result
// keeps the first ones and counts the others, and the report says so.
TEST_F(CheckFailures, MoreFindingsThanAResultKeepsAreCountedInTheReport) {
    // Bits 2 and 3 of the frequency register read 0 in every voice: 64 findings.
    setReadFault([](uint16_t port, uint16_t value, uint8_t, uint8_t index) -> uint16_t {
        return port == kDataLow && index == 0x81 ? value & ~0x000C : value;
    });
    const check::CheckResult& result = resultOf(check::registers);
    EXPECT_EQ(result.result, check::Result::Fail);
    ASSERT_EQ(result.findings().size(), check::CheckResult::kMaxFindings);
    EXPECT_EQ(result.notShown(), 64 - check::CheckResult::kMaxFindings);
    EXPECT_EQ(placed(result.findings()[0]), "register_bit register=1 voice=0 bit=2");
    EXPECT_EQ(placed(result.findings()[1]), "register_bit register=1 voice=0 bit=3");
    EXPECT_EQ(placed(result.findings().back()), "register_bit register=1 voice=15 bit=3");

    takeOutput();
    check::Report report;
    check::beginReport(report, false, check::CardFound{0x220, 1024});
    check::reportCheck(report, result);
    check::endReport(report);
    const std::string text = takeOutput();
    EXPECT_NE(text.find("register 0x01 voice 15 bit 3: wrote 0xffff, read 0xfff3\n"
                        "                 32 more findings not shown\n"
                        "1 of 1 checks failed.\n"),
              std::string::npos)
        << text;
}

// More faults of the bus, one row each: the check run, what the bus misreads
// (or where a write also lands) and exactly the findings it must name.
struct BusFault {
    std::string name;
    CheckRun run;
    ReadFault read;
    Bleed bleed;
    std::vector<std::string> expected;
    card::Faults card = {};  // the card's own faults
};

void PrintTo(const BusFault& c, std::ostream* os) { *os << c.name; }

class BusFaults : public CheckFailures, public ::testing::WithParamInterface<BusFault> {};

TEST_P(BusFaults, NameExactlyTheirPlaces) {
    emptyBus();
    fitCard(0x220, 0x100000, GetParam().card);
    setReadFault(GetParam().read);
    setBleed(GetParam().bleed);
    EXPECT_EQ(findingsOf(GetParam().run, check::Result::Fail), GetParam().expected);
}

constexpr uint16_t kVoiceSelect = 0x322;
constexpr uint16_t kRegisterSelect = 0x323;

// A read fault on one register of one voice: read maps the value.
ReadFault onRegister(uint16_t port, uint8_t index, uint8_t voice, uint16_t (*read)(uint16_t)) {
    return [=](uint16_t p, uint16_t value, uint8_t v, uint8_t i) -> uint16_t {
        return p == port && i == index && v == voice ? read(value) : value;
    };
}

const BusFault kBusFaults[] = {
    {"voice_select_bit4_low",
     check::registers,
     [](uint16_t port, uint16_t value, uint8_t, uint8_t) -> uint16_t {
         return port == kVoiceSelect && value == 0x13 ? 0x03 : value;
     },
     nullptr,
     {"register_bit register=258 voice=19 bit=4"}},
    // The register select port forgets bit 7: only the read indices show it.
    {"register_select_bit7_low",
     check::registers,
     [](uint16_t port, uint16_t value, uint8_t, uint8_t) -> uint16_t {
         return port == kRegisterSelect ? value & 0x7F : value;
     },
     nullptr,
     {"register_bit register=259 voice=0 bit=7"}},
    // Bit 3 of a frequency reads bit 2 ORed in (only 0x5555 shows it) on
    // voice 8, ANDed in (only 0xAAAA shows it) on voice 9.
    {"frequency_bits_coupled",
     check::registers,
     [](uint16_t port, uint16_t value, uint8_t voice, uint8_t index) -> uint16_t {
         if (port != kDataLow || index != 0x81) return value;
         if (voice == 8) return static_cast<uint16_t>(value | ((value & 0x04) << 1));
         if (voice == 9) return static_cast<uint16_t>(value & ~(~(value << 1) & 0x08));
         return value;
     },
     nullptr,
     {"register_bit register=1 voice=8 bit=3", "register_bit register=1 voice=9 bit=3"}},
    {"volume_bit5_high",
     check::registers,
     onRegister(kDataLow, 0x89, 30, [](uint16_t v) -> uint16_t { return v | 0x20; }),
     nullptr,
     {"register_bit register=9 voice=30 bit=5"}},
    // Voice 0's ramp rate writes land in voice 31, the farthest voice.
    {"ramp_rate_bleeds_far",
     check::registers,
     nullptr,
     [](uint8_t voice, uint8_t index) -> std::optional<uint8_t> {
         if (voice == 0 && index == 0x06) return 31;
         return std::nullopt;
     },
     {"register_bit register=6 voice=31 bit=0", "register_bit register=6 voice=31 bit=1",
      "register_bit register=6 voice=31 bit=2", "register_bit register=6 voice=31 bit=3",
      "register_bit register=6 voice=31 bit=4", "register_bit register=6 voice=31 bit=5",
      "register_bit register=6 voice=31 bit=6", "register_bit register=6 voice=31 bit=7"}},
    // Voice 11's mode shows it stopped while it loops forward.
    {"loop_shows_stopped",
     check::voices,
     onRegister(kDataHigh, 0x80, 11, [](uint16_t v) -> uint16_t { return (v & 0x58) == 0x08 ? v | 0x01 : v; }),
     nullptr,
     {"voice_feature voice=11 feature=loop"}},
    // Voice 11's mode never shows it stopped at the end of a voice without a loop.
    {"stop_never_shows",
     check::voices,
     onRegister(kDataHigh, 0x80, 11, [](uint16_t v) -> uint16_t { return (v & 0x18) == 0 ? v & ~0x01 : v; }),
     nullptr,
     {"voice_feature voice=11 feature=stop"}},
    // Address bit 14 of voice 12's position (bit 7 of its high part) reads 1:
    // the voice's home is 0x3000, so its short loop and the start of its
    // forward pass read 16 K samples high, past their loop ends (the passes
    // that run near 0x7000 have the bit set anyway).
    {"position_bit14_high",
     check::voices,
     onRegister(kDataLow, 0x8A, 12, [](uint16_t v) -> uint16_t { return v | 0x80; }),
     nullptr,
     {"voice_feature voice=12 feature=forward", "voice_feature voice=12 feature=loop"}},
    // Voice 21's ramp ends, but its volume reads short of the bound.
    {"ramp_short_of_its_bound",
     check::voices,
     onRegister(kDataLow, 0x89, 21, [](uint16_t v) -> uint16_t { return v & ~0x1000; }),
     nullptr,
     {"voice_feature voice=21 feature=ramp"}},
    // The address findings come in the order of their lowest lines.
    {"address_findings_by_line",
     check::addressBus,
     nullptr,
     nullptr,
     {"address_line_stuck line=2 value=", "address_lines_shorted lines=4,5,6", "address_lines_shorted lines=9,13",
      "address_line_stuck line=11 value="},
     {.addressStuckLow = 1u << 11, .addressStuckHigh = 1u << 2, .addressShorts = {{13, 9, true}, {6, 5}, {5, 4}}}},
};

INSTANTIATE_TEST_SUITE_P(Table, BusFaults, ::testing::ValuesIn(kBusFaults),
                         [](const ::testing::TestParamInfo<BusFault>& info) { return info.param.name; });

// The rate check needs a working voice among the first 14 (it runs at 14
// active voices): voice 13 will do, none will not.
TEST_F(CheckFailures, TheRateNeedsAWorkingVoiceAmongTheFirst14) {
    for (uint32_t dead : {0x1FFFu, 0x3FFFu}) {
        SCOPED_TRACE(dead);
        emptyBus();
        fitCard(0x220, 0x100000, {.deadVoices = dead});
        check::Progress progress(false);
        check::Bench bench(progress);
        check::detect(bench, result_);
        GUSReset();
        check::banks(bench, result_);
        check::voices(bench, result_);
        check::rate(bench, result_);
        const check::CheckResult& result = result_;
        if (dead == 0x1FFF) {
            EXPECT_EQ(result.result, check::Result::Pass);
            EXPECT_EQ(result.findings().size(), 2u);
        } else {
            EXPECT_EQ(result.result, check::Result::Skip);
            EXPECT_EQ(result.reason, "no working voice among the first 14");
            EXPECT_TRUE(result.findings().empty());
        }
    }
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
    const check::CheckResult& result = resultOf(check::rate);
    EXPECT_EQ(result.result, check::Result::Pass);
    ASSERT_EQ(result.findings().size(), 2u);
    for (const check::Finding& f : result.findings()) {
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
