// Opening a sample file on DOS: the plain open of a file for reading, through
// the C library's fopen of Files.cpp.
#include "SampleOpen.h"

std::FILE* SampleOpen(const char* path) { return std::fopen(path, "rb"); }
