#include "Progress.h"

#include "Divide.h"
#include "Line.h"

namespace check {

void Progress::start(std::string_view label, uint32_t total) {
    finish();
    label_ = label;
    total_ = total;
    nextLook_ = 0;
    lookEvery_ = total / 256 + 1;
    started_ = clockMilliseconds();
    lastDrawn_ = 0;
}

void Progress::redraw(uint32_t done) {
    const uint32_t now = clockMilliseconds();
    if (shown_ && now - lastDrawn_ < 100) return;
    lastDrawn_ = now;
    // The fraction done is done / total (all of it when there is nothing to
    // do); the time left is the time so far for each step done, times the
    // steps to go, rounded to the second.
    const uint64_t elapsedMs = now - started_;
    const uint32_t percent = total_ ? static_cast<uint32_t>(divide(uint64_t{done} * 100, total_)) : 100;
    const uint32_t toGo = total_ > done ? total_ - done : 0;
    const uint32_t seconds =
        total_ && done ? static_cast<uint32_t>(divideRounded(elapsedMs * toGo, uint64_t{done} * 1000)) : 0;
    Line line;
    line.text("\r").text(label_).text(": ").decimalRight(percent, 3).text("% done, ");
    line.decimal(seconds / 60).text(":").decimal(seconds % 60 / 10).decimal(seconds % 10).text(" left");
    const std::size_t length = line.size() - 1;
    // Trailing blanks wipe whatever a longer line before left.
    line.blanks(width_ > length ? width_ - length : 0);
    writeOutput(line.view());
    flushOutput();
    if (length > width_) width_ = length;
    shown_ = true;
}

void Progress::finish() {
    if (!shown_) return;
    Line line;
    line.text("\r").blanks(width_).text("\r");
    writeOutput(line.view());
    flushOutput();
    shown_ = false;
    width_ = 0;
}

}  // namespace check
