// Keeps a card on the real clock playing by itself, as a real card does:
// while the program sleeps, computes or waits for its own input, a thread
// of the renderer catches the card up to the wall clock every few
// milliseconds, so that its sinks get their sound in time (the live output
// never runs dry) and in one piece.
//
// The card's state is then touched from two threads: the program's port
// accesses and the renderer's catch-ups. Every access of the program goes
// through the four port functions here, which enter the program's side of
// one AsymmetricLock (and anything else the program does with the card goes
// inside lock()); the renderer takes the lock's other side for each
// catch-up. A card that no renderer plays (the virtual clock,
// or nobody listening) is called directly and takes no lock at all.
#pragma once

#include <pthread.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "AsymmetricLock.h"
#include "Card.h"

namespace card {

class Renderer {
public:
    static constexpr std::chrono::milliseconds kPeriod{5};  // between two catch-ups

    // Starts the thread; the card must run on the real clock, have its
    // sinks, and outlive the renderer.
    explicit Renderer(Card& card);
    // Stops the thread after its current catch-up; what the card still owes
    // its sinks is the caller's (Card::flush, afterwards).
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The port accesses of the program, each under the lock.
    uint8_t inb(uint16_t port) {
        const AsymmetricLock::Inside inside(lock_);
        return card_.inb(port);
    }
    void outb(uint16_t port, uint8_t value) {
        const AsymmetricLock::Inside inside(lock_);
        card_.outb(port, value);
    }
    uint16_t inw(uint16_t port) {
        const AsymmetricLock::Inside inside(lock_);
        return card_.inw(port);
    }
    void outw(uint16_t port, uint16_t value) {
        const AsymmetricLock::Inside inside(lock_);
        card_.outw(port, value);
    }

    // Anything else the program does with the card (a sink added, a flush)
    // is done inside this scope.
    AsymmetricLock& lock() { return lock_; }

    // The processor time the renderer's thread has used so far.
    std::chrono::nanoseconds cpuTime() const;

private:
    void run();

    Card& card_;
    AsymmetricLock lock_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
    pthread_t handle_{};
};

}  // namespace card
