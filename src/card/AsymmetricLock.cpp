#include "AsymmetricLock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace card {
namespace {

long membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

// True when the renderer's side can make the other threads pass a barrier:
// the kernel has the call, and this process is registered for it.
bool expeditedBarrier() {
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

// A short spin, then the processor to others: the other side holds the card
// for microseconds, but it may have been put to sleep while it did.
class Backoff {
public:
    void pause() {
        if (++spins_ < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            return;
        }
        std::this_thread::yield();
    }

private:
    static constexpr int kSpins = 200;
    int spins_ = 0;
};

}  // namespace

AsymmetricLock::AsymmetricLock() : fenced_(expeditedBarrier() ? 0 : kFenced), state_(fenced_) {}

void AsymmetricLock::enterSlowly() {
    for (;;) {
#if !defined(__SANITIZE_THREAD__)
        if (fenced_) std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
        if (!(state_.load(std::memory_order_acquire) & kWanted)) return;
        inside_.store(false, std::memory_order_release);
        Backoff backoff;
        while (state_.load(std::memory_order_acquire) & kWanted) backoff.pause();
        inside_.store(true, std::memory_order_relaxed);
        programBarrier();
    }
}

void AsymmetricLock::lock() {
#if defined(__SANITIZE_THREAD__)
    state_.exchange(static_cast<uint8_t>(fenced_ | kWanted), std::memory_order_seq_cst);
#else
    state_.store(static_cast<uint8_t>(fenced_ | kWanted), std::memory_order_relaxed);
    if (fenced_)
        std::atomic_thread_fence(std::memory_order_seq_cst);
    else
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
#endif
    Backoff backoff;
    while (inside_.load(std::memory_order_acquire)) backoff.pause();
}

}  // namespace card
