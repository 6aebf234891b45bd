// What the check needs of the platform (Platform.h), on Linux: standard
// output and error through stdio, the monotonic clock, and delay() of the
// port layer's console services.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "GUSConsole.h"
#include "Platform.h"

namespace check {

std::string_view programName() { return "gus-check"; }

bool outputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// In pieces far smaller than the stream's buffer, and flushed only at the
// end of the run (or by the progress line, on a terminal): output that
// cannot be written then fails the run with the system's reason (a write
// that bypassed the buffer, or a flush here, would leave it none to give).
void writeOutput(std::string_view text) {
    constexpr std::size_t kPiece = 512;
    for (std::size_t at = 0; at < text.size(); at += kPiece)
        std::fwrite(text.data() + at, 1, std::min(kPiece, text.size() - at), stdout);
}

void flushOutput() { std::fflush(stdout); }

void writeError(std::string_view text) { std::fputs(std::string(text).c_str(), stderr); }

uint32_t clockMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The wait is by the card's own clock (virtual or real, as the run has it),
// which is the only clock the card's figures can be held against.
uint32_t timedDelay(uint32_t milliseconds) {
    delay(milliseconds);
    return milliseconds * 1000;
}

void breakPoint() {}

bool dosCommandLine() { return false; }

}  // namespace check
