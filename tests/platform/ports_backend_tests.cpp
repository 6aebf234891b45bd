/*
 * Checks the ports back end against a hardware double that stands in for the machine's ports.
 * Building a PortsBackend asks the double for a port range, which the double records or refuses
 * with a chosen errno; later calls on the back end land in the double's list of accesses. Each
 * test prepares the shared seam first, then builds the back end, then compares what the seam
 * recorded.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "HardwareDouble.h"
#include "PortsBackend.h"

namespace {

using hardware_double::Access;
using hardware_double::seam;

class PortsBackendTest : public testing::Test {
protected:
    void SetUp() override { hardware_double::reset(); }
    void TearDown() override { hardware_double::reset(); }
};

TEST_F(PortsBackendTest, AsksForExactlyTheCardsPortsFrom0x210To0x367) {
    platform::PortsBackend ports;
    ASSERT_EQ(seam().requests.size(), 1u);
    EXPECT_EQ(seam().requests[0].first, 0x210);
    // A request is a first port and a count, so the last port is first + count - 1: 0x210 with 344
    // ports ends at 0x367.
    EXPECT_EQ(seam().requests[0].first + seam().requests[0].count - 1, 0x367);
    EXPECT_TRUE(seam().accesses.empty()) << "a port was touched while starting";
}

struct RefusalCase {
    int refusal;
    std::vector<const char*> told;  // what the one line must say
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << "errno " << c.refusal; }

// The example of a privileged run names the program that runs: this one here.
const std::string kPrivilegedRun = std::string("sudo SONDREL_CARD=ports ") + program_invocation_short_name + " ...";

class PortsRefused : public PortsBackendTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PortsRefused, StopWithOneLineSayingWhatIsMissingBeforeAnyPortIsTouched) {
    // Set before the back end is built, because the constructor is what asks for the ports.
    seam().refusal = GetParam().refusal;
    try {
        platform::PortsBackend ports;
        ADD_FAILURE() << "the back end started without its ports";
    } catch (const std::runtime_error& refusal) {
        const std::string line = refusal.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        for (const char* part : GetParam().told)
            EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
    }
    EXPECT_TRUE(seam().accesses.empty()) << "a port was touched without permission";
}

// told keeps bare pointers, so the text behind c_str() must outlive the cases; kPrivilegedRun
// lasts for the whole program.
INSTANTIATE_TEST_SUITE_P(Table, PortsRefused,
                         testing::Values(RefusalCase{EPERM,
                                                     {"SONDREL_CARD=ports", "0x210", "0x367", "root", "CAP_SYS_RAWIO",
                                                      kPrivilegedRun.c_str()}},
                                         RefusalCase{ENOSYS, {"SONDREL_CARD=ports", "not available"}},
                                         RefusalCase{EINVAL, {"SONDREL_CARD=ports", "0x210", "Invalid argument"}}));

TEST_F(PortsBackendTest, EveryAccessIsOneInstructionOnTheNamedPort) {
    // The answer depends on port and width, so a read of the wrong port or size shows: byte 0x327
    // gives 0x27, word 0x324 gives 0xA681.
    seam().read = [](uint16_t port, bool word) -> uint16_t {
        return word ? static_cast<uint16_t>(port ^ 0xA5A5) : static_cast<uint16_t>(port & 0xFF);
    };
    platform::PortsBackend ports;
    ports.outb(0x323, 0x43);
    ports.outw(0x324, 0xBEEF);
    EXPECT_EQ(ports.inb(0x327), 0x27);
    EXPECT_EQ(ports.inw(0x324), 0x324 ^ 0xA5A5);
    ports.delay(0);
    EXPECT_EQ(seam().accesses, (std::vector<Access>{{Access::OutByte, 0x323, 0x43},
                                                    {Access::OutWord, 0x324, 0xBEEF},
                                                    {Access::InByte, 0x327, 0x27},
                                                    {Access::InWord, 0x324, 0x324 ^ 0xA5A5}}));
}

}  // namespace
