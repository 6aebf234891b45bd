#include "Checks.h"

#include <array>

#include "GUSCard.h"

namespace check {

namespace {

// The descriptions name the card's facts in words that the help prints.
static_assert(GUSFirstBase == 0x210 && GUSLastBase == 0x260 && GUSMasterRate == 617400 && GUSCardVoices == 32);

constexpr std::array kChecks{
    CheckInfo{"detect", "probe every base 0x210-0x260; a second card is a finding", true, detect},
    CheckInfo{"banks", "each 256 KB bank: present, absent, a mirror of a lower bank, or partial", true, banks},
    CheckInfo{"databus", "walking ones and zeros: data bits stuck or shorted, wrong values read back", true, dataBus},
    CheckInfo{"address", "power-of-two offsets: address lines A0-A19 stuck or shorted", true, addressBus},
    CheckInfo{"registers", "every readable register bit of all 32 voices, and bleeding between voices", true,
              registers},
    CheckInfo{"voices", "every voice moves, loops, turns, stops at its end, ramps its volume", true, voices},
    CheckInfo{"irq", "wave and volume pending bits, status port bits 5 and 6, register 0x8F", true, irq},
    CheckInfo{"rate", "the output rate at 14 and 32 active voices against 617400 / N", true, rate},
    CheckInfo{"march", "March C- and read-after-read over memory that answers, 0x00/0xFF and 0x55/0xAA", false, march},
};

// main keeps the results of the first two until the card's line is out,
// and lets the later checks write into the first's.
static_assert(kChecks[0].run == detect && kChecks[1].run == banks, "detect and banks run first");

}  // namespace

std::span<const CheckInfo> allChecks() { return kChecks; }

}  // namespace check
