// The progress line of a long check: percent done and time left, rewritten
// in place on a terminal, flushed at each update. Into a pipe or a file it
// writes nothing at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace check {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Writes to out (standard output) and tells the time by clock.
    explicit Progress(bool onTerminal, std::FILE* out = stdout, Clock clock = std::chrono::steady_clock::now)
        : onTerminal_(onTerminal), out_(out), clock_(std::move(clock)) {}
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new line of work of total steps.
    void start(std::string label, uint64_t total);
    // done of the total steps are behind us. Cheap: the clock is read only
    // every 1/256 of the work, the line rewritten at most ten times a second.
    void update(uint64_t done) {
        if (!onTerminal_ || done < nextLook_) return;
        nextLook_ = done + lookEvery_;
        redraw(done);
    }
    // Wipes the line.
    void finish();

private:
    void redraw(uint64_t done);

    bool onTerminal_;
    std::FILE* out_;
    Clock clock_;
    bool shown_ = false;
    std::string label_;
    uint64_t total_ = 0;
    uint64_t nextLook_ = 0;
    uint64_t lookEvery_ = 1;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::size_t width_ = 0;
};

}  // namespace check
