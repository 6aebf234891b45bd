// gus-check's command line, with the conventions of GNU tools: long options,
// unambiguous abbreviations of them, --only=LIST or --only LIST, "--" to end
// the options.
#pragma once

#include <set>
#include <string>
#include <variant>

namespace check {

struct Options {
    std::set<std::string> only;  // empty: the default set
    bool march = false;          // --march or --full: add march to the set
    bool json = false;
    bool list = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be run: the line to print before the hint.
struct UsageError {
    std::string message;
};

std::variant<Options, UsageError> parseCommandLine(int argc, char* argv[]);

// Whether the check of that name runs under these options.
bool selected(const Options& options, const std::string& name, bool byDefault);

void printHelp();
void printList();

}  // namespace check
