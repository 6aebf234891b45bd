// Stands in for the processor's port access under the ports back end: the
// test decides whether the kernel grants the ports, and every in and out is
// recorded instead of executed (and optionally handed to a card behind it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hardware_double {

struct Access {
    enum Kind { InByte, OutByte, InWord, OutWord } kind;
    uint16_t port;
    uint16_t value;
    bool operator==(const Access&) const = default;
};

struct PortRequest {
    uint16_t first;
    uint16_t count;
};

struct Seam {
    int refusal = 0;                    // errno value that the port request fails with; 0 grants it
    std::vector<PortRequest> requests;  // every port request made
    std::vector<Access> accesses;       // every in and out, in order
    std::function<uint16_t(uint16_t port, bool word)> read;               // what an in returns; 0xff.. when unset
    std::function<void(uint16_t port, uint16_t value, bool word)> write;  // where an out goes, if anywhere
};

// The one seam of the test program; reset() puts it back to granting access
// and recording nothing.
Seam& seam();
void reset();

}  // namespace hardware_double
