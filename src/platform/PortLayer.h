// The platform of the running program, for the few that need more than the
// port functions and the console: benchmarks and tests that reach the
// emulated card behind the port functions.
#pragma once

#include "Runtime.h"

namespace platform {

// The run's platform, started from SONDREL_CARD if the start-up has not run
// yet. Ends the process with a line on stderr and status 8 when the setting
// cannot be had.
Runtime& running();

}  // namespace platform
