// A row of gus-check's end-to-end tests on its DOS build too: the Linux
// program runs with a port trace, the DOS image runs on the DOS machine of
// the tests (src/dos/harness) with the same card keys and a trace of its own,
// and the two must agree: the same standard output (DOS's "\r\n" read as
// "\n"), the same status, the same standard error once the program's name
// is the DOS one, and the same card accesses in the same order. The row's
// own expectations then run on the Linux outcome as they stand.
//
// A run that DOS cannot make runs on Linux alone, and the test says why
// (linuxOnly): a SONDREL_CARD setting other than card keys, or words that a
// DOS command tail cannot hold. A row that sets environment of its own has
// no DOS counterpart either: DOS gets none of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CheckRun.h"
#include "DosMachine.h"

namespace check_test {

// A program's two builds, and the name each gives itself in its messages.
struct TwoBuilds {
    std::string linuxProgram;
    std::filesystem::path dosImage;  // empty: no DOS build; the DOS half is skipped
    std::string linuxName;           // "gus-check"
    std::string dosName;             // "GUSCHECK"
    // Words of standard output that the DOS build spells its own way (its
    // name in the version line, an option in the list of checks): each
    // Linux text, and the DOS text that stands for it.
    std::vector<std::pair<std::string, std::string>> dosSpellings = {};
};

struct BothRuns {
    std::vector<std::string> args = {};
    std::string cardKeys = {};
    // Standard input and output on a pseudo-terminal on Linux, on the console
    // on DOS; the output is compared as a terminal shows it.
    bool onTerminal = false;
    // The DOS run's card, where it is not the row's: only for the rig's own
    // tests, which hold it to a DOS run on another card.
    std::optional<std::string> dosCardKeys = {};
};

// Runs the row on both builds, fails the test with each difference, and
// returns the Linux outcome.
Outcome runOnBoth(const TwoBuilds& builds, const BothRuns& row);

// Marks the test as one that runs (in part) on Linux alone, and says why.
void linuxOnly(const std::string& why);

// What a DOS run shows that the Linux run does not: one line for each
// difference, none when the two agree. The traces are held apart
// (test_support::TraceMatch); this holds the rest of the two endings.
std::vector<std::string> dosDifferences(const TwoBuilds& builds, const Outcome& linux, const dos_harness::Ending& dos,
                                        bool onTerminal);

// A Linux message as the DOS build writes it: the program's own name at the
// start of a line, and the hint of its help as DOS spells it ("Try
// 'GUSCHECK /?'").
std::string withDosName(const TwoBuilds& builds, const std::string& linuxText);

// What a terminal shows of text: a carriage return takes the line back to
// its start, so that a progress line rewritten in place and then wiped leaves
// only what is written over it.
std::string shownOnTerminal(const std::string& text);

}  // namespace check_test
