// gus-check's command line, with the conventions of GNU tools: long options,
// unambiguous abbreviations of them, --only=LIST or --only LIST, "--" to end
// the options, and the scan ends at the first word that is no option. Where
// check::dosCommandLine() holds, each option may also be written the DOS way
// (/ONLY=LIST, /ONLY:LIST or /ONLY LIST, /LIST, /MARCH, /FULL, /JSON, /HELP,
// /VERSION, /? for help), abbreviated alike, and option words and check
// names may be written in any case.
//
// No heap, no exceptions and no C library: the same source builds into
// GUSCHECK.COM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace check {

struct Options {
    uint32_t only = 0;  // bit i: allChecks()[i] named; 0: the default set
    bool march = false, json = false, list = false, help = false, version = false;
};

struct Parsed {
    Options options;
    bool ok = true;
    char error[192] = {};  // error: the line printed before the hint, no newline
};

// The words of a command line (argv[0] the program's name). A word quoted in
// the error is cut, with "...", to keep the line within error's size.
Parsed parseCommandLine(int argc, char* argv[]);

// Whether the check allChecks()[checkIndex] runs under these options.
bool selected(const Options& options, std::size_t checkIndex, bool byDefault);

void printHelp();  // through check::writeOutput (src/check/Platform.h)
void printList();

}  // namespace check
