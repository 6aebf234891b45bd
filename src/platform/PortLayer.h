// The platform of the running program, for the few that need more than the
// port functions and the console: benchmarks and tests that reach the
// emulated card behind the port functions.
#pragma once

#include "Runtime.h"

namespace platform {

// The run's platform, from the start-up object's start before main to its
// end after main.
Runtime& running();

}  // namespace platform
