/*
 * Checks parseSettings, which turns one setting string into either a Settings value or a
 * SettingsError. Three tables of cases drive three parameterised tests: accepted settings and
 * their values, accepted fault keys and the card faults they produce, and rejected settings with
 * the text the error must mention. Each test parses its string afresh, first asserts which
 * alternative the result holds, and then reads that alternative. The table of rejected settings
 * comes in two instantiations that share one test body, the second covering mainly the fault keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Settings.h"

namespace {

using platform::AudioMode;
using platform::BackEnd;
using platform::parseSettings;
using platform::Settings;
using platform::SettingsError;

// One accepted setting and the value expected in each field the test compares. A row spells out
// its defaults too, so a changed default shows up as a failure in the rows that leave that key
// out.
struct GoodCase {
    const char* setting;
    BackEnd backEnd;
    // Empty when the setting says base=none. That differs from base=0, which must yield an address
    // of zero.
    std::optional<uint16_t> base;
    uint32_t dramBytes;
    card::ClockMode clock;
    AudioMode audio;
    const char* trace;
    const char* wav;
    // Expected in the order the keys are written, with stuck0 and stuck1 entries sharing one list;
    // readsOne tells them apart.
    std::vector<card::StuckBits> stuck;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// GoodCase. Without it, a failing case would be printed as raw bytes instead of as its setting.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << '"' << c.setting << '"'; }

class GoodSettings : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodSettings, ParseToTheirValues) {
    const GoodCase& expected = GetParam();
    auto parsed = parseSettings(expected.setting);
    // The streamed std::get is evaluated only when the assertion fails, that is, when the result
    // does hold an error. On success it is skipped and cannot throw. The assertion is fatal, so
    // the std::get<Settings> below is not reached with the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<SettingsError>(parsed).message;
    const Settings& s = std::get<Settings>(parsed);
    EXPECT_EQ(s.backEnd, expected.backEnd);
    EXPECT_EQ(s.card.base, expected.base);
    EXPECT_EQ(s.card.dramBytes, expected.dramBytes);
    EXPECT_EQ(s.card.clock, expected.clock);
    EXPECT_EQ(s.audio, expected.audio);
    EXPECT_EQ(s.tracePath, expected.trace);
    EXPECT_EQ(s.wavPath, expected.wav);
    // Fatal on purpose of safety: the loop indexes expected.stuck by the parsed list's size, so
    // unequal sizes would read past the end of the shorter one.
    ASSERT_EQ(s.card.stuck.size(), expected.stuck.size());
    for (std::size_t i = 0; i < s.card.stuck.size(); ++i) {
        // The streamed index tells which entry of the list differed.
        EXPECT_EQ(s.card.stuck[i].address, expected.stuck[i].address) << i;
        EXPECT_EQ(s.card.stuck[i].mask, expected.stuck[i].mask) << i;
        EXPECT_EQ(s.card.stuck[i].readsOne, expected.stuck[i].readsOne) << i;
    }
}

constexpr auto E = BackEnd::Emulated;
constexpr auto Real = card::ClockMode::Real;
constexpr auto Virtual = card::ClockMode::Virtual;
// The memory size expected when no dram key is given. The key counts in units of 1024 bytes, so
// dram=0x400 gives 1024 * 1024 = 0x100000, the same as the default, and dram=768 gives 0xC0000.
constexpr uint32_t MB = 0x100000;

// Numbers may be decimal or hexadecimal with either 0x or 0X: base=608 must give 0x260. The base
// rows reach both ends of 16 bits, 0 and 0xffff. In the row with three stuck keys, stuck1=4096:255
// becomes address 4096, mask 0xFF, readsOne true, and the entries keep their written order
// although stuck0 sits between two stuck1 keys. A path may contain a space, as the trace row
// shows.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodSettings,
    testing::Values(
        GoodCase{"", E, 0x220, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated", E, 0x220, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=0x240", E, 0x240, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=0X2A0", E, 0x2A0, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=608", E, 0x260, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=0", E, 0, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=0xffff", E, 0xFFFF, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:base=none", E, std::nullopt, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:dram=0", E, 0x220, 0, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:dram=256", E, 0x220, 0x40000, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:dram=512", E, 0x220, 0x80000, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:dram=768", E, 0x220, 0xC0000, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:dram=0x400", E, 0x220, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:clock=virtual", E, 0x220, MB, Virtual, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:clock=real,audio=live", E, 0x220, MB, Real, AudioMode::Live, "", "", {}},
        GoodCase{"emulated:audio=none", E, 0x220, MB, Real, AudioMode::None, "", "", {}},
        GoodCase{"emulated:audio=auto,clock=virtual", E, 0x220, MB, Virtual, AudioMode::Auto, "", "", {}},
        GoodCase{"emulated:trace=/tmp/a b.trace", E, 0x220, MB, Real, AudioMode::Auto, "/tmp/a b.trace", "", {}},
        GoodCase{"emulated:wav=out.wav", E, 0x220, MB, Real, AudioMode::Auto, "", "out.wav", {}},
        GoodCase{"emulated:stuck0=0x1000:0x10", E, 0x220, MB, Real, AudioMode::Auto, "", "", {{0x1000, 0x10, false}}},
        GoodCase{"emulated:stuck1=4096:255,stuck0=0xfffff:1,stuck1=0:0x80",
                 E,
                 0x220,
                 MB,
                 Real,
                 AudioMode::Auto,
                 "",
                 "",
                 {{4096, 0xFF, true}, {0xFFFFF, 0x01, false}, {0, 0x80, true}}},
        GoodCase{"emulated:base=0x210,dram=512,stuck0=7:3,trace=t,clock=virtual,audio=none,wav=w",
                 E,
                 0x210,
                 0x80000,
                 Virtual,
                 AudioMode::None,
                 "t",
                 "w",
                 {{7, 3, false}}},
        GoodCase{"ports", BackEnd::Ports, 0x220, MB, Real, AudioMode::Auto, "", "", {}},
        GoodCase{"ports:trace=real.trace", BackEnd::Ports, 0x220, MB, Real, AudioMode::Auto, "real.trace", "", {}}));

// One setting that must be refused, together with text that has to appear in the error message.
struct BadCase {
    const char* setting;
    // Matched as a plain substring. Rows with escaped quotes also require the quotes in the
    // message, which separates a complaint about a key, "base", from one about a key with its
    // value, "base=".
    const char* named;  // the part of the setting the message must name
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << '"' << c.setting << '"'; }

class BadSettings : public testing::TestWithParam<BadCase> {};

TEST_P(BadSettings, GiveOneLineNamingTheBadPart) {
    auto parsed = parseSettings(GetParam().setting);
    ASSERT_TRUE(std::holds_alternative<SettingsError>(parsed));
    const std::string& message = std::get<SettingsError>(parsed).message;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this prefix.
    EXPECT_EQ(message.rfind("SONDREL_CARD", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().named), std::string::npos) << message;
}

// Many rows sit just outside an accepted limit: base=65536 is one more than 16 bits hold, stuck1
// address 0x100000 is one past the accepted 0xfffff, and mask 0x100 needs a ninth bit. A zero mask
// is refused as well. Names are case-sensitive, and spaces around a number are not trimmed.
// Repeating dram is an error, unlike the stuck keys, which may repeat. Some rows combine keys that
// are valid alone, such as clock=virtual with audio=live. The ports back end accepts trace but
// refuses base.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    testing::Values(
        BadCase{"emulate", "\"emulate\""}, BadCase{"Emulated", "\"Emulated\""}, BadCase{"port", "\"port\""},
        BadCase{" emulated", "\" emulated\""}, BadCase{":base=0x220", "\"\""}, BadCase{"emulated:", "\"emulated:\""},
        BadCase{"emulated:base", "\"base\""}, BadCase{"emulated:base=0x220,", "stray comma"},
        BadCase{"emulated:,base=0x220", "stray comma"}, BadCase{"emulated:bsae=0x220", "\"bsae\""},
        BadCase{"emulated:Base=0x220", "\"Base\""}, BadCase{"emulated:base=", "\"base=\""},
        BadCase{"emulated:base=0x", "\"base=0x\""}, BadCase{"emulated:base=0x22g", "\"base=0x22g\""},
        BadCase{"emulated:base=0x10000", "\"base=0x10000\""}, BadCase{"emulated:base=65536", "\"base=65536\""},
        BadCase{"emulated:base=-1", "\"base=-1\""}, BadCase{"emulated:base=+544", "\"base=+544\""},
        BadCase{"emulated:base= 544", "\"base= 544\""}, BadCase{"emulated:base=0x220 ", "\"base=0x220 \""},
        BadCase{"emulated:base=NONE", "\"base=NONE\""},
        BadCase{"emulated:base=99999999999999999999999", "\"base=99999999999999999999999\""},
        BadCase{"emulated:dram=300", "\"dram=300\""}, BadCase{"emulated:dram=2048", "\"dram=2048\""},
        BadCase{"emulated:dram=1M", "\"dram=1M\""}, BadCase{"emulated:dram=", "\"dram=\""},
        BadCase{"emulated:stuck0=0x1000", "\"stuck0=0x1000\""},
        BadCase{"emulated:stuck0=0x1000:", "\"stuck0=0x1000:\""}, BadCase{"emulated:stuck0=:0x10", "\"stuck0=:0x10\""},
        BadCase{"emulated:stuck1=0x100000:1", "\"stuck1=0x100000:1\""},
        BadCase{"emulated:stuck1=0:0x100", "\"stuck1=0:0x100\""}, BadCase{"emulated:stuck1=0:0", "\"stuck1=0:0\""},
        BadCase{"emulated:stuck2=0:1", "\"stuck2\""}, BadCase{"emulated:clock=fast", "\"clock=fast\""},
        BadCase{"emulated:audio=on", "\"audio=on\""}, BadCase{"emulated:trace=", "\"trace=\""},
        BadCase{"emulated:wav=", "\"wav=\""}, BadCase{"emulated:dram=256,dram=512", "\"dram\""},
        BadCase{"emulated:clock=virtual,audio=live", "audio=live"}, BadCase{"ports:base=0x220", "\"base\""},
        BadCase{"ports:trace=", "\"trace=\""}, BadCase{"ports:", "\"ports:\""}));

// ---- The fault keys of the emulated card ----

struct FaultCase {
    // A setting made of fault keys and the faults it must produce. Rows name just the fault fields
    // they change; the rest keep the defaults of card::Faults, so the test also catches a key that
    // disturbs an unrelated field.
    const char* setting;
    card::Faults expected;
    // Defaults to the full size so that a row states it only when it also sets dram, as the
    // alias=512,dram=768 row does.
    uint32_t dramBytes = MB;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << '"' << c.setting << '"'; }

class FaultSettings : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultSettings, ParseToTheirFaults) {
    const FaultCase& c = GetParam();
    auto parsed = parseSettings(c.setting);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<SettingsError>(parsed).message;
    // Refers into parsed, which must therefore outlive it. The variable hides the namespace of the
    // same name for plain uses, but card::Faults below still resolves, because lookup before ::
    // ignores variables.
    const card::Config& card = std::get<Settings>(parsed).card;
    const card::Faults& f = card.faults;
    const card::Faults& e = c.expected;
    EXPECT_EQ(card.dramBytes, c.dramBytes);
    EXPECT_EQ(f.addressStuckLow, e.addressStuckLow);
    EXPECT_EQ(f.addressStuckHigh, e.addressStuckHigh);
    // Compares whole lists, so both the order of the shorts and the order of the two lines within
    // each one matter: 19:0 is expected as {19, 0}, not sorted.
    EXPECT_EQ(f.addressShorts, e.addressShorts);
    EXPECT_EQ(f.aliasBytes, e.aliasBytes);
    EXPECT_EQ(f.absentBanks, e.absentBanks);
    EXPECT_EQ(f.partialBankBytes, e.partialBankBytes);
    EXPECT_EQ(f.dataStuckLow, e.dataStuckLow);
    EXPECT_EQ(f.dataStuckHigh, e.dataStuckHigh);
    EXPECT_EQ(f.dataShorts, e.dataShorts);
    EXPECT_EQ(f.dataCrossedOnWrite, e.dataCrossedOnWrite);
    EXPECT_EQ(f.dataDroop, e.dataDroop);
    EXPECT_EQ(f.readFlipCell, e.readFlipCell);
    EXPECT_EQ(f.ratePpm, e.ratePpm);
    EXPECT_EQ(f.deadVoices, e.deadVoices);
    EXPECT_EQ(f.noBackwardVoices, e.noBackwardVoices);
}

// Keys that take a line, bit, bank or voice number build a mask, and repeats add to it: dead_voice
// 0, 31 and 0x10 set bits 0, 31 and 16, giving 0x80010001. A short across three lines becomes a
// chain of pairs, so 4:5:0x10 yields {4, 5} and {5, 16}. bank_partial=3:255 puts 255 * 1024 bytes
// at index 3, whatever order the banks are written in. The rate takes a sign, and -0 must equal
// the default.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultSettings,
    testing::Values(
        FaultCase{"emulated", {}}, FaultCase{"emulated:addr_stuck0=0", {.addressStuckLow = 1}},
        FaultCase{"emulated:addr_stuck1=19,addr_stuck0=0x0c",
                  {.addressStuckLow = 1u << 12, .addressStuckHigh = 1u << 19}},
        FaultCase{"emulated:addr_stuck0=3,addr_stuck0=7", {.addressStuckLow = (1u << 3) | (1u << 7)}},
        FaultCase{"emulated:addr_short=4:9,addr_short=19:0", {.addressShorts = {{4, 9}, {19, 0}}}},
        FaultCase{"emulated:addr_short=4:5:0x10", {.addressShorts = {{4, 5}, {5, 16}}}},
        FaultCase{"emulated:addr_short_or=1:2,addr_short=3:4", {.addressShorts = {{1, 2, true}, {3, 4}}}},
        FaultCase{"emulated:alias=256", {.aliasBytes = 0x40000}},
        FaultCase{"emulated:alias=512,dram=768", {.aliasBytes = 0x80000}, 0xC0000},
        FaultCase{"emulated:bank_absent=1,bank_absent=0", {.absentBanks = 0x03}},
        FaultCase{"emulated:bank_partial=3:255,bank_partial=0:1", {.partialBankBytes = {1024, 0, 0, 255 * 1024}}},
        FaultCase{"emulated:data_stuck0=7,data_stuck1=0,data_stuck1=5", {.dataStuckLow = 0x80, .dataStuckHigh = 0x21}},
        FaultCase{"emulated:data_short=2:5", {.dataShorts = {{2, 5}}}},
        FaultCase{"emulated:data_cross=2:5,data_cross=0:7", {.dataCrossedOnWrite = {{2, 5}, {0, 7}}}},
        FaultCase{"emulated:data_droop=7,data_droop=0", {.dataDroop = 0x81}},
        FaultCase{"emulated:read_flip=0xfffff", {.readFlipCell = 0xFFFFF}},
        FaultCase{"emulated:rate=250", {.ratePpm = 250}}, FaultCase{"emulated:rate=+100000", {.ratePpm = 100000}},
        FaultCase{"emulated:rate=-100000", {.ratePpm = -100000}}, FaultCase{"emulated:rate=-1500", {.ratePpm = -1500}},
        FaultCase{"emulated:rate=-0", {}},
        FaultCase{"emulated:dead_voice=0,dead_voice=31,dead_voice=0x10", {.deadVoices = 0x80010001}},
        FaultCase{"emulated:no_backward=2,no_backward=30", {.noBackwardVoices = 0x40000004}}));

// Reuses the BadSettings test; the FaultKeys prefix keeps these test names distinct from the Table
// ones. Repeatable keys still refuse the same number twice, and a line cannot be stuck both low
// and high; the error names the later entry. Shorts of the two kinds may not share a line, as with
// 1:2 and 2:3. Other rows depend on the memory size: alias must be smaller than dram, so 512 fails
// with dram=512 though it passes with 768, and bank 2 does not exist when dram=512 leaves banks 0
// and 1.
INSTANTIATE_TEST_SUITE_P(
    FaultKeys, BadSettings,
    testing::Values(
        BadCase{"emulated:addr_stuck0=20", "\"addr_stuck0=20\""}, BadCase{"emulated:addr_stuck1=", "\"addr_stuck1=\""},
        BadCase{"emulated:addr_stuck1=-1", "\"addr_stuck1=-1\""},
        BadCase{"emulated:addr_stuck0=3,addr_stuck1=3", "\"addr_stuck1=3\""},
        BadCase{"emulated:addr_stuck0=3,addr_stuck0=3", "\"addr_stuck0=3\""},
        BadCase{"emulated:addr_short=4", "\"addr_short=4\""}, BadCase{"emulated:addr_short=4:4", "\"addr_short=4:4\""},
        BadCase{"emulated:addr_short=4:20", "\"addr_short=4:20\""},
        BadCase{"emulated:addr_short=:1", "\"addr_short=:1\""},
        BadCase{"emulated:addr_short=4:5:4", "\"addr_short=4:5:4\""},
        BadCase{"emulated:addr_short=4:5:", "\"addr_short=4:5:\""},
        BadCase{"emulated:addr_short_or=7", "\"addr_short_or=7\""},
        BadCase{"emulated:addr_short=1:2,addr_short_or=2:3", "\"addr_short_or=2:3\""},
        BadCase{"emulated:alias=128", "\"alias=128\""}, BadCase{"emulated:alias=768", "\"alias=768\""},
        BadCase{"emulated:alias=1024", "\"alias=1024\""}, BadCase{"emulated:alias=256,alias=512", "\"alias\""},
        BadCase{"emulated:alias=512,dram=512", "alias=512"}, BadCase{"emulated:dram=256,alias=256", "alias=256"},
        BadCase{"emulated:bank_absent=4", "\"bank_absent=4\""},
        BadCase{"emulated:bank_absent=1,bank_absent=1", "\"bank_absent=1\""},
        BadCase{"emulated:bank_absent=2,dram=512", "bank 2"}, BadCase{"emulated:bank_partial=1", "\"bank_partial=1\""},
        BadCase{"emulated:bank_partial=1:0", "\"bank_partial=1:0\""},
        BadCase{"emulated:bank_partial=1:256", "\"bank_partial=1:256\""},
        BadCase{"emulated:bank_partial=4:1", "\"bank_partial=4:1\""},
        BadCase{"emulated:bank_absent=1,bank_partial=1:8", "\"bank_partial=1:8\""},
        BadCase{"emulated:dram=256,bank_partial=3:8", "bank 3"}, BadCase{"emulated:data_stuck0=8", "\"data_stuck0=8\""},
        BadCase{"emulated:data_stuck1=2,data_stuck0=2", "\"data_stuck0=2\""},
        BadCase{"emulated:data_short=1:1", "\"data_short=1:1\""},
        BadCase{"emulated:data_short=1:8", "\"data_short=1:8\""}, BadCase{"emulated:rate=", "\"rate=\""},
        BadCase{"emulated:data_cross=3:3", "\"data_cross=3:3\""}, BadCase{"emulated:data_cross=3", "\"data_cross=3\""},
        BadCase{"emulated:data_droop=8", "\"data_droop=8\""},
        BadCase{"emulated:data_droop=7,data_droop=7", "\"data_droop=7\""},
        BadCase{"emulated:read_flip=0x100000", "\"read_flip=0x100000\""},
        BadCase{"emulated:read_flip=1,read_flip=2", "\"read_flip\""},
        BadCase{"emulated:rate=100001", "\"rate=100001\""}, BadCase{"emulated:rate=-100001", "\"rate=-100001\""},
        BadCase{"emulated:rate=0x10", "\"rate=0x10\""}, BadCase{"emulated:rate=1.5", "\"rate=1.5\""},
        BadCase{"emulated:rate=+-5", "\"rate=+-5\""},
        BadCase{"emulated:rate=99999999999999999999", "\"rate=99999999999999999999\""},
        BadCase{"emulated:rate=5,rate=6", "\"rate\""}, BadCase{"emulated:dead_voice=32", "\"dead_voice=32\""},
        BadCase{"emulated:dead_voice=5,dead_voice=5", "\"dead_voice=5\""},
        BadCase{"emulated:no_backward=32", "\"no_backward=32\""},
        BadCase{"emulated:no_backward=1,no_backward=1", "\"no_backward=1\""},
        BadCase{"emulated:addr_stuk0=1", "\"addr_stuk0\""}, BadCase{"ports:rate=5", "\"rate\""}));

}  // namespace
