/*
 * Hands allocation, reading and closing straight to the C library, results unchanged.
 */
#include "SampleIO.h"

#include <cstdlib>

void* SampleCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

std::size_t SampleRead(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    // A short count means end of file or an error; feof tells which.
    return std::fread(buffer, size, count, stream);
}

int SampleClose(std::FILE* stream) { return std::fclose(stream); }
