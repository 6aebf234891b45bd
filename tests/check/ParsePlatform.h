// The part of the check's platform seam (src/check/Platform.h) that the
// command line uses, for the unit tests: the spelling of the command line
// and the program's name follow the platform a test chooses, and what is
// written to standard output is kept for the test to read.
#pragma once

#include <string>

namespace check_test {

enum class CommandLinePlatform { Linux, Dos };

// check::dosCommandLine() and check::programName() as on that platform
// until the next call (Linux at the start).
void useCommandLineOf(CommandLinePlatform platform);

// What check::writeOutput received since the last call, which empties it.
std::string takeOutput();

}  // namespace check_test
