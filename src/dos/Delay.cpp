// The wait of SONDREL.COM: one BIOS wait of the whole length. A BIOS without
// the wait (before the AT) makes no pause at all. GUSCHECK.COM, whose checks
// measure their waits, has its own (CheckPlatform.cpp).
#include "Console.h"
#include "DosCalls.h"
#include "DosRuntime.h"

void delay(uint32_t milliseconds) {
    dos::drainConsole();
    dos::biosWait(milliseconds * 1000);
    dos::endIfBroken();
}
