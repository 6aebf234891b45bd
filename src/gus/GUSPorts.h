// The four port operations the GUS library is built on.
//
// The library calls them and never defines them: every program that links
// libgus.a supplies its own (the diagnostic's port layer, a test double, a
// back end of another program's choosing).
#pragma once

#include <cstdint>

uint8_t inportb(uint16_t port);               // read one byte from a port
void outportb(uint16_t port, uint8_t value);  // write one byte to a port
uint16_t inport(uint16_t port);               // read 16 bits in one access
void outport(uint16_t port, uint16_t value);  // write 16 bits in one access
