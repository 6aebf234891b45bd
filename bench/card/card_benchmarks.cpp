// How fast the emulated card renders, as a multiple of real time, and what
// one access of its DRAM data port costs.
//
// Every benchmark but the renderer's runs the card on its virtual clock, so
// that a delay of one second renders exactly one second of sound as fast as
// the machine can. The renderer's run on the real clock: what its thread
// costs, and what its lock adds to a port access.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <thread>

#include "Card.h"
#include "Renderer.h"

namespace {

constexpr uint16_t kBase = 0x220;
constexpr uint16_t kSelectPort = kBase + 0x103;
constexpr uint16_t kDataLowPort = kBase + 0x104;
constexpr uint16_t kDataHighPort = kBase + 0x105;
constexpr uint16_t kDramPort = kBase + 0x107;

// Takes the frames and drops them.
class NullSink : public card::AudioSink {
public:
    void write(const int16_t* frames, std::size_t frameCount) override {
        benchmark::DoNotOptimize(frames);
        frames_ += frameCount;
    }
    std::size_t frames() const { return frames_; }

private:
    std::size_t frames_ = 0;
};

// A card running with its output on, a null sink listening.
class BenchCard {
public:
    explicit BenchCard(const card::Faults& faults = {}, card::ClockMode clock = card::ClockMode::Virtual)
        : card_(config(faults, clock)) {
        card_.addSink(&sink_);
        write8(0x4C, 0x03);
    }
    ~BenchCard() { card_.removeSink(&sink_); }

    card::Card& card() { return card_; }
    const NullSink& sink() const { return sink_; }

    void write8(uint8_t index, uint8_t value) {
        card_.outb(kSelectPort, index);
        card_.outb(kDataHighPort, value);
    }
    void write16(uint8_t index, uint16_t value) {
        card_.outb(kSelectPort, index);
        card_.outw(kDataLowPort, value);
    }
    void writeAddress(uint8_t highIndex, uint32_t address) {
        write16(highIndex, static_cast<uint16_t>((address >> 7) & 0x1FFF));
        write16(static_cast<uint8_t>(highIndex + 1), static_cast<uint16_t>((address & 0x7F) << 9));
    }
    void poke(uint32_t address, uint8_t value) {
        write16(0x43, static_cast<uint16_t>(address));
        write8(0x44, static_cast<uint8_t>(address >> 16));
        card_.outb(kDramPort, value);
    }

private:
    static card::Config config(const card::Faults& faults, card::ClockMode clock) {
        card::Config c;
        c.base = kBase;
        c.clock = clock;
        c.faults = faults;
        return c;
    }

    NullSink sink_;
    card::Card card_;
};

// A sine of 4096 samples at 0x10000, 8-bit, and the same at sample 0x40000
// (bank 1) in 16 bits.
constexpr uint32_t kSamples = 4096;
constexpr uint32_t kSample8 = 0x10000;
constexpr uint32_t kSample16 = 0x40000;

void loadSamples(BenchCard& bench) {
    for (uint32_t i = 0; i < kSamples; i++) {
        const double s = std::sin(2.0 * std::numbers::pi * i / 256.0);
        bench.poke(kSample8 + i, static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * s))));
        const auto word = static_cast<uint16_t>(static_cast<int16_t>(std::lround(20000 * s)));
        bench.poke(kSample16 + 2 * i, static_cast<uint8_t>(word));
        bench.poke(kSample16 + 2 * i + 1, static_cast<uint8_t>(word >> 8));
    }
}

// `voices` looping voices, each at its own pitch and balance.
void startVoices(BenchCard& bench, unsigned voices, bool sixteenBit) {
    bench.write8(0x0E, static_cast<uint8_t>(0xC0 | ((voices < 14 ? 14 : voices) - 1)));
    const uint32_t start = sixteenBit ? kSample16 : kSample8;
    for (unsigned v = 0; v < voices; v++) {
        bench.card().outb(kBase + 0x102, static_cast<uint8_t>(v));
        bench.write8(0x00, 0x03);
        bench.write16(0x01, static_cast<uint16_t>(300 + 37 * v));  // fractional steps, all different
        bench.writeAddress(0x02, start);
        bench.writeAddress(0x04, start + kSamples - 1);
        bench.writeAddress(0x0A, start + 64 * v);
        bench.write16(0x09, 0xE000);
        bench.write8(0x0C, static_cast<uint8_t>(v & 0x0F));
        bench.write8(0x00, static_cast<uint8_t>(sixteenBit ? 0x0C : 0x08));
    }
}

