#include "Progress.h"

#include <cstdio>

namespace check {

void Progress::start(std::string label, uint64_t total) {
    finish();
    label_ = std::move(label);
    total_ = total;
    nextLook_ = 0;
    lookEvery_ = total / 256 + 1;
    started_ = clock_();
    lastDrawn_ = {};
}

void Progress::redraw(uint64_t done) {
    const auto now = clock_();
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    const double fraction = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
    const unsigned seconds = static_cast<unsigned>(left + 0.5);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s: %3u%% done, %u:%02u left", label_.c_str(),
                                static_cast<unsigned>(fraction * 100), seconds / 60, seconds % 60);
    const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Trailing blanks wipe whatever a longer line before left.
    std::fprintf(out_, "\r%s%*s", line, static_cast<int>(width_ > length ? width_ - length : 0), "");
    std::fflush(out_);
    if (length > width_) width_ = length;
    shown_ = true;
}

void Progress::finish() {
    if (!shown_) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
    shown_ = false;
    width_ = 0;
}

}  // namespace check
