// What the platform takes from the process before any other code of the
// program runs: a constructor that the C library calls with the command line,
// ahead of every static object.
//
// Descriptors 0, 1 and 2 that the program was started without are opened on
// /dev/null there, so that no file the program opens later (a trace, a WAV
// capture, a sample) can take their place and receive its console text.
#pragma once

#include <span>

namespace platform {

// Standard output was closed when the program started: everything printed
// went to /dev/null, and the run must end as one whose output was lost.
bool standardOutputWasClosed();

// The words of the command line after the program's path.
std::span<char* const> commandLineWords();

}  // namespace platform
