/*
 * Prints the program's explanations of its arguments to standard error, under the name it was
 * invoked by, and passes the question of silent playback on to the running platform object.
 */
#include "Help.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "Start.h"

#ifndef SONDREL_VERSION
#error "SONDREL_VERSION must be the program's version"
#endif

void explainArgument(const char* word, const char* usage, const char* manual) {
    // Flushed first so that buffered standard output appears ahead of the unbuffered message.
    std::fflush(stdout);
    if (std::strcmp(word, "--version") == 0) {
        std::fprintf(stderr, "%s " SONDREL_VERSION "\n", program_invocation_short_name);
        return;
    }
    std::fprintf(stderr, "usage: %s %s; see man %s (in the source tree: man -l doc/%s.1)\n",
                 program_invocation_short_name, usage, manual, manual);
}

// The diagnostic's own message that follows names the file.
void explainLongName(const char*, unsigned limit) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the sample file name is too long: at most %u characters with its extension\n",
                 program_invocation_short_name, limit);
}

void explainPlayback() { platform::running().explainSilence(); }
