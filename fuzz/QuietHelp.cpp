// The command-line fuzzer checks standard output and the status against its
// model; the help line that a real run adds on stderr would only slow it down.
#include "Help.h"

void explainArgument(const char*) {}
