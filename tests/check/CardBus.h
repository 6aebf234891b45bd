// The port functions and delay() of the in-process check tests: a bus of
// emulated cards, reached all at once as a real bus would be (an undriven
// bit reads 1, so the cards' answers are ANDed), and an optional fault on
// what the bus reads back, which sees the voice and register last selected
// at the card at 0x220, or on where a register write lands; and waits that
// may run late.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Card.h"

namespace check_test {

// What a read returns instead of value; port is the port read, voice and
// index what the card at 0x220 has selected.
using ReadFault = std::function<uint16_t(uint16_t port, uint16_t value, uint8_t voice, uint8_t index)>;

// Where a register write to one voice also lands: the voice to write it to
// as well, or nullopt.
using Bleed = std::function<std::optional<uint8_t>(uint8_t voice, uint8_t index)>;

void fitCard(uint16_t base, uint32_t dramBytes = 0x100000, const card::Faults& faults = {});
void setReadFault(ReadFault fault);
void setBleed(Bleed bleed);                             // 8-bit register writes through the high data port
void setLateWaits(uint32_t milliseconds);               // every delay() runs this much longer, as on a busy machine
void setLateWait(unsigned nth, uint32_t milliseconds);  // the nth delay() from now (0: the next) runs longer still
void emptyBus();                                        // no cards, no fault
void waitOnTheBus(uint32_t milliseconds);               // delay(), for the test's own platform

}  // namespace check_test
