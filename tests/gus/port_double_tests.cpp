// The double the library tests stand on: its trace format and its answers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "GUSFixture.h"
#include "GUSPorts.h"

namespace gus_test {
namespace {

using PortDoubleTest = GusTest;

// Bytes print as two hex digits and words as four. The DRAM byte is placed at 0x12 because the
// preceding word write made that the current address.
TEST_F(PortDoubleTest, TraceLinesPadTheOperationAndWidenByAccessWidth) {
    outportb(0x323, 0x43);
    outport(0x324, 0x12);
    card.Dram(0x12) = 0xAA;
    (void)inportb(0x327);
    card.ScriptRegister(0x89, {0xBEEF});
    outportb(0x323, 0x89);
    (void)inport(0x324);
    EXPECT_EQ(bus.Trace(),
              "outb 0x323 0x43\n"
              "outw 0x324 0x0012\n"
              "inb  0x327 0xaa\n"
              "outb 0x323 0x89\n"
              "inw  0x324 0xbeef\n");
}

TEST_F(PortDoubleTest, ScriptedReadsRunInOrderAndTheLastValueRepeats) {
    card.ScriptRegister(0x89, {1, 2, 3});
    outportb(0x323, 0x89);
    std::vector<uint16_t> read;
    // Five reads of a script of three values: the last one stays, so a polling loop sees a
    // register that has settled.
    for (int i = 0; i < 5; ++i) read.push_back(inport(0x324));
    EXPECT_EQ(read, (std::vector<uint16_t>{1, 2, 3, 3, 3}));
}

TEST_F(PortDoubleTest, VoiceScriptsAnswerOnlyOnTheirVoiceAndOverrideTheRegisterScript) {
    card.ScriptRegister(0x80, {0x11});
    card.ScriptVoiceRegister(4, 0x80, {0x44});
    outportb(0x322, 4);
    outportb(0x323, 0x80);
    // Voice 4 has a script of its own, which wins; voice 5 has none and falls back to the
    // register's script.
    EXPECT_EQ(inportb(0x325), 0x44);
    outportb(0x322, 5);
    outportb(0x323, 0x80);
    EXPECT_EQ(inportb(0x325), 0x11);
}

TEST_F(PortDoubleTest, VoiceRegisterReadsEchoTheLastWriteOfThatVoice) {
    outportb(0x322, 2);
    // A voice register is written at its number and read at that number plus 0x80, so 0x09 comes
    // back at 0x89. Voice 3 was never written and reads zero.
    outportb(0x323, 0x09);
    outport(0x324, 0x1234);
    outportb(0x322, 3);
    outportb(0x323, 0x89);
    EXPECT_EQ(inport(0x324), 0);
    outportb(0x322, 2);
    outportb(0x323, 0x89);
    EXPECT_EQ(inport(0x324), 0x1234);
}

TEST_F(PortDoubleTest, DramDataPortUsesTheAddressOfRegisters43And44) {
    card.Dram(0x051234) = 0x77;
    // Register 0x43 takes the low sixteen address bits and 0x44 the bits above: 0x1234 and 0x05
    // make 0x051234.
    outportb(0x323, 0x43);
    outport(0x324, 0x1234);
    outportb(0x323, 0x44);
    outportb(0x325, 0x05);
    EXPECT_EQ(inportb(0x327), 0x77);
    outportb(0x327, 0x99);
    EXPECT_EQ(card.Dram(0x051234), 0x99);
}

TEST_F(PortDoubleTest, PortsOfNoCardReadZeroAndScriptedPortsWinOverCards) {
    EXPECT_EQ(inportb(0x240 + 0x107), 0);
    bus.ScriptPort(0x327, {0x5A});
    card.Dram(0) = 0x01;
    EXPECT_EQ(inportb(0x327), 0x5A);
}

TEST_F(PortDoubleTest, AccessLimitEndsARunawayLoop) {
    bus.SetAccessLimit(3);
    // Three accesses are within the limit and the fourth throws, so a polling loop that never ends
    // fails its test instead of hanging it.
    for (int i = 0; i < 3; ++i) (void)inportb(0x300);
    EXPECT_THROW((void)inportb(0x300), std::runtime_error);
}

}  // namespace
}  // namespace gus_test
