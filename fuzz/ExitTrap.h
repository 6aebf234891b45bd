// Turns a call of exit inside a fuzzed function into a return to the fuzzer.
//
// The fuzz executable is linked with --wrap=exit, so every call of exit lands
// in the wrapper: while a trap is set it jumps back to the trap with the
// status; otherwise (libFuzzer ending the run, for one) it is the real exit.
// Only plain functions may stand between the trap and the exit: their frames
// are dropped without unwinding.
#pragma once

#include <optional>

namespace fuzz {

// Calls body(context); returns the status given to exit when body called it,
// or nothing when body returned.
std::optional<int> callTrappingExit(void (*body)(void* context), void* context);

}  // namespace fuzz
