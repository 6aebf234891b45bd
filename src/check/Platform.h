// What the check needs of the platform beyond the port layer (GUSPorts.h)
// and its console services (GUSConsole.h): standard output and error, and
// the machine's clocks. gus-check's platform defines these for Linux, the
// DOS platform for GUSCHECK.COM, and a test its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace check {

// The program's name in its messages: "gus-check", or "GUSCHECK" on DOS.
std::string_view programName();

// Whether the command line may also spell its options the DOS way: /LIST, /ONLY=NAME,...,
// /MARCH, /FULL, /JSON, /? for help, in any case.
bool dosCommandLine();

// Whether standard output is a terminal (the console on DOS), where the
// progress line shows.
bool outputIsTerminal();

// Appends text to standard output. It goes out in order; a failure to
// write it ends the run with the platform's status when the program ends.
void writeOutput(std::string_view text);
// Sends out what standard output holds (the progress line, on a terminal).
// Also a point where a Ctrl-C may end the run, as every console service is.
void flushOutput();
// One or more whole lines on standard error, at once.
void writeError(std::string_view text);

// A clock in milliseconds that only runs forward (it wraps at 2^32), for
// the progress line's time left.
uint32_t clockMilliseconds();

// Waits as delay() does, and returns how long the wait lasted by the
// machine's clock, in microseconds. A wait that the clock cannot tell from
// the length asked (on Linux, where the wait is by the card's own clock)
// returns exactly milliseconds * 1000.
uint32_t timedDelay(uint32_t milliseconds);

// A point in a long check where a Ctrl-C may end the run when nothing is
// printed (standard output redirected): every 1/256 of the work.
void breakPoint();

}  // namespace check
