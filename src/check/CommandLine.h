// gus-check's command line, with the conventions of GNU tools: long options,
// unambiguous abbreviations of them, --only=LIST or --only LIST, "--" to end
// the options.
//
// A stand-in with the interface of the parser that replaces it (no getopt,
// no heap, the DOS spellings too): this one is getopt's, Linux only, and
// goes when that one comes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace check {

struct Options {
    uint32_t only = 0;   // bit i: allChecks()[i] named; 0: the default set
    bool march = false;  // --march or --full: add march to the set
    bool json = false;
    bool list = false;
    bool help = false;
    bool version = false;
};

struct Parsed {
    Options options;
    bool ok = true;
    char error[192] = {};  // a command line that cannot be run: the line to print before the hint
};

Parsed parseCommandLine(int argc, char* argv[]);

// Whether the check at that index of allChecks() runs under these options.
bool selected(const Options& options, std::size_t checkIndex, bool byDefault);

void printHelp();  // through writeOutput
void printList();

}  // namespace check
