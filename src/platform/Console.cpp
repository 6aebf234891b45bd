// The console services on Linux: the keyboard of the run (Keyboard.h, on
// the terminal that RawTerminal.h sets up), the wait by the card's clock and
// the progress output. Standard output is flushed before every wait, so that
// what the program printed shows while it waits.
#include <unistd.h>

#include <cstdio>

#include "Console.h"
#include "Start.h"

int kbhit() { return platform::runOrEnd().keyboard().hit() ? 1 : 0; }

int getch() {
    std::fflush(stdout);
    return platform::runOrEnd().keyboard().get();
}

void delay(uint32_t milliseconds) {
    std::fflush(stdout);
    platform::touchCard().delay(milliseconds);
}

void showProgress() {
    // Standard output stays what it was at the start for the whole run.
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    if (terminal) std::fflush(stdout);
}
