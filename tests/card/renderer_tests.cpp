// The renderer and its lock: the program's side and the renderer's exclude
// each other, and a renderer keeps a real-clock card's sinks fed while
// nobody touches the card. Small, so that the thread checker's build runs
// them too.
#include "AsymmetricLock.h"
#include "Card.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// Both sides change one plain counter, the renderer's side with a gap
// between its read and its write: an update lost to the other side shows
// as a count short of the sum.
TEST(AsymmetricLock, TheTwoSidesExcludeEachOther) {
    card::AsymmetricLock lock;
    uint64_t counter = 0;
    constexpr int kRendererTurns = 20000;
    std::atomic<bool> programBusy{false};
    std::atomic<bool> rendererDone{false};
    std::thread renderer([&] {
        while (!programBusy.load(std::memory_order_acquire)) std::this_thread::yield();
        for (int i = 0; i < kRendererTurns; ++i) {
            lock.lock();
            const uint64_t seen = counter;
            // A gap the other side would fall into if it were let in.
            for (int spin = 0; spin < 50; ++spin) asm volatile("" ::: "memory");
            counter = seen + 1;
            lock.unlock();
        }
        rendererDone.store(true, std::memory_order_release);
    });
    uint64_t programTurns = 0;
    while (!rendererDone.load(std::memory_order_acquire)) {
        const card::AsymmetricLock::Inside inside(lock);
        ++counter;
        ++programTurns;
        programBusy.store(true, std::memory_order_release);
    }
    renderer.join();
    EXPECT_EQ(counter, programTurns + kRendererTurns);
}

// Counts what reaches it, and wakes a waiting test at the count it waits for.
class CountingSink final : public card::AudioSink {
public:
    void write(const int16_t*, std::size_t frameCount) override {
        const std::lock_guard<std::mutex> guard(mutex_);
        frames_ += frameCount;
        arrived_.notify_all();
    }
    // False when they have not come after a long while (a limit against a
    // hang, not a measurement).
    bool awaitFrames(std::size_t frames) {
        std::unique_lock<std::mutex> guard(mutex_);
        return arrived_.wait_for(guard, std::chrono::seconds(30), [&] { return frames_ >= frames; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t frames_ = 0;
};

// With nobody at its ports, a real-clock card under a renderer goes on
// handing its sound to the sinks; the test waits for a tenth of a second's
// worth.
TEST(Renderer, FeedsTheSinksWhileNobodyTouchesTheCard) {
    card::Config config;
    config.clock = card::ClockMode::Real;
    card::Card card(config);
    CountingSink sink;
    card.addSink(&sink);
    {
        card::Renderer renderer(card);
        EXPECT_TRUE(sink.awaitFrames(card::AudioSink::kRate / 10)) << "the sinks got no sound";
    }
    card.removeSink(&sink);
}

}  // namespace
