// Signals a desktop sends a program that is doing nothing wrong: a stop and
// a continue (Ctrl-Z, fg), a change of the window's size. None may change
// what the run does. With standard input on a terminal the program handles
// the job-control signals itself, so these runs are on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Diagnostic.h"
#include "QuietCard.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

// Against a hang only; the program is seen to get where it must, however long it takes.
constexpr auto kLimit = 60s;

// A stop and a continue (the handlers of both run, since no shell watches
// the program's process group and the terminal does not stop it on a
// suspend), and a change of the window's size, each while the program sleeps
// in the call they are meant to interrupt: the caller has seen it get there.
// After a stop the program is seen stopped, after a continue asleep in its
// call again.
void stopAndContinue(ChildProcess& child) {
    for (int number : {SIGTSTP, SIGSTOP, SIGCONT, SIGWINCH, SIGSTOP, SIGCONT}) {
        child.signal(number);
        if (number == SIGSTOP) {
            ASSERT_TRUE(child.waitUntilState('T', kLimit)) << "not stopped";
        }
        if (number == SIGCONT) {
            ASSERT_TRUE(child.waitUntilAsleep(kLimit)) << "not back in its call";
        }
    }
}

// Waits until the program has read every byte written into the FIFO and
// sleeps, waiting for more.
void awaitFeedTaken(ChildProcess& child, int feed) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    for (int unread = 1; ioctl(feed, FIONREAD, &unread) == 0 && unread > 0;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program does not read its file";
        std::this_thread::sleep_for(1ms);  // a look at the FIFO, not a wait for time
    }
    ASSERT_TRUE(child.waitUntilAsleep(kLimit)) << "the program does not wait for the rest of its file";
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
}

// The DRAM as the trace shows it written: register 0x43 (address low) and
// 0x44 (address high) through the select port 0x323 and the data ports 0x324
// and 0x325, the byte itself to 0x327 (the card at 0x220).
std::map<uint32_t, uint8_t> dramWritten(const std::string& trace) {
    std::map<uint32_t, uint8_t> dram;
    std::istringstream lines(trace);
    unsigned selected = 0;
    uint32_t low = 0;
    uint32_t high = 0;
    for (std::string op, port, value; lines >> op >> port >> value;) {
        const auto number = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        if (op == "outb" && port == "0x323") selected = number;
        if (op == "outw" && port == "0x324" && selected == 0x43) low = number;
        if (op == "outb" && port == "0x325" && selected == 0x44) high = number;
        if (op == "outb" && port == "0x327") dram[(high << 16) | low] = static_cast<uint8_t>(number);
    }
    return dram;
}

struct Load {
    const char* name;
    int bits;
    std::size_t before;  // bytes sent before the signals
};

void PrintTo(const Load& load, std::ostream* out) { *out << load.name; }

class SignalsDuringALoad : public ::testing::TestWithParam<Load> {};

// The sample comes from a FIFO fed by the test: the loader waits in its read
// when the signals come. Unsigned data, so that a block cut short on an odd
// byte would convert every later 16-bit sample on the wrong byte.
TEST_P(SignalsDuringALoad, ChangeNothing) {
    const Load& load = GetParam();
    ScratchDir scratch;
    const std::string fifo = scratch.file("s.raw");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: the program finds a writer there whenever it opens it.
    test_support::UniqueFd feed(open(fifo.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(feed.valid());
    std::string sample;
    for (std::size_t i = 0; i < 40000; i++) sample.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));

    ChildOptions launch = diagnostic();
    const std::string trace = scratch.file("run.trace");
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",dram=256,trace=" + trace}};
    launch.args = {"-u", "-b" + std::to_string(load.bits), "s.raw"};
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Terminal;
    launch.output = ChildOptions::Output::Terminal;
    ChildProcess child(launch);
    ASSERT_TRUE(child.waitFor("Allocated 16384 bytes for data buffer.")) << child.output();
    writeAll(feed.get(), sample.substr(0, load.before));
    awaitFeedTaken(child, feed.get());
    stopAndContinue(child);
    writeAll(feed.get(), sample.substr(load.before));
    feed = test_support::UniqueFd();  // the end of the file

    ASSERT_TRUE(child.waitFor("Done loading sample data into GUS DRAM (40000 total).")) << child.output();
    ASSERT_TRUE(child.waitFor("press any key to stop.")) << child.output();
    child.send("k");
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, 0) << test_support::describe(end);
    EXPECT_EQ(end.err, "");

    const auto dram = dramWritten(test_support::readFile(trace));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < sample.size(); i++) {
        const bool flipped = load.bits == 8 || (i & 1);
        const auto expected = static_cast<uint8_t>(static_cast<uint8_t>(sample[i]) ^ (flipped ? 0x80 : 0));
        const auto at = dram.find(static_cast<uint32_t>(i));
        if (at == dram.end() || at->second != expected) wrong++;
    }
    EXPECT_EQ(wrong, 0u) << "DRAM bytes not what the file holds";
}

