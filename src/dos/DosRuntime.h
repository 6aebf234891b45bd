// What the parts of the DOS run-time tell each other: the start-up names the
// program, hands the heap its memory and asks the console what standard
// input and output are; exit drains the console; the console's calls are the
// points where a Ctrl-C or Ctrl-Break ends the run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The program's name, in its messages and as its argv[0]: "SONDREL" or "GUSCHECK".
extern char programName[];

void startHeap(uint8_t* first, uint8_t* end);  // the free memory between the image and the stack

void startConsole();                // standard input and output: devices or files
bool drainConsole();                // writes out what standard output holds; false once any of it was lost
bool outputIsDevice();              // standard output is a device (the console), not a file
void writeError(const char* line);  // a line on standard error (handle 2), unbuffered
// The program's name, ": " and line (which ends in "\r\n") on standard error, in one write.
void writeProgramError(const char* line);
// Text on standard error in as few writes as its length allows, each "\n" as "\r\n".
void writeErrorText(const char* text, size_t length);

// Ctrl-C and Ctrl-Break. Their handler only notes the request; the run ends
// at the next call of endIfBroken, which the console services make, where
// no register access to the card is half done: every voice stopped, what was
// printed written out, one line on standard error, errorlevel 130 (what a
// shell reports for a Linux run that Ctrl-C ended).
constexpr uint8_t kBrokenStatus = 130;
void takeBreaks(uintptr_t handler);  // int 23h and int 1Bh to handler (an offset in this segment)
void giveBackBreaks();               // both as they were before takeBreaks
void noteBreak();                    // a Ctrl-C seen as a key, as the handler notes one
void endIfBroken();
void silenceCard();  // every voice stopped, as a key stops the player's

}  // namespace dos
