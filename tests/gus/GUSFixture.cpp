/*
 * Builds expected traces with the same FormatAccess that renders recorded ones, so both sides
 * share one spelling and a mismatch comes from the accesses themselves. The register builders put
 * the index on the command port first, then move bytes through DataHi and words through DataLo.
 * The fixture constructor sets up a card and the library's globals before each test body runs.
 */
#include "GUSFixture.h"

namespace gus_test {

std::string Line(PortOp op, uint16_t port, uint16_t value) { return FormatAccess({op, port, value}); }

Lines OutB(uint16_t port, uint8_t value) { return {Line(PortOp::OutB, port, value)}; }

Lines InB(uint16_t port, uint8_t value) { return {Line(PortOp::InB, port, value)}; }

Lines OutW(uint16_t port, uint16_t value) { return {Line(PortOp::OutW, port, value)}; }

Lines SelectVoice(uint8_t voice, CardPorts card) { return OutB(card.Voice(), voice); }

Lines Write8(uint8_t index, uint8_t value, CardPorts card) {
    return {Line(PortOp::OutB, card.Command(), index), Line(PortOp::OutB, card.DataHi(), value)};
}

Lines Write16(uint8_t index, uint16_t value, CardPorts card) {
    return {Line(PortOp::OutB, card.Command(), index), Line(PortOp::OutW, card.DataLo(), value)};
}

Lines Read8(uint8_t index, uint8_t value, CardPorts card) {
    return {Line(PortOp::OutB, card.Command(), index), Line(PortOp::InB, card.DataHi(), value)};
}

Lines Read16(uint8_t index, uint16_t value, CardPorts card) {
    return {Line(PortOp::OutB, card.Command(), index), Line(PortOp::InW, card.DataLo(), value)};
}

Lines Delay() { return Lines(7, Line(PortOp::InB, 0x300, 0x00)); }

Lines AddressDram(uint16_t low, uint8_t high, CardPorts card) {
    Lines lines = Write16(0x43, low, card);
    Append(lines, Write8(0x44, high, card));
    return lines;
}

// The header declares bus before card, so the bus exists when this reference is bound.
GusTest::GusTest() : card(bus.AddCard(CardBase)) {
    SetPortGlobals(CardBase);
    GUSMixerShadow = 0;
    GUSCurrentVoice = -1;
    GUSVoices = 14;
}

}  // namespace gus_test
