// What the parts of the DOS run-time tell each other: the start-up hands the
// heap its memory and asks the console what standard input and output are;
// exit drains the console.
#pragma once

#include <cstdint>

namespace dos {

void startHeap(uint8_t* first, uint8_t* end);  // the free memory between the image and the stack

void startConsole();                // standard input and output: devices or files
bool drainConsole();                // writes out what standard output holds; false once any of it was lost
void writeError(const char* line);  // a line on standard error (handle 2), unbuffered

}  // namespace dos
