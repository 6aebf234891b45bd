#include "HardwarePorts.h"

#include <cerrno>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>

namespace platform::hardware {

int requestPortAccess(uint16_t first, uint16_t count) { return ioperm(first, count, 1) == 0 ? 0 : errno; }

// <sys/io.h> takes the value first for its out forms.
uint8_t inByte(uint16_t port) { return inb(port); }
void outByte(uint16_t port, uint8_t value) { outb(value, port); }
uint16_t inWord(uint16_t port) { return inw(port); }
void outWord(uint16_t port, uint16_t value) { outw(value, port); }

}  // namespace platform::hardware

#else
#include <cstdlib>

// No port I/O here: access is always refused, so the others are never reached.
namespace platform::hardware {

int requestPortAccess(uint16_t, uint16_t) { return ENOSYS; }
uint8_t inByte(uint16_t) { std::abort(); }
void outByte(uint16_t, uint8_t) { std::abort(); }
uint16_t inWord(uint16_t) { std::abort(); }
void outWord(uint16_t, uint16_t) { std::abort(); }

}  // namespace platform::hardware
#endif
