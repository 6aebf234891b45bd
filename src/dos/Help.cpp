// The help lines of SONDREL.COM: none. DOS has no manual pages to point to
// and no emulated card whose sound could be missing; its standard error goes
// to the same screen as the diagnostic's own messages, which say what went
// wrong.
#include "Help.h"

void explainArgument(const char*, const char*, const char*) {}
void explainLongName(const char*, unsigned) {}
void explainPlayback() {}
