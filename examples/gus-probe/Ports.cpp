#include "Ports.h"

#include <GUSPorts.h>

#include <cstdio>

#include "FakeCard.h"

namespace {

// The library's port functions take no context, so the connection has to be
// reachable from them; it is set once by main before the first access.
FakeCard* connectedCard = nullptr;
bool tracing = false;

void traceByte(const char* operation, uint16_t port, uint8_t value) {
    if (tracing) std::fprintf(stderr, "%-4s 0x%03x 0x%02x\n", operation, port, value);
}

void traceWord(const char* operation, uint16_t port, uint16_t value) {
    if (tracing) std::fprintf(stderr, "%-4s 0x%03x 0x%04x\n", operation, port, value);
}

}  // namespace

void connectPorts(FakeCard& card, bool trace) {
    connectedCard = &card;
    tracing = trace;
}

uint8_t inportb(uint16_t port) {
    const uint8_t value = connectedCard->readByte(port);
    traceByte("inb", port, value);
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    traceByte("outb", port, value);
    connectedCard->writeByte(port, value);
}

uint16_t inport(uint16_t port) {
    const uint16_t value = connectedCard->readWord(port);
    traceWord("inw", port, value);
    return value;
}

void outport(uint16_t port, uint16_t value) {
    traceWord("outw", port, value);
    connectedCard->writeWord(port, value);
}
