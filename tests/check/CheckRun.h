// Runs gus-check as a child process on the emulated card (virtual clock,
// no sound) with the card keys a test adds.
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
// The same with the whole SONDREL_CARD setting given.
Outcome runWithSetting(const std::string& setting, const std::vector<std::string>& args);

// The JSON document of a --json run; fails the test (and returns null) when
// the output is not one.
Json document(const Outcome& outcome);

}  // namespace check_test
