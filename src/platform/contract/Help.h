// Help on standard error, for the one at the keyboard: the diagnostic's own
// messages stay on standard output exactly as they are, and these add what a
// user needs next to get on. Each writes one line and returns.
#pragma once

// After "Invalid argument WORD": the version for --version, else the usage
// line the program hands (its options and operands, as it writes them after
// its name) and where its manual page (the page's name) is.
void explainArgument(const char* word, const char* usage, const char* manual);

// Before "Error opening sample file NAME." for a name that, with the
// extension the player adds, is longer than the limit of characters it takes.
void explainLongName(const char* name, unsigned limit);

// When a sample is about to play: once per run, if the emulated card's
// automatic sound found no sound output, that nothing is heard and why.
void explainPlayback();
