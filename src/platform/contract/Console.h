// Console and keyboard services for the diagnostic, used like the C library's:
// kbhit, getch and delay (GUSConsole.h, which other programs get too), and
// the diagnostic's own progress output.
#pragma once

#include "GUSConsole.h"

// Called after each progress line (one that ends in a carriage return and so
// never reaches a line-buffered terminal by itself): on a terminal the line
// goes out now, in one write; into a pipe or a file the output stays fully
// buffered.
void showProgress();
