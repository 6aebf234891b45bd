/*
 * Asks the kernel for one unbroken range of ports on construction and turns a refusal into an
 * exception, so an object exists only once access was granted. The port methods then pass straight
 * to the hardware functions without asking again. Waiting needs no ports: delay() hands over to a
 * free function that works without an object.
 */
#include "PortsBackend.h"

#include <errno.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "HardwarePorts.h"

namespace platform {
namespace {

std::string portRange() {
    char text[32];
    std::snprintf(text, sizeof text, "0x%03x to 0x%03x", PortsBackend::kFirstPort, PortsBackend::kLastPort);
    return text;
}

}  // namespace

PortsBackend::PortsBackend() {
    // The last port counts too, hence the + 1: 0x367 - 0x210 + 1 is 0x158, or 344 ports.
    int refusal = hardware::requestPortAccess(kFirstPort, kLastPort - kFirstPort + 1);
    if (refusal == 0) return;
    std::string prefix = "SONDREL_CARD=ports: ";
    if (refusal == ENOSYS) {
        throw std::runtime_error(prefix + "not available on this machine: it offers no I/O port access");
    }
    if (refusal == EPERM) {
        // The example names the program that runs, whichever links the platform.
        throw std::runtime_error(prefix + "no permission for I/O ports " + portRange() +
                                 "; run as root or with CAP_SYS_RAWIO: sudo SONDREL_CARD=ports " +
                                 program_invocation_short_name + " ...");
    }
    // The refusal is itself the error number, so errno plays no part here.
    throw std::runtime_error(prefix + "the kernel refused I/O ports " + portRange() + ": " + std::strerror(refusal));
}

uint8_t PortsBackend::inb(uint16_t port) { return hardware::inByte(port); }
void PortsBackend::outb(uint16_t port, uint8_t value) { hardware::outByte(port, value); }
uint16_t PortsBackend::inw(uint16_t port) { return hardware::inWord(port); }
void PortsBackend::outw(uint16_t port, uint16_t value) { hardware::outWord(port, value); }
void PortsBackend::delay(uint32_t milliseconds) { sleepMilliseconds(milliseconds); }

void sleepMilliseconds(uint32_t milliseconds) {
    // nanosleep takes less than a full second of nanoseconds, so 1500 ms becomes 1 s and 500000000
    // ns.
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep writes back what is left, and the next round sleeps only that; any
    // other error ends the wait.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
