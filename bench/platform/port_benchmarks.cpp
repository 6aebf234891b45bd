// The port functions as the library calls them, on the emulated card: the
// cost of one access to the DRAM data port, with a sound sink attached and
// every voice stopped, as during a DRAM test or dump.
//
// The card comes from SONDREL_CARD like in any program; the run target sets
// it: real and virtual clock, no live sound, and the real clock with a WAV
// capture into /dev/null, where the renderer plays the card and every access
// goes through its lock (the label says "renderer").
#include <benchmark/benchmark.h>

#include <cstdint>

#include "GUS.h"
#include "Start.h"

namespace {

// Takes the frames and does nothing with them.
class NullSink final : public card::AudioSink {
public:
    void write(const int16_t*, std::size_t frameCount) override { frames_ += frameCount; }

private:
    std::size_t frames_ = 0;
};

// A reset card at DRAM address 0x12345 with a sink attached, for one benchmark.
class ResetCard {
public:
    explicit ResetCard(benchmark::State& state) : state_(state), card_(platform::running().emulatedCard()) {
        if (!card_) {
            state.SkipWithError("not the emulated card");
            return;
        }
        if (!DetectGUS()) {
            state.SkipWithError("no card found");
            card_ = nullptr;
            return;
        }
        GUSReset();
        onTheCard([this] { card_->addSink(&sink_); });
        GUSPoke(0x12345, 0x5A);  // leaves the address registers there
        if (platform::running().renderer()) state.SetLabel("renderer");
    }
    ~ResetCard() {
        if (card_)
            onTheCard([this] {
                card_->flush();
                card_->removeSink(&sink_);
            });
    }
    ResetCard(const ResetCard&) = delete;
    ResetCard& operator=(const ResetCard&) = delete;
    bool ready() const { return card_ != nullptr; }
    // The card may be called directly (no renderer plays it); else the
    // benchmark is skipped.
    bool direct() {
        if (!platform::running().renderer()) return true;
        state_.SkipWithError("the renderer plays the card: it is reached only through the port functions");
        return false;
    }
    card::Card& card() const { return *card_; }

private:
    // What the benchmark does with the card itself, inside the renderer's
    // lock when one plays the card.
    template <class Action>
    static void onTheCard(Action action) {
        if (card::Renderer* renderer = platform::running().renderer()) {
            const card::AsymmetricLock::Inside inside(renderer->lock());
            action();
        } else {
            action();
        }
    }

    benchmark::State& state_;
    card::Card* card_;
    NullSink sink_;
};

void BM_InportbDramData(benchmark::State& state) {
    ResetCard card(state);
    if (!card.ready()) return;
    const uint16_t port = GUSDRAMIO;
    for (auto _ : state) benchmark::DoNotOptimize(inportb(port));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InportbDramData);

void BM_OutportbDramData(benchmark::State& state) {
    ResetCard card(state);
    if (!card.ready()) return;
    const uint16_t port = GUSDRAMIO;
    uint8_t value = 0;
    for (auto _ : state) {
        outportb(port, value++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutportbDramData);

// The same accesses made on the card itself: what the port layer adds is the
// difference to BM_InportbDramData and BM_OutportbDramData. Not while a
// renderer plays the card, which then is reached only through its lock.
void BM_CardInbDramData(benchmark::State& state) {
    ResetCard card(state);
    if (!card.ready() || !card.direct()) return;
    const uint16_t port = GUSDRAMIO;
    for (auto _ : state) benchmark::DoNotOptimize(card.card().inb(port));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CardInbDramData);

void BM_CardOutbDramData(benchmark::State& state) {
    ResetCard card(state);
    if (!card.ready() || !card.direct()) return;
    const uint16_t port = GUSDRAMIO;
    uint8_t value = 0;
    for (auto _ : state) {
        card.card().outb(port, value++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CardOutbDramData);

// A register write as the library makes it: select, then 16-bit data.
void BM_RegisterWrite(benchmark::State& state) {
    ResetCard card(state);
    if (!card.ready()) return;
    uint16_t value = 0;
    for (auto _ : state) {
        outportb(GUSCommand, 0x43);
        outport(GUSDataLo, value++);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterWrite);

}  // namespace

BENCHMARK_MAIN();
