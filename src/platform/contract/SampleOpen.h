// Opening a sample file: the platform's fopen(path, "rb") for the player.
//
// Each platform gives its own: on Linux the open never waits (a FIFO that no
// program writes to opens at once and then reads as an empty file); on DOS it
// is the plain open of a file for reading.
#pragma once

#include <cstddef>
#include <cstdio>

std::FILE* SampleOpen(const char* path);

// The name of the file the player opens for a word of the command line, into
// name (size bytes, the terminator included); false when the word names no
// sample file (it is an option) or the name does not fit. The program that
// plays samples defines it, and the platform asks it about every word at the
// start, so that no trace or capture of the run can be one of its samples.
// Every other program names no sample file.
bool SampleFileNameOf(const char* word, char* name, std::size_t size);
