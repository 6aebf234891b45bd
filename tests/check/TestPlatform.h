// The check's platform (Platform.h) in the in-process tests, beside the part
// the command line uses (ParsePlatform.h: the program's name, the spelling
// of the command line, standard output): standard error kept for the test
// to read, a clock the test sets, and waits through the bus of emulated
// cards (CardBus.h) that may report themselves longer than they were, as a
// machine's clock that runs slow would.
#pragma once

#include <cstdint>
#include <string>

#include "ParsePlatform.h"

namespace check_test {

// What the check has written to standard error since the last call, which
// empties it.
std::string takeErrors();

void setClockMilliseconds(uint32_t now);
void advanceClock(uint32_t milliseconds);

// timedDelay() reports every wait percent longer than it was.
void setWaitsReportedLonger(uint32_t percent);

// The breakPoint() calls so far.
unsigned breakPoints();

// Everything as it was at the start, standard output emptied.
void resetPlatform();

}  // namespace check_test
