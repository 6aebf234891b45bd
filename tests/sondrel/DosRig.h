// The end-to-end rows on SONDREL.COM too: each row runs on the DOS machine
// of the tests (src/dos/harness) and on the Linux build with a port trace,
// and the two must agree: the same standard output (DOS's "\r\n" read as
// "\n"), the same status, the same port accesses in the same order. The
// rows' expectations hold for the DOS build as they stand.
//
// Without the DOS build (SONDREL_DOS off) these runs are skipped.
#pragma once

#include "Cases.h"

namespace sondrel_test {

// A row with standard input a file, redirected on DOS. Rows of the fault
// build take the DOS machine's own faults: a read that returns less and then
// fails, a close that fails, and memory so short that the heap's largest
// block is the largest the row grants. A command line that DOS cannot pass
// (longer than its tail, an empty word or a word with a blank in it) is
// skipped.
void expectDosRun(const RunCase& row);

// A dump's first page, on DOS with keys typed at the console: the row's keys
// at once, then two more when the page's last line is out.
void expectDosFirstPage(const PageCase& row);

// ---- Runs watched while they play ----

// Whether the DOS build is there, and whether DOS can pass these words.
bool dosBuilt();
bool dosCanPass(const std::vector<std::string>& words);

// The DOS counterpart of watchPlayback: keys typed at the console, for each
// of files sample files played one key once lines status lines are out.
// The output is read as Linux text.
Outcome watchPlaybackOnDos(const std::vector<std::string>& args, const std::string& cardKeys, unsigned files,
                           unsigned lines);

// A run whose dump pages are turned at the DOS console: keys typed at once,
// then one key each time a page's last line is out.
Outcome dumpPagesOnDos(const std::vector<std::string>& args, const std::string& cardKeys, const std::string& keys,
                       uint32_t dramSize);

}  // namespace sondrel_test
