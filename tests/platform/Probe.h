// Runs of the platform probe program as a child process, on pipes or on a
// pseudo-terminal.
#pragma once

#include <termios.h>

#include "ChildProcess.h"
#include "ScratchDir.h"

namespace platform_test {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::describe;
using test_support::Ending;
using test_support::readFile;
using test_support::ScratchDir;

// The probe with the test's environment less its SONDREL_CARD (a test sets
// its own in env) and standard input a pipe.
ChildOptions probe();
// The same with standard input and output on a pseudo-terminal that starts
// as cookedTerminal().
ChildOptions probeOnTerminal();

// A terminal as a login shell leaves it: line editing, echo, signal keys.
termios cookedTerminal();

}  // namespace platform_test
