// The processor's port access, and nothing more: the thin layer under the
// ports back end.
//
// HardwarePorts.cpp is the one definition in the program. A test links its
// own definitions of all five functions in its place (the library's object
// is then never pulled in), so that it can refuse access or record accesses
// instead of executing them.
#pragma once

#include <cstdint>

namespace platform::hardware {

// Asks the kernel for access to count ports from first on. Returns 0, or the
// errno value of the refusal; ENOSYS where the processor or the system has no
// port I/O at all.
int requestPortAccess(uint16_t first, uint16_t count);

uint8_t inByte(uint16_t port);
void outByte(uint16_t port, uint8_t value);
uint16_t inWord(uint16_t port);
void outWord(uint16_t port, uint16_t value);

}  // namespace platform::hardware
