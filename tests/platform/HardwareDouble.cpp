/*
 * Keeps all port traffic in one static Seam that lives for the whole test run. Each fake port call
 * logs itself there and calls the test's read or write function when one is set. A test sets the
 * Seam up first, runs the code under test, then compares the logs, and needs reset() to drop them.
 */
#include "HardwareDouble.h"

#include "HardwarePorts.h"

namespace hardware_double {

Seam& seam() {
    static Seam theSeam;
    return theSeam;
}

void reset() { seam() = Seam{}; }

}  // namespace hardware_double

namespace platform::hardware {

using hardware_double::Access;
using hardware_double::seam;

int requestPortAccess(uint16_t first, uint16_t count) {
    seam().requests.push_back({first, count});
    return seam().refusal;
}

uint8_t inByte(uint16_t port) {
    const auto value = static_cast<uint8_t>(seam().read ? seam().read(port, false) : 0xFF);
    seam().accesses.push_back({Access::InByte, port, value});
    return value;
}

void outByte(uint16_t port, uint8_t value) {
    // Logged before the write function runs, so that function already finds its own write last in
    // accesses.
    seam().accesses.push_back({Access::OutByte, port, value});
    if (seam().write) seam().write(port, value, false);
}

uint16_t inWord(uint16_t port) {
    const uint16_t value = seam().read ? seam().read(port, true) : 0xFFFF;
    seam().accesses.push_back({Access::InWord, port, value});
    return value;
}

void outWord(uint16_t port, uint16_t value) {
    seam().accesses.push_back({Access::OutWord, port, value});
    if (seam().write) seam().write(port, value, true);
}

}  // namespace platform::hardware