// One iteration renders one second of the card's sound.
void renderOneSecond(benchmark::State& state) {
    const auto voices = static_cast<unsigned>(state.range(0));
    const bool sixteenBit = state.range(1) != 0;
    BenchCard bench;
    loadSamples(bench);
    startVoices(bench, voices, sixteenBit);
    bench.card().delay(10);
    const std::size_t framesBefore = bench.sink().frames();
    for (auto _ : state) bench.card().delay(1000);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // 44100 when one iteration is one second of output.
    state.counters["frames_out"] = benchmark::Counter(static_cast<double>(bench.sink().frames() - framesBefore),
                                                      benchmark::Counter::kAvgIterations);
    state.SetLabel(sixteenBit ? "16-bit" : "8-bit");
}
BENCHMARK(renderOneSecond)
    ->ArgNames({"voices", "16bit"})
    ->ArgsProduct({{1, 14, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A 14-voice second with every voice ramping its volume a step every frame,
// the fastest ramp there is (the fade-out's rate).
void renderOneSecondRampingEveryFrame(benchmark::State& state) {
    BenchCard bench;
    loadSamples(bench);
    startVoices(bench, 14, false);
    for (unsigned v = 0; v < 14; v++) {
        bench.card().outb(kBase + 0x102, static_cast<uint8_t>(v));
        bench.write8(0x07, 0x80);
        bench.write8(0x08, 0xF0);
        bench.write8(0x06, 0x01);
        bench.write8(0x0D, 0x18);  // looping, bidirectional
    }
    for (auto _ : state) bench.card().delay(1000);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(renderOneSecondRampingEveryFrame)->Unit(benchmark::kMillisecond);

// ---- The port path: sound enabled (a sink attached), every voice stopped ----
// One iteration is one port access, so the time per iteration is the time per
// access.

void dramPortWrite(benchmark::State& state) {
    BenchCard bench;
    bench.poke(0x1234, 0);
    card::Card& card = bench.card();
    uint8_t value = 0;
    for (auto _ : state) card.outb(kDramPort, value++);
    benchmark::DoNotOptimize(card.peekDram(0x1234));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dramPortWrite);

void dramPortRead(benchmark::State& state) {
    BenchCard bench;
    bench.poke(0x1234, 0x5A);
    card::Card& card = bench.card();
    for (auto _ : state) benchmark::DoNotOptimize(card.inb(kDramPort));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dramPortRead);

// The same read on a card with faulty DRAM wiring (a bridged pair of address
// lines, an alias, a stuck data line): what the faults cost where they are.
// The healthy card's figure above must not change with them.
void dramPortReadFaultyWiring(benchmark::State& state) {
    card::Faults faults;
    faults.addressShorts = {{4, 9}};
    faults.aliasBytes = 0x40000;
    faults.dataStuckLow = 0x08;
    BenchCard bench(faults);
    bench.poke(0x1234, 0x5A);
    card::Card& card = bench.card();
    for (auto _ : state) benchmark::DoNotOptimize(card.inb(kDramPort));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dramPortReadFaultyWiring);

// A block transfer's byte, as the library moves it: the low address word,
// then the data byte.
void dramBlockByte(benchmark::State& state) {
    BenchCard bench;
    bench.write16(0x43, 0);
    bench.write8(0x44, 0);
    card::Card& card = bench.card();
    card.outb(kSelectPort, 0x43);
    uint16_t address = 0;
    for (auto _ : state) {
        card.outw(kDataLowPort, address);
        card.outb(kDramPort, static_cast<uint8_t>(address));
        address++;
    }
    state.SetItemsProcessed(2 * state.iterations());
    state.SetLabel("two accesses per iteration");
}
BENCHMARK(dramBlockByte);

// ---- The renderer, on the real clock ----

// The share of one core that the renderer's thread takes to play the voices
// while the program sleeps; one iteration is one second of wall time.
void rendererCoreShare(benchmark::State& state) {
    const auto voices = static_cast<unsigned>(state.range(0));
    const bool sixteenBit = state.range(1) != 0;
    BenchCard bench({}, card::ClockMode::Real);
    loadSamples(bench);
    startVoices(bench, voices, sixteenBit);
    card::Renderer renderer(bench.card());
    const auto cpuBefore = renderer.cpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::chrono::duration<double> cpu = renderer.cpuTime() - cpuBefore;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["core_percent"] = 100 * cpu.count() / wall.count();
    state.counters["frames_out_per_s"] = static_cast<double>(bench.sink().frames()) / wall.count();
    state.SetLabel(sixteenBit ? "16-bit" : "8-bit");
}
BENCHMARK(rendererCoreShare)
    ->ArgNames({"voices", "16bit"})
    ->ArgsProduct({{14, 32}, {0, 1}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The DRAM data port through the renderer's lock, while the renderer plays
// the card (a sink listens, every voice stopped): set against dramPortRead
// and dramPortWrite above.
void dramPortReadWithRenderer(benchmark::State& state) {
    BenchCard bench({}, card::ClockMode::Real);
    bench.poke(0x1234, 0x5A);
    card::Renderer renderer(bench.card());
    for (auto _ : state) benchmark::DoNotOptimize(renderer.inb(kDramPort));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dramPortReadWithRenderer);

void dramPortWriteWithRenderer(benchmark::State& state) {
    BenchCard bench({}, card::ClockMode::Real);
    bench.poke(0x1234, 0);
    card::Renderer renderer(bench.card());
    uint8_t value = 0;
    for (auto _ : state) renderer.outb(kDramPort, value++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dramPortWriteWithRenderer);

}  // namespace

BENCHMARK_MAIN();
