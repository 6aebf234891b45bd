// The console services of the port layer, beside the four port functions
// of GUSPorts.h: a program that links the port layer (pkg-config gus-ports)
// calls them like the C library's.
//
// On a terminal the keyboard is raw and silent for the whole run, and the
// terminal is restored on every way out. When standard input is not a
// terminal every byte is a key, and at the end of input a key is always
// "waiting", so that no run hangs for a key that cannot come.
#pragma once

#include <cstdint>

int kbhit();                        // nonzero when a key is waiting; the key is not taken
int getch();                        // take one key, waiting for it; no echo
void delay(uint32_t milliseconds);  // wait, by the clock of the card in use
