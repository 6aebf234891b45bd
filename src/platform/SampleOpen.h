// Opening a sample file: the platform's fopen(path, "rb") for the player.
//
// Each platform gives its own: on Linux the open never waits (a FIFO that no
// program writes to opens at once and then reads as an empty file); on DOS it
// is the plain open of a file for reading.
#pragma once

#include <cstdio>

std::FILE* SampleOpen(const char* path);
