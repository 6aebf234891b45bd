// The fuzzers check standard output, the status and the card against their
// models; the help lines that a real run adds on stderr would only slow them.
#include "Help.h"

void explainArgument(const char*, const char*, const char*) {}
void explainLongName(const char*, unsigned) {}
void explainPlayback() {}
