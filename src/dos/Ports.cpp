// The card's ports: one in or out instruction each.
#include "GUSPorts.h"

// Volatile keeps the compiler from dropping or merging accesses; "Nd" lets a constant port below
// 256 be an immediate, any other going in DX.
uint8_t inportb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void outportb(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

uint16_t inport(uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

void outport(uint16_t port, uint16_t value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port)); }
