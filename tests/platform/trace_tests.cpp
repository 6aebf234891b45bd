/*
 * Checks the trace from the single line up to the whole file. A table fixes the exact text of
 * formatTraceLine; the fixture then puts a TracingBackend between the test and a scripted bus, and
 * compares what reached the bus with what reached the file. The larger test builds its expected
 * text with formatTraceLine, so it relies on the table for the format and itself checks
 * completeness and order. The last two tests cover a file that cannot be opened and a device that
 * cannot be written.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "Trace.h"

namespace {

using platform::TraceOp;
using test_support::readFile;
using test_support::ScratchDir;

struct LineCase {
    TraceOp op;
    uint16_t port;
    uint16_t value;
    const char* line;
};

// Drops the closing newline so that the case prints on one line; the text must therefore not be
// empty.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << '"' << std::string(c.line, std::string(c.line).size() - 1) << '"';
}

class TraceLine : public testing::TestWithParam<LineCase> {};

TEST_P(TraceLine, IsFormattedExactly) {
    const LineCase& c = GetParam();
    char line[platform::kTraceLineMax];
    const std::size_t length = platform::formatTraceLine(line, c.op, c.port, c.value);
    // Uses the returned length instead of looking for a terminating NUL, so the length is checked
    // along with the text.
    EXPECT_EQ(std::string(line, length), c.line);
}

// The rows fix the padding: operation names fill four columns, ports have at least three digits,
// byte values two and word values four, all in lower-case hex.
INSTANTIATE_TEST_SUITE_P(Table, TraceLine,
                         testing::Values(LineCase{TraceOp::OutByte, 0x323, 0x43, "outb 0x323 0x43\n"},
                                         LineCase{TraceOp::OutWord, 0x324, 0x0000, "outw 0x324 0x0000\n"},
                                         LineCase{TraceOp::InByte, 0x327, 0xAA, "inb  0x327 0xaa\n"},
                                         LineCase{TraceOp::InWord, 0x324, 0xBEEF, "inw  0x324 0xbeef\n"},
                                         LineCase{TraceOp::InByte, 0x300, 0x00, "inb  0x300 0x00\n"},
                                         LineCase{TraceOp::OutByte, 0x000, 0x0F, "outb 0x000 0x0f\n"},
                                         LineCase{TraceOp::OutWord, 0x367, 0x00F0, "outw 0x367 0x00f0\n"},
                                         LineCase{TraceOp::InWord, 0xFFF, 0xFFFF, "inw  0xfff 0xffff\n"},
                                         // Ports past 0xfff need their fourth digit.
                                         LineCase{TraceOp::OutByte, 0x1000, 0x01, "outb 0x1000 0x01\n"},
                                         LineCase{TraceOp::InWord, 0xFFFF, 0x0001, "inw  0xffff 0x0001\n"}));

// A bus that answers reads from a script and remembers writes.
class ScriptedBackend final : public platform::Backend {
public:
    // Used up from the front, one for each read of either width, so the order must match the order
    // of the reads.
    std::vector<uint16_t> answers;
    std::vector<std::string> seen;
    uint32_t delayed = 0;

    uint8_t inb(uint16_t port) override { return static_cast<uint8_t>(next("inb", port)); }
    void outb(uint16_t port, uint8_t value) override {
        seen.push_back("outb " + std::to_string(port) + "=" + std::to_string(value));
    }
    uint16_t inw(uint16_t port) override { return next("inw", port); }
    void outw(uint16_t port, uint16_t value) override {
        seen.push_back("outw " + std::to_string(port) + "=" + std::to_string(value));
    }
    void delay(uint32_t milliseconds) override { delayed += milliseconds; }

private:
    uint16_t next(const char* op, uint16_t port) {
        seen.push_back(std::string(op) + " " + std::to_string(port));
        // at throws std::out_of_range when the script has run out, so an unexpected read fails the
        // test instead of returning a made-up value.
        const uint16_t answer = answers.at(0);
        answers.erase(answers.begin());
        return answer;
    }
};

class TracingBackendTest : public testing::Test {
protected:
    // Must be declared before path, whose initializer calls dir.file; members are initialized in
    // the order of declaration.
    ScratchDir dir;
    std::string path = dir.file("run.trace");
    ScriptedBackend bus;
};

TEST_F(TracingBackendTest, PassesEveryAccessOnAndWritesItsLineInOrder) {
    bus.answers = {0xAA, 0x1234};
    {
        platform::TraceFile file(path);
        platform::TracingBackend trace(bus, file);
        trace.outb(0x323, 0x43);
        trace.outw(0x324, 0x0000);
        EXPECT_EQ(trace.inb(0x327), 0xAA);
        EXPECT_EQ(trace.inw(0x324), 0x1234);
        // A delay has to reach the bus but leaves no line: the expected file holds only the four
        // accesses.
        trace.delay(100);
        EXPECT_TRUE(file.close()) << file.error();
    }
    // The bus notes its numbers in decimal: 0x323 is 803 and 0x43 is 67.
    EXPECT_EQ(bus.seen, (std::vector<std::string>{"outb 803=67", "outw 804=0", "inb 807", "inw 804"}));
    EXPECT_EQ(bus.delayed, 100u);
    EXPECT_EQ(readFile(path), "outb 0x323 0x43\noutw 0x324 0x0000\ninb  0x327 0xaa\ninw  0x324 0x1234\n");
}

TEST_F(TracingBackendTest, KeepsEveryLineOfATraceFarLargerThanItsBuffer) {
    constexpr int kAccesses = 50000;  // about 800 KB of lines
    std::string expected;
    {
        platform::TraceFile file(path);
        platform::TracingBackend trace(bus, file);
        char line[platform::kTraceLineMax];
        for (int i = 0; i < kAccesses; ++i) {
            // Runs through the 344 ports from 0x210 to 0x367 and starts again.
            const auto port = static_cast<uint16_t>(0x210 + i % 0x158);
            // The cast keeps the low 16 bits, so values wrap: i = 9363 gives 65541, which becomes
            // 5.
            const auto value = static_cast<uint16_t>(i * 7);
            if (i % 2) {
                trace.outw(port, value);
                expected.append(line, platform::formatTraceLine(line, TraceOp::OutWord, port, value));
            } else {
                trace.outb(port, static_cast<uint8_t>(value));
                // The mask matches the cast to uint8_t in the call above, so both sides format the
                // same byte.
                expected.append(line, platform::formatTraceLine(line, TraceOp::OutByte, port, value & 0xFF));
            }
        }
    }  // closed by its destructor
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(TracingBackendTest, AFileThatCannotBeOpenedIsRefusedNamingThePath) {
    // Two ways for opening to fail: a folder that does not exist, and a path that is itself a
    // directory.
    for (const std::string& bad : {dir.file("no/such/folder/run.trace"), dir.path()}) {
        try {
            platform::TraceFile file(bad);
            ADD_FAILURE() << "opened " << bad;
        } catch (const std::runtime_error& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(bad), std::string::npos) << refusal.what();
        }
    }
}

TEST_F(TracingBackendTest, AFullDeviceFailsTheCloseWithOneLineNamingIt) {
    // This device can be opened, but writes to it fail for lack of space, so the constructor
    // succeeds and the error must come out at close.
    platform::TraceFile file("/dev/full");
    platform::TracingBackend trace(bus, file);
    trace.outb(0x323, 0x43);
    EXPECT_FALSE(file.close());
    EXPECT_NE(file.error().find("/dev/full"), std::string::npos) << file.error();
    EXPECT_EQ(file.error().find('\n'), std::string::npos) << file.error();
    // The failure has to stick, so a caller that closes again still learns that the trace is
    // incomplete.
    EXPECT_FALSE(file.close()) << "a second close forgot the failure";
}

}  // namespace
