// Progress lines end in a carriage return, so a line-buffered terminal would
// show none of them until the next line end. On a terminal each must arrive
// as it is printed.
//
// The program is held in the middle of its work by a trace into a FIFO that
// the test reads only up to a chosen access: once the test stops reading, the
// program can run on for at most its trace buffer (64 KB) and the FIFO
// (4 KB) worth of lines. Whatever it printed before that access must have
// reached the terminal by then.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Diagnostic.h"
#include "QuietCard.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

struct Progress {
    const char* name;
    std::vector<std::string> args;
    std::string access;  // trace lines of the access the test reads up to
    std::string shown;   // the progress line printed before it
};

void PrintTo(const Progress& p, std::ostream* out) { *out << p.name; }

// Reads the FIFO until text has gone by, in small reads so that the test
// stops close behind it.
bool readUpTo(int fifo, const std::string& text) {
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fifo, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t got = read(fifo, chunk, sizeof chunk);
        if (got == 0) return false;
        if (got < 0) continue;
        window.append(chunk, static_cast<std::size_t>(got));
        if (window.find(text) != std::string::npos) return true;
        if (window.size() > 4096) window.erase(0, window.size() - text.size());
    }
    return false;
}

class ProgressOnTerminal : public ::testing::TestWithParam<Progress> {};

TEST_P(ProgressOnTerminal, ArrivesAsItIsPrinted) {
    const Progress& progress = GetParam();
    ScratchDir scratch;
    scratch.write("tone.raw", std::string(3 * 16384, '\x20'));
    const std::string trace = scratch.file("trace.fifo");
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    test_support::UniqueFd fifo(open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(fifo.valid());
    fcntl(fifo.get(), F_SETPIPE_SZ, 4096);

    ChildOptions launch = diagnostic();
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",trace=" + trace}};
    launch.args = progress.args;
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Terminal;
    launch.output = ChildOptions::Output::Terminal;
    ChildProcess child(launch);

    ASSERT_TRUE(readUpTo(fifo.get(), progress.access)) << "the trace never showed the access";
    EXPECT_TRUE(child.waitFor(progress.shown, 5s))
        << "not on the terminal while the program is held: " << progress.shown << "\nit shows: " << child.output();
    fifo = test_support::UniqueFd();
    // The trace fails from here on and the run goes on to its end; a sample
    // plays until a key comes.
    child.trySend("k");
    const test_support::Ending end = child.finish();
    EXPECT_FALSE(end.hung) << test_support::describe(end);
}

// With the card at 0x220: register 0x43 (DRAM address low) at 0x323/0x324,
// 0x44 (its high byte) at 0x325, DRAM data at 0x327.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressOnTerminal,
    ::testing::Values(
        // The sizing of the second bank is followed by some 75 KB of trace for
        // the last three: more than the program can get ahead.
        Progress{"Sizing",
                 {},
                 "outb 0x323 0x43\noutw 0x324 0x0000\noutb 0x323 0x44\noutb 0x325 0x04\n",
                 "Checking GUS DRAM at 40000."},
        Progress{"Test", {"-t"}, "outb 0x323 0x43\noutw 0x324 0x1000\noutb 0x323 0x44\noutb 0x325 0x00\n", "01000\r"},
        Progress{"Loading",
                 {"tone.raw"},
                 "outw 0x324 0x4000\noutb 0x327 ",
                 "\rRead 16384 bytes from sample file tone.raw (16384 total)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace robustness_test
