// The C library calls of the sample player that can fail, behind one seam.
//
// The diagnostic links the plain implementation (SampleIO.cpp); a test build
// links one whose failures it chooses, so that every failure path of the
// player can be driven on purpose.
#pragma once

#include <cstddef>
#include <cstdio>

void* SampleCalloc(std::size_t count, std::size_t size);
std::size_t SampleRead(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
int SampleClose(std::FILE* stream);
