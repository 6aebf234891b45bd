// The card's time.
//
// With the virtual clock the card's time is a count: every port access adds
// the time of one expansion-bus cycle and a delay adds its whole length, so a
// run is deterministic and takes no wall time. With the real clock the card's
// time is the wall clock since the card was made, read only when the card
// needs it (never on a plain DRAM access).
#pragma once

#include <chrono>
#include <cstdint>

#include "Card.h"

namespace card {

inline constexpr uint64_t kBusCycleNanoseconds = 1000;

class Clock {
public:
    explicit Clock(ClockMode mode)
        : virtual_(mode == ClockMode::Virtual),
          busCycle_(virtual_ ? kBusCycleNanoseconds : 0),
          origin_(std::chrono::steady_clock::now()) {}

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

private:
    bool virtual_;
    uint64_t busCycle_;
    uint64_t virtualTime_ = 0;
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace card
