// The card's time.
//
// With the virtual clock the card's time is a count: every port access adds
// the time of one expansion-bus cycle and a delay adds its whole length, so a
// run is deterministic and takes no wall time. With the real clock the card's
// time is the wall clock since the card was made, read only when the card
// needs it (never on a plain DRAM access).
//
// The card's oscillator, which paces its voices, may be off by a rate error
// (Faults::ratePpm): the voice engine then runs on oscillatorTime(), the
// card's time stretched or shrunk by that many parts per million, while the
// bus and delays keep the card's time.
#pragma once

#include <chrono>
#include <cstdint>

#include "Card.h"

namespace card {

inline constexpr uint64_t kBusCycleNanoseconds = 1000;

class Clock {
public:
    explicit Clock(ClockMode mode, int32_t ratePpm = 0)
        : virtual_(mode == ClockMode::Virtual),
          busCycle_(virtual_ ? kBusCycleNanoseconds : 0),
          origin_(std::chrono::steady_clock::now()),
          ratePpm_(ratePpm) {}

    bool isVirtual() const { return virtual_; }

    // One port access.
    void busCycle() { virtualTime_ += busCycle_; }
    // A delay on the virtual clock.
    void advance(uint64_t nanoseconds) { virtualTime_ += nanoseconds; }

    uint64_t now() const {
        if (virtual_) return virtualTime_;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count());
    }

    // The time the card's oscillator has counted; it never runs backward
    // while the error stays above -1000000 ppm.
    uint64_t oscillatorTime() const {
        const uint64_t time = now();
        if (ratePpm_ == 0) [[likely]]
            return time;
        const int64_t error = static_cast<int64_t>(time / kPpm) * ratePpm_ +
                              static_cast<int64_t>(time % kPpm) * ratePpm_ / static_cast<int64_t>(kPpm);
        return static_cast<uint64_t>(static_cast<int64_t>(time) + error);
    }

private:
    static constexpr uint64_t kPpm = 1'000'000;

    bool virtual_;
    uint64_t busCycle_;
    uint64_t virtualTime_ = 0;
    std::chrono::steady_clock::time_point origin_;
    int64_t ratePpm_;
};

}  // namespace card
