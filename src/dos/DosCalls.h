// The DOS and BIOS services of SONDREL.COM, one inline call each.
//
// The program is a tiny-model .COM: DS = ES = SS = CS, so a near pointer is
// the whole address a service needs (DS:DX and the like).
#pragma once

#include <cstdint>

namespace dos {

// What a service hands back: AX, DX and the carry flag, set on failure.
struct Answer {
    uint16_t ax;
    uint16_t dx;
    bool failed;
};

inline uint16_t offsetOf(const void* pointer) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer)); }

// int 21h with AX, BX, CX and DX as given.
inline Answer callDos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    return Answer{ax, dx, carry};
}

// AH=3Fh and AH=40h: read or write count bytes on a handle; AX is the count moved.
inline Answer readHandle(uint16_t handle, void* data, uint16_t count) {
    return callDos(0x3F00, handle, count, offsetOf(data));
}
inline Answer writeHandle(uint16_t handle, const void* data, uint16_t count) {
    return callDos(0x4000, handle, count, offsetOf(data));
}

// AX=4400h: the handle's device information; bit 7 of DX set for a device.
inline bool isDevice(uint16_t handle) {
    const Answer info = callDos(0x4400, handle);
    return !info.failed && (info.dx & 0x80) != 0;
}

// An address outside the program's segment, as an interrupt vector holds it.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

inline uint16_t codeSegment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

// AH=35h: the vector of an interrupt, in ES:BX (ES put back afterwards).
inline FarAddress interruptVector(uint8_t number) {
    uint16_t offset, segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %1\n\tpopw %%es"
                 : "=b"(offset), "=c"(segment)
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory");
    return FarAddress{offset, segment};
}

// AH=25h: sets the vector of an interrupt from DS:DX (DS put back afterwards).
inline void setInterruptVector(uint8_t number, FarAddress address) {
    asm volatile("pushw %%ds\n\tmov %%bx, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "b"(address.segment), "d"(address.offset)
                 : "memory");
}

// AH=4Ch: the end of the program, with its errorlevel.
[[noreturn]] inline void terminate(uint8_t status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)));
    __builtin_unreachable();
}

// BIOS int 15h AH=86h: waits CX:DX microseconds. False where the BIOS has no such wait.
inline bool biosWait(uint32_t microseconds) {
    bool carry;
    uint16_t ax = 0x8600;
    asm volatile("int $0x15"
                 : "+a"(ax), "=@ccc"(carry)
                 : "c"(static_cast<uint16_t>(microseconds >> 16)), "d"(static_cast<uint16_t>(microseconds))
                 : "memory");
    return !carry;
}

}  // namespace dos
