// The faults a repair bench finds, as the emulated card has them: address
// lines stuck or bridged, a bank decode that mirrors, misses or answers in
// part, data lines stuck or bridged, an oscillator off its rate, and a voice
// whose position never moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CardRig.h"

namespace card_test {
namespace {

constexpr uint32_t kKB = 1024;

// ---- The DRAM data port through faulty wiring ----

struct WiringCase {
    const char* name;
    card::Faults faults;
    uint32_t dramBytes;
    std::vector<std::pair<uint32_t, uint8_t>> writes;  // in this order
    std::vector<std::pair<uint32_t, uint8_t>> reads;   // what the port reads afterwards
};

void PrintTo(const WiringCase& c, std::ostream* out) { *out << c.name; }

class FaultyWiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(FaultyWiring, TheDataPortSeesTheFault) {
    const WiringCase& c = GetParam();
    card::Config config = virtualCard(c.dramBytes);
    config.faults = c.faults;
    CardRig rig(config);
    rig.run();
    for (auto [address, value] : c.writes) rig.poke(address, value);
    for (auto [address, value] : c.reads) EXPECT_EQ(hex(rig.peek(address)), hex(value)) << "at " << hex(address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultyWiring,
    ::testing::Values(
        WiringCase{"Healthy",
                   {},
                   1024 * kKB,
                   {{0x00000, 0x11}, {0x01000, 0x22}, {0xFFFFF, 0x33}},
                   {{0x00000, 0x11}, {0x01000, 0x22}, {0xFFFFF, 0x33}, {0x02000, 0x00}}},
        // A line stuck low folds each address with the line set onto the one without.
        WiringCase{"A12StuckLow",
                   {.addressStuckLow = 1u << 12},
                   1024 * kKB,
                   {{0x01000, 0x11}, {0x00000, 0x22}},
                   {{0x01000, 0x22}, {0x00000, 0x22}, {0x03000, 0x00}}},
        // A0 stuck high: the library's probe bytes at 0 and 1 land in one cell.
        WiringCase{"A0StuckHigh",
                   {.addressStuckHigh = 1},
                   1024 * kKB,
                   {{0x00000, 0xAA}, {0x00001, 0x55}},
                   {{0x00000, 0x55}, {0x00001, 0x55}}},
        WiringCase{"A19StuckLow",
                   {.addressStuckLow = 1u << 19},
                   1024 * kKB,
                   {{0x80123, 0x33}},
                   {{0x00123, 0x33}, {0x80123, 0x33}, {0xC0123, 0x00}}},
        // A19 stuck high on a 512 KB card: every access reaches the banks that are not fitted.
        WiringCase{"A19StuckHighOn512K",
                   {.addressStuckHigh = 1u << 19},
                   512 * kKB,
                   {{0x00000, 0x12}},
                   {{0x00000, 0xFF}, {0x40000, 0xFF}}},
        // Bridged lines carry their AND: 0x010 and 0x200 both reach 0x000, 0x210 stays.
        WiringCase{"A4ShortedToA9",
                   {.addressShorts = {{4, 9}}},
                   1024 * kKB,
                   {{0x00210, 0x66}, {0x00010, 0x44}, {0x00200, 0x55}, {0x00000, 0x77}},
                   {{0x00010, 0x77}, {0x00200, 0x77}, {0x00210, 0x66}}},
        // Two bridges sharing A2 make one group of three lines.
        WiringCase{"A1A2A3Bridged",
                   {.addressShorts = {{1, 2}, {2, 3}}},
                   1024 * kKB,
                   {{0x0000E, 0x10}, {0x00006, 0x20}, {0x00000, 0x30}},
                   {{0x0000E, 0x10}, {0x00006, 0x30}, {0x00008, 0x30}}},
        // A wired-OR bridge: 0x010 and 0x200 both reach 0x210, 0x000 stays.
        WiringCase{"A4ShortedToA9WiredOr",
                   {.addressShorts = {{4, 9, true}}},
                   1024 * kKB,
                   {{0x00000, 0x11}, {0x00210, 0x66}, {0x00010, 0x44}},
                   {{0x00000, 0x11}, {0x00200, 0x44}, {0x00210, 0x44}}},
        // A stuck line wins over its bridge.
        WiringCase{"A5StuckHighAndBridgedToA6",
                   {.addressStuckHigh = 1u << 5, .addressShorts = {{5, 6}}},
                   1024 * kKB,
                   {{0x00000, 0x01}, {0x00060, 0x02}},
                   {{0x00020, 0x01}, {0x00040, 0x01}, {0x00060, 0x02}}},
        // Only the lines below 256 KB reach the memory: every bank is the first one.
        WiringCase{"Alias256On1M",
                   {.aliasBytes = 256 * kKB},
                   1024 * kKB,
                   {{0x00123, 0x01}, {0x40123, 0x02}},
                   {{0x00123, 0x02}, {0x80123, 0x02}, {0xC0123, 0x02}}},
        WiringCase{"Alias512On1M",
                   {.aliasBytes = 512 * kKB},
                   1024 * kKB,
                   {{0x00123, 0x01}, {0x40123, 0x02}, {0x80123, 0x03}},
                   {{0x00123, 0x03}, {0x40123, 0x02}, {0xC0123, 0x02}}},
        WiringCase{"Alias256On512K",
                   {.aliasBytes = 256 * kKB},
                   512 * kKB,
                   {{0x40007, 0x5A}},
                   {{0x00007, 0x5A}, {0x80007, 0xFF}}},
        // A hole: bank 1 missing between fitted banks.
        WiringCase{"Bank1Absent",
                   {.absentBanks = 0x02},
                   1024 * kKB,
                   {{0x40000, 0x5A}, {0x80000, 0x6B}, {0x3FFFF, 0x7C}},
                   {{0x40000, 0xFF}, {0x7FFFF, 0xFF}, {0x80000, 0x6B}, {0x3FFFF, 0x7C}}},
        WiringCase{"Bank0Absent",
                   {.absentBanks = 0x01},
                   512 * kKB,
                   {{0x00000, 0x5A}, {0x40000, 0x6B}},
                   {{0x00000, 0xFF}, {0x40000, 0x6B}}},
        // Bank 2 answers in its first 128 KB only.
        WiringCase{"Bank2Partial128K",
                   {.partialBankBytes = {0, 0, 128 * kKB, 0}},
                   1024 * kKB,
                   {{0x80000, 0x01}, {0x9FFFF, 0x02}, {0xA0000, 0x03}},
                   {{0x80000, 0x01}, {0x9FFFF, 0x02}, {0xA0000, 0xFF}, {0xBFFFF, 0xFF}, {0xC0000, 0x00}}},
        WiringCase{"Bank0Partial1K",
                   {.partialBankBytes = {1 * kKB, 0, 0, 0}},
                   256 * kKB,
                   {{0x003FF, 0x01}, {0x00400, 0x02}},
                   {{0x003FF, 0x01}, {0x00400, 0xFF}}},
        // Stuck data lines spoil every byte the memory keeps, but not the
        // pulled-up bus where no memory answers.
        WiringCase{"D3StuckLow",
                   {.dataStuckLow = 0x08},
                   512 * kKB,
                   {{0x00100, 0xFF}, {0x00101, 0x08}},
                   {{0x00100, 0xF7}, {0x00101, 0x00}, {0x80000, 0xFF}}},
        WiringCase{
            "D0StuckHigh", {.dataStuckHigh = 0x01}, 1024 * kKB, {{0x00100, 0x00}}, {{0x00100, 0x01}, {0x00200, 0x01}}},
        WiringCase{"D7StuckHighD1StuckLow",
                   {.dataStuckLow = 0x02, .dataStuckHigh = 0x80},
                   1024 * kKB,
                   {{0x00100, 0x02}, {0x00101, 0x7F}},
                   {{0x00100, 0x80}, {0x00101, 0xFD}}},
        WiringCase{"D2ShortedToD5",
                   {.dataShorts = {{2, 5}}},
                   1024 * kKB,
                   {{0x00001, 0x04}, {0x00002, 0x20}, {0x00003, 0x24}, {0x00004, 0xDB}},
                   {{0x00001, 0x00}, {0x00002, 0x00}, {0x00003, 0x24}, {0x00004, 0xDB}}},
        // Crossed on the write path only: stored swapped, read back as stored.
        WiringCase{"D2CrossedWithD5OnWrites",
                   {.dataCrossedOnWrite = {{2, 5}}},
                   1024 * kKB,
                   {{0x00001, 0x04}, {0x00002, 0x20}, {0x00003, 0x24}, {0x00004, 0xFB}},
                   {{0x00001, 0x20}, {0x00002, 0x04}, {0x00003, 0x24}, {0x00004, 0xDF}}},
        // D7 sags on reads of bytes with seven or eight bits set, not on six.
        WiringCase{"D7Droops",
                   {.dataDroop = 0x80},
                   1024 * kKB,
                   {{0x00001, 0xFF}, {0x00002, 0xFE}, {0x00003, 0xFC}, {0x00004, 0x7F}, {0x00005, 0x80}},
                   {{0x00001, 0x7F}, {0x00002, 0x7E}, {0x00003, 0xFC}, {0x00004, 0x7F}, {0x00005, 0x80}}},
        // A cell that a read destroys: right once, then its complement; its
        // neighbour keeps its value.
        WiringCase{"ReadFlipsACell",
                   {.readFlipCell = 0x34567},
                   1024 * kKB,
                   {{0x34567, 0x5A}, {0x34568, 0x5A}},
                   {{0x34567, 0x5A}, {0x34567, 0xA5}, {0x34567, 0x5A}, {0x34568, 0x5A}, {0x34568, 0x5A}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultyWiring, AFaultyBankDecodeShowsInTheInspectionToo) {
    card::Config config = virtualCard();
    config.faults.aliasBytes = 256 * kKB;
    config.faults.absentBanks = 0x04;
    CardRig rig(config);
    rig.run();
    rig.poke(0x40055, 0xA5);
    EXPECT_EQ(rig.card().peekDram(0x00055), 0xA5);
    EXPECT_EQ(rig.card().peekDram(0xC0055), 0xA5);
    EXPECT_EQ(rig.card().peekDram(0x80055), 0xFF);
}

TEST(FaultyWiring, HeldInResetNothingAnswersThroughTheFaults) {
    card::Config config = virtualCard();
    config.faults.dataStuckLow = 0x01;
    config.faults.aliasBytes = 256 * kKB;
    CardRig rig(config);
    rig.poke(0x00010, 0x00);
    EXPECT_EQ(rig.peek(0x00010), 0xFF);
    rig.run();
    rig.poke(0x00010, 0x3F);
    EXPECT_EQ(rig.peek(0x40010), 0x3E);
}

// Voices play what the faulty data lines stored.
TEST(FaultyWiring, VoicesHearTheStuckDataBits) {
    card::Config config = virtualCard();
    config.faults.dataStuckHigh = 0x40;
    CardRig rig(config);
    rig.run();
    for (uint32_t a = 0x100; a < 0x140; a++) rig.poke(a, 0x00);  // silence, as written
    VoiceSetup v;
    v.loopStart = 0x100;
    v.loopEnd = 0x13F;
    v.position = 0x100;
    rig.play(v);
    rig.wait(CardRig::framesToNanoseconds(441));
    const std::vector<int16_t> left = rig.sink().channel(0, 100);
    ASSERT_FALSE(left.empty());
    for (int16_t s : left) ASSERT_GT(s, 0) << "0x40 in every byte is a positive level";
}

// ---- The oscillator ----

class RateError : public ::testing::TestWithParam<int32_t> {};

TEST_P(RateError, VoicesMoveFasterOrSlowerByThePpm) {
    const int32_t ppm = GetParam();
    card::Config config = virtualCard();
    config.faults.ratePpm = ppm;
    CardRig rig(config);
    rig.run();
    rig.setActiveVoices(14);
    VoiceSetup v;
    v.loopStart = 0;
    v.loopEnd = 0xFFFFF;
    v.volume = 0;
    rig.play(v);
    const uint32_t before = rig.position(0);
    rig.card().delay(1000);
    const uint32_t advance = rig.position(0) - before;
    const double expected = 44100.0 * (1.0 + ppm / 1e6);
    EXPECT_NEAR(advance, expected, 1.5) << ppm << " ppm";
}

INSTANTIATE_TEST_SUITE_P(Table, RateError, ::testing::Values(0, 5000, -12000, 100000, -100000), [](const auto& info) {
    const int32_t ppm = info.param;
    return (ppm < 0 ? "Minus" : "Plus") + std::to_string(ppm < 0 ? -ppm : ppm);
});

// The sound output stays at 44100 Hz of the card's time; a tone sounds off
// by the rate error, at any voice count.
class RateErrorSound : public ::testing::TestWithParam<std::pair<int32_t, unsigned>> {};

TEST_P(RateErrorSound, KeepsTheOutputRateAndShiftsThePitch) {
    const auto [ppm, voices] = GetParam();
    card::Config config = virtualCard();
    config.faults.ratePpm = ppm;
    CardRig rig(config);
    rig.run();
    rig.setActiveVoices(voices);
    const std::vector<uint8_t> tone = sine8(200, 100);  // two periods of 100 samples
    rig.load(0x2000, tone);
    VoiceSetup v;
    v.loopStart = 0x2000;
    v.loopEnd = 0x2000 + static_cast<uint32_t>(tone.size()) - 1;
    v.position = 0x2000;
    rig.play(v);
    rig.sink().clear();
    const uint64_t start = rig.card().timeNanoseconds();
    rig.card().delay(1000);
    const double seconds = static_cast<double>(rig.card().timeNanoseconds() - start) / 1e9;
    EXPECT_NEAR(static_cast<double>(rig.sink().frameCount()), kOutputRate * seconds, 2.0);
    const double nominal = kMasterRate / voices / 100.0;
    EXPECT_NEAR(toneFrequency(rig.sink().channel(0, 1000), kOutputRate), nominal * (1.0 + ppm / 1e6), nominal * 0.0005);
}

INSTANTIATE_TEST_SUITE_P(Table, RateErrorSound,
                         ::testing::Values(std::pair{0, 14u}, std::pair{20000, 14u}, std::pair{-30000, 14u},
                                           std::pair{50000, 32u}, std::pair{-100000, 20u}, std::pair{-100000, 32u}),
                         [](const auto& info) {
                             const int32_t ppm = info.param.first;
                             return (ppm < 0 ? "Minus" : "Plus") + std::to_string(ppm < 0 ? -ppm : ppm) + "At" +
                                    std::to_string(info.param.second) + "Voices";
                         });

TEST(RateError, TheBusAndDelaysKeepTheirTime) {
    card::Config config = virtualCard();
    config.faults.ratePpm = 100000;
    CardRig rig(config);
    const uint64_t before = rig.card().timeNanoseconds();
    rig.card().delay(10);
    EXPECT_EQ(rig.card().timeNanoseconds() - before, 10'000'000u);
}

// ---- A dead voice ----

class DeadVoice : public ::testing::TestWithParam<unsigned> {};

TEST_P(DeadVoice, NeverMovesWhileTheOthersDo) {
    const auto dead = static_cast<uint8_t>(GetParam());
    card::Config config = virtualCard();
    config.faults.deadVoices = 1u << dead;
    CardRig rig(config);
    rig.run();
    rig.setActiveVoices(32);
    const uint8_t voices[] = {static_cast<uint8_t>((dead + 31) % 32), dead, static_cast<uint8_t>((dead + 1) % 32)};
    for (uint8_t voice : voices) {
        VoiceSetup v;
        v.voice = voice;
        v.mode = 0;  // no loop: a live voice stops at its end
        v.loopStart = 0x1000;
        v.loopEnd = 0x1100;
        v.position = 0x1000;
        rig.play(v);
    }
    rig.card().delay(100);  // about 1900 frames, far past the end
    for (uint8_t voice : voices) {
        rig.selectVoice(voice);
        SCOPED_TRACE("voice " + std::to_string(voice));
        if (voice == dead) {
            EXPECT_EQ(rig.position(voice), 0x1000u);
            EXPECT_EQ(rig.read8(0x80) & kStopped, 0) << "it never reaches its end";
            EXPECT_EQ(rig.read16(0x81), 1024) << "the frequency reads back as written";
        } else {
            EXPECT_EQ(rig.position(voice), 0x1100u);
            EXPECT_EQ(rig.read8(0x80) & kStopped, kStopped);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, DeadVoice, ::testing::Values(0u, 3u, 31u),
                         [](const auto& info) { return "Voice" + std::to_string(info.param); });

// ---- A voice that ignores its direction bit ----

TEST(NoBackward, CountsUpSetBackwardWhileItsNeighboursCountDown) {
    card::Config config = virtualCard();
    config.faults.noBackwardVoices = 1u << 5;
    CardRig rig(config);
    rig.run();
    rig.setActiveVoices(32);
    for (uint8_t voice : {4, 5, 6}) {
        VoiceSetup v;
        v.voice = voice;
        v.mode = kLoop | kBackward;
        v.loopStart = 0x1000;
        v.loopEnd = 0x2000;
        v.position = 0x1800;
        rig.play(v);
    }
    rig.card().delay(10);  // about 190 frames, one sample each
    for (uint8_t voice : {4, 5, 6}) {
        SCOPED_TRACE("voice " + std::to_string(voice));
        const uint32_t position = rig.position(voice);
        if (voice == 5)
            EXPECT_GT(position, 0x1800u);
        else
            EXPECT_LT(position, 0x1800u);
        EXPECT_GT(position, 0x1700u);
        EXPECT_LT(position, 0x1900u);
        rig.selectVoice(voice);
        EXPECT_EQ(rig.read8(0x80) & kBackward, kBackward) << "the bit reads back as written";
    }
}

}  // namespace
}  // namespace card_test
