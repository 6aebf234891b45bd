// The program's port functions on Linux.
//
// The port path is one load, one test and one call into the card when the
// emulated card runs without a trace; the renderer's lock and the trace and
// ports back ends go through the pointers behind it. What the functions
// read is the start-up's (Start.h), so that every program that calls one
// gets the start-up object too.
#include "GUSPorts.h"
#include "Start.h"

using platform::backend;
using platform::directCard;
using platform::renderedCard;

uint8_t inportb(uint16_t port) {
    if (directCard) [[likely]]
        return directCard->inb(port);
    if (renderedCard) return renderedCard->inb(port);
    return backend->inb(port);
}

void outportb(uint16_t port, uint8_t value) {
    if (directCard) [[likely]]
        return directCard->outb(port, value);
    if (renderedCard) return renderedCard->outb(port, value);
    backend->outb(port, value);
}

uint16_t inport(uint16_t port) {
    if (directCard) [[likely]]
        return directCard->inw(port);
    if (renderedCard) return renderedCard->inw(port);
    return backend->inw(port);
}

void outport(uint16_t port, uint16_t value) {
    if (directCard) [[likely]]
        return directCard->outw(port, value);
    if (renderedCard) return renderedCard->outw(port, value);
    backend->outw(port, value);
}
