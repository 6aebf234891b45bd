#include "Renderer.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace card {

// The thread starts with every signal blocked, so that a signal reaches the
// program's own threads as it did before there was a renderer.
Renderer::Renderer(Card& card) : card_(card) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    handle_ = thread_.native_handle();
}

Renderer::~Renderer() {
    {
        const std::lock_guard<std::mutex> guard(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_one();
    thread_.join();
}

void Renderer::run() {
    std::unique_lock<std::mutex> guard(stopMutex_);
    for (;;) {
        // Woken early only to stop.
        if (stopSignal_.wait_for(guard, kPeriod, [this] { return stopping_; })) return;
        lock_.lock();
        card_.flush();
        lock_.unlock();
    }
}

std::chrono::nanoseconds Renderer::cpuTime() const {
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(handle_, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return std::chrono::nanoseconds{0};
    return std::chrono::seconds{used.tv_sec} + std::chrono::nanoseconds{used.tv_nsec};
}

}  // namespace card