INSTANTIATE_TEST_SUITE_P(Loads, SignalsDuringALoad,
                         ::testing::Values(Load{"BeforeTheFirstByte8Bit", 8, 0}, Load{"BeforeTheFirstByte16Bit", 16, 0},
                                           Load{"AfterAnOddByte16Bit", 16, 1001}, Load{"AfterAnOddByte8Bit", 8, 1001}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output into a pipe that the test does not read yet: the dump
// fills it and waits in its write when the signals come. Every line must
// arrive, and the run ends as the keys say.
TEST(SignalsDuringBlockedOutput, ChangeNothing) {
    ChildOptions launch = diagnostic();
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",dram=256"}};
    launch.args = {"-d"};
    launch.input = ChildOptions::Input::Terminal;
    launch.outputPipeSize = 4096;  // two pages of the dump and a little
    ChildProcess child(launch);
    // The first page read, the program waits at its first pause. A key at
    // each of the next pauses: the pipe is full after the third page, so the
    // fourth is held in its write.
    ASSERT_TRUE(child.waitFor("  228:")) << child.output();
    // Each key goes in once the program waits for it: a key that came early
    // would be seen while a page prints, and stop the dump.
    for (int page = 1; page < 4; page++) {
        const long slept = child.sleeps();
        child.send("k");
        ASSERT_TRUE(child.waitUntilAsleep(kLimit, slept)) << "page " << page + 1 << " did not end in a wait";
    }
    stopAndContinue(child);
    ASSERT_TRUE(child.waitFor("  8e8:")) << "the fourth page did not come";  // its last line
    child.send("kk");  // the pause takes one, the other stops the dump
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, 2) << test_support::describe(end);
    EXPECT_EQ(end.err, "");

    std::ostringstream expected;
    expected << "Dumping DRAM.\n";
    for (unsigned address = 0; address < 4 * 24 * 24; address += 24) {
        char line[8];
        std::snprintf(line, sizeof line, "%5x:", address);
        expected << line;
        // The sizing leaves 0xff at 0, the detection 0x55 at 1.
        for (int i = 0; i < 24; i++) expected << (address != 0 || i > 1 ? "  0" : i == 0 ? " ff" : " 55");
        expected << "\n";
    }
    expected << "Dump stopped at 2304 (0x00900).\n";
    const auto at = end.out.find("Dumping DRAM.\n");
    ASSERT_NE(at, std::string::npos) << end.out;
    EXPECT_EQ(end.out.substr(at), expected.str());
}

// ---- A trace into a FIFO whose reader has stalled or gone ----

// The run's trace as a regular file, for comparison.
std::string referenceTrace(const ScratchDir& scratch) {
    ChildOptions launch = diagnostic();
    const std::string path = scratch.file("reference.trace");
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",trace=" + path}};
    ChildProcess child(launch);
    const Ending end = child.finish();
    EXPECT_EQ(end.status, 0) << test_support::describe(end);
    return test_support::readFile(path);
}

// A FIFO open for reading (so the program's open does not wait), with room
// for 4 KB only: the run's trace (some 100 KB) fills it long before its end.
struct StalledFifo {
    explicit StalledFifo(const ScratchDir& scratch) : path(scratch.file("trace.fifo")) {
        if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        reader = test_support::UniqueFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!reader.valid()) throw std::runtime_error("opening the FIFO");
        fcntl(reader.get(), F_SETPIPE_SZ, 4096);
    }
    // Waits until the program has opened the FIFO and written to it.
    bool written() {
        pollfd ready{reader.get(), POLLIN, 0};
        return poll(&ready, 1, 20000) == 1 && (ready.revents & POLLIN);
    }
    // What the FIFO holds, once the program has ended.
    std::string held() {
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = read(reader.get(), chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }
    std::string path;
    test_support::UniqueFd reader;
};

struct Ender {
    const char* name;
    int signal;
};

void PrintTo(const Ender& ender, std::ostream* out) { *out << ender.name; }

class EndedWhileTheTraceWaits : public ::testing::TestWithParam<Ender> {};

TEST_P(EndedWhileTheTraceWaits, EndsAtOnceWithTheTerminalBackAndWholeLinesInTheTrace) {
    ScratchDir scratch;
    const std::string reference = referenceTrace(scratch);
    StalledFifo fifo(scratch);
    ChildOptions launch = diagnostic();
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",trace=" + fifo.path}};
    launch.input = ChildOptions::Input::Terminal;
    ChildProcess child(launch);
    const termios before = child.startingTerminalSettings();
    ASSERT_TRUE(fifo.written());
    ASSERT_TRUE(child.waitUntilAsleep(kLimit)) << "the run does not wait for the FIFO's reader";
    const Ending end = child.endBySignal(GetParam().signal);
    ASSERT_FALSE(end.hung) << "the signal did not end the run while its trace waited for the reader";
    EXPECT_EQ(end.signal, GetParam().signal) << test_support::describe(end);
    EXPECT_TRUE(sameTerminalMode(child.terminalSettings(), before));

    const std::string held = fifo.held();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.back(), '\n') << "the trace ends inside a line";
    EXPECT_LT(held.size(), reference.size()) << "the run was not held by its trace";
    EXPECT_EQ(reference.compare(0, held.size(), held), 0) << "the trace is not the start of the run's trace";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileTheTraceWaits,
                         ::testing::Values(Ender{"Sigint", SIGINT}, Ender{"Sigterm", SIGTERM}, Ender{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader goes away while the program waits for it: the trace fails like
// a full disk, one line and status 8, and the run itself goes on to its end.
TEST(TraceReaderThatGoes, IsOneLineAndStatus8) {
    ScratchDir scratch;
    StalledFifo fifo(scratch);
    ChildOptions launch = diagnostic();
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",trace=" + fifo.path}};
    ChildProcess child(launch);
    ASSERT_TRUE(fifo.written());
    ASSERT_TRUE(child.waitUntilAsleep(kLimit)) << "the run does not wait for the FIFO's reader";
    fifo.reader = test_support::UniqueFd();
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    ASSERT_TRUE(end.exited) << test_support::describe(end);
    EXPECT_EQ(end.status, 8);
    EXPECT_EQ(end.err, "sondrel: cannot write the trace file " + fifo.path + ": Broken pipe\n");
    EXPECT_NE(end.out.find("1024 Kbytes of DRAM installed."), std::string::npos) << end.out;
}

}  // namespace
}  // namespace robustness_test
