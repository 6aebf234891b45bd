// Runs gus-check as a child process on the emulated card (virtual clock,
// no sound) with the card keys a test adds. Compiled with
// GUS_CHECK_ON_DOS_TOO (check_dos_e2e_tests), each run is made on
// GUSCHECK.COM as well and the two held against each other (CheckDosRig.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "QuietCard.h"

namespace check_test {

using Outcome = test_support::Ending;
using Json = nlohmann::json;

// cardKeys are appended to the emulated card's setting; onTerminal puts
// standard input and output on a pseudo-terminal.
Outcome run(const std::vector<std::string>& args, const std::string& cardKeys = "", bool onTerminal = false);
// The same with the whole SONDREL_CARD setting given (on Linux only).
Outcome runWithSetting(const std::string& setting, const std::vector<std::string>& args);

// One run of a Linux program with the whole SONDREL_CARD setting given.
Outcome runLinux(const std::string& program, const std::string& setting, const std::vector<std::string>& args,
                 bool onTerminal);

// The JSON document of a --json run; fails the test (and returns null) when
// the output is not one.
Json document(const Outcome& outcome);

}  // namespace check_test
