// The platform of GUSCHECK.COM beneath the card check (Platform.h):
// standard output through the console's buffer, as printf's; standard error
// at once; the clocks of Timer.h; and the points where a Ctrl-C or a
// Ctrl-Break ends the run, as in SONDREL.COM (DosRuntime.h).
//
// Its delay is the check's measured wait, so that a wait is never shorter
// than asked by the timer, whatever the BIOS's own wait does; it takes the
// place of the console's (Console.cpp), which is SONDREL.COM's.
#include <cstdio>

#include "Console.h"
#include "DosCalls.h"
#include "DosRuntime.h"
#include "Platform.h"
#include "Timer.h"

std::string_view check::programName() { return dos::programName; }

bool check::outputIsTerminal() { return dos::outputIsDevice(); }

void check::writeOutput(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void check::flushOutput() { showProgress(); }

void check::writeError(std::string_view text) { dos::writeErrorText(text.data(), text.size()); }

uint32_t check::clockMilliseconds() { return dos::biosMilliseconds(); }

// What was printed shows before the wait, as delay's in SONDREL.COM.
uint32_t check::timedDelay(uint32_t milliseconds) {
    dos::drainConsole();
    const uint32_t measured = dos::timedWait(milliseconds);
    dos::endIfBroken();
    return measured;
}

// DOS looks for a Ctrl-C at the keyboard check (int 21h AH=0Bh).
void check::breakPoint() {
    dos::callDos(0x0B00);
    dos::endIfBroken();
}

namespace check {

// Options may be written the DOS way too (/?, /MARCH).
bool dosCommandLine() { return true; }

}  // namespace check

void delay(uint32_t milliseconds) { check::timedDelay(milliseconds); }
