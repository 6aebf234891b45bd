// A lock for two sides of very different weight: the program's port
// accesses, millions a second, and the renderer, a few hundred times a
// second.
//
// The program's side costs two plain stores and a load: it marks itself
// inside, and looks whether the renderer wants the card. Those two must not
// be reordered (a store followed by a load of another place), which would
// take a full fence on every access; instead the renderer's side, before it
// looks whether the program is inside, makes every thread of the process
// pass a full barrier (membarrier(2), private expedited). Where the kernel
// offers no such call, both sides fence as usual, the program's side out of
// line.
//
// One thread at a time enters the program's side (the port functions are
// not called from two threads at once), and one the renderer's.
#pragma once

#include <atomic>
#include <cstdint>

namespace card {

class AsymmetricLock {
public:
    AsymmetricLock();
    AsymmetricLock(const AsymmetricLock&) = delete;
    AsymmetricLock& operator=(const AsymmetricLock&) = delete;

    // ---- The program's side ----
    void enter() {
        inside_.store(true, std::memory_order_relaxed);
        programBarrier();
        // One load says both that the renderer may want the card and that
        // this side must fence for itself.
        if (state_.load(std::memory_order_acquire) != 0) [[unlikely]]
            enterSlowly();
    }
    void leave() { inside_.store(false, std::memory_order_release); }

    // ---- The renderer's side ----
    void lock();
    void unlock() { state_.store(fenced_, std::memory_order_release); }

    // The program's side as a scope.
    class Inside {
    public:
        explicit Inside(AsymmetricLock& lock) : lock_(lock) { lock_.enter(); }
        ~Inside() { lock_.leave(); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        AsymmetricLock& lock_;
    };

private:
    static constexpr uint8_t kWanted = 1;  // the renderer wants the card, or holds it
    static constexpr uint8_t kFenced = 2;  // no membarrier: the program's side fences

    void programBarrier() {
#if defined(__SANITIZE_THREAD__)
        // The thread checker sees no membarrier and takes no stand-alone
        // fence; a sequentially consistent exchange says the same to it.
        inside_.exchange(true, std::memory_order_seq_cst);
#else
        std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
    }
    [[gnu::noinline]] void enterSlowly();

    std::atomic<bool> inside_{false};
    uint8_t fenced_;              // kFenced or 0, for good
    std::atomic<uint8_t> state_;  // fenced_, with kWanted while the renderer wants the card
};

}  // namespace card
