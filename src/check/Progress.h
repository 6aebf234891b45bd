// The progress line of a long check: percent done and time left, rewritten
// in place on a terminal, flushed at each update. Into a pipe or a file it
// writes nothing at all. Integers only, and the platform's output and clock
// (Platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform.h"

namespace check {

class Progress {
public:
    explicit Progress(bool onTerminal) : onTerminal_(onTerminal) {}
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new line of work of total steps; label is a literal.
    void start(std::string_view label, uint32_t total);
    // done of the total steps are behind us. Cheap: it looks only every
    // 1/256 of the work, and then gives a Ctrl-C its chance (breakPoint) on
    // a terminal or not; the clock is read there, on a terminal, and the
    // line rewritten at most ten times a second.
    void update(uint32_t done) {
        if (done < nextLook_) return;
        nextLook_ = done + lookEvery_;
        breakPoint();
        if (onTerminal_) redraw(done);
    }
    // Wipes the line.
    void finish();

private:
    void redraw(uint32_t done);

    bool onTerminal_;
    bool shown_ = false;
    std::string_view label_;
    uint32_t total_ = 0;
    uint32_t nextLook_ = 0;
    uint32_t lookEvery_ = 1;
    uint32_t started_ = 0;    // clockMilliseconds()
    uint32_t lastDrawn_ = 0;  // clockMilliseconds()
    std::size_t width_ = 0;
};

}  // namespace check
