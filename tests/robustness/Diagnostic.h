// The diagnostic as the robustness cases run it: the real executable on the
// emulated card with the virtual clock and no sound, its standard streams
// set up as each case says.
#pragma once

#include <termios.h>

#include "ChildProcess.h"
#include "QuietCard.h"
#include "ScratchDir.h"

#ifndef SONDREL_EXECUTABLE
#error "SONDREL_EXECUTABLE must name the program under test"
#endif

namespace robustness_test {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::Ending;
using test_support::ScratchDir;

inline ChildOptions diagnostic() {
    ChildOptions options;
    options.program = SONDREL_EXECUTABLE;
    options.env = {{"SONDREL_CARD", test_support::kQuietCard}};
    options.outputTail = 1u << 20;  // a run that prints without end keeps its last megabyte
    options.underTest = true;
    return options;
}

// The same settings as far as a user at the terminal can tell.
inline bool sameTerminalMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

}  // namespace robustness_test
