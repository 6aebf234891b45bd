// Runs the diagnostic as a child process and captures its output byte for byte.
//
// The card is always the emulated one on the virtual clock and without sound;
// a test adds its own card keys (base=, dram=, stuck0=...). Standard input is
// either a file of given bytes (a run then ends by itself, since at the end
// of input a key is always waiting) or, in a Session, a pipe or a pseudo
// terminal that the test writes keys into as the output asks for them.
#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchDir.h"

namespace sondrel_test {

using test_support::ScratchDir;

struct Invocation {
    std::vector<std::string> args;
    std::string cardKeys;    // appended to the emulated card's setting
    std::string faults;      // for the fault-seam build: its SONDREL_FAULTS
    std::string directory;   // working directory of the run; empty: inherited
    bool faultSeam = false;  // run the build whose C library calls can be made to fail
};

// Standard output every byte, standard error, and the status (exit status, or 128 + signal).
using Outcome = test_support::Ending;

// Runs to the end with standard input a file holding input.
Outcome run(const Invocation& invocation, const std::string& input = "");

// A run whose standard input stays open: a pipe, or a pseudo terminal whose
// output processing is off, so bytes arrive as written. Keys go in with
// send(), which fails the test when the program no longer takes them. Keys
// given at the start are in the pipe before the program starts (on a
// terminal they are sent at once).
class Session : public test_support::ChildProcess {
public:
    enum class Input {
        Pipe,      // stays open until finish
        Terminal,  // standard input and output on a pseudo terminal
    };
    Session(const Invocation& invocation, Input input, const std::string& initialInput = "");
};

}  // namespace sondrel_test
