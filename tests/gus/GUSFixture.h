// Shared set-up of the GUS library tests: a card at 0x220 on a recording
// bus, the library's globals as DetectGUS and start-up leave them, and
// builders for expected port traces written in the card's terms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GUS.h"
#include "PortDouble.h"
#include "TestSupport.h"

namespace gus_test {

constexpr uint16_t CardBase = 0x220;

// The card's ports for a base, computed here independently of the library.
struct CardPorts {
    uint16_t base = CardBase;
    uint16_t Mixer() const { return base; }
    uint16_t Voice() const { return base + 0x102; }
    uint16_t Command() const { return base + 0x103; }
    uint16_t DataLo() const { return base + 0x104; }
    uint16_t DataHi() const { return base + 0x105; }
    uint16_t DramIO() const { return base + 0x107; }
};

// ---- Expected traces: each builder gives trace lines, Seq joins them ----
using Lines = std::vector<std::string>;

std::string Line(PortOp op, uint16_t port, uint16_t value);
Lines OutB(uint16_t port, uint8_t value);
Lines InB(uint16_t port, uint8_t value);
Lines OutW(uint16_t port, uint16_t value);

Lines SelectVoice(uint8_t voice, CardPorts card = {});
Lines Write8(uint8_t index, uint8_t value, CardPorts card = {});
Lines Write16(uint8_t index, uint16_t value, CardPorts card = {});
Lines Read8(uint8_t index, uint8_t value, CardPorts card = {});
Lines Read16(uint8_t index, uint16_t value, CardPorts card = {});
Lines Delay();  // seven reads of port 0x300
// Registers 0x43 then 0x44 take a DRAM address, as the single-byte accesses write them.
Lines AddressDram(uint16_t low, uint8_t high, CardPorts card = {});

inline void Append(Lines&) {}
template <typename... Rest>
void Append(Lines& into, const Lines& part, const Rest&... rest) {
    into.insert(into.end(), part.begin(), part.end());
    Append(into, rest...);
}

// The trace text of the given parts, in the format PortDouble::Trace() gives.
template <typename... Parts>
std::string Seq(const Parts&... parts) {
    Lines all;
    Append(all, parts...);
    std::string text;
    for (const std::string& line : all) text += line + '\n';
    return text;
}

// A card at 0x220 on the bus, found and reset as far as the library's globals go.
class GusTest : public ::testing::Test {
protected:
    GusTest();

    PortDouble bus;
    CardModel& card;
    CardPorts ports;
};

}  // namespace gus_test
