/*
 * Runs each case in a forked child that raises a signal while a SignalRescue or a trace is alive,
 * then judges the result from the parent by the wait status and by what the child left in a pipe
 * or a file. inChild returns only after the child has ended, so the parent reads nothing while the
 * child runs. Exit status 99 marks a child that went on past a signal meant to end it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "ScratchDir.h"
#include "SignalRescue.h"
#include "Trace.h"

namespace {

using platform::SignalRescue;
using test_support::readFile;

// Runs body in a child process and returns its wait status.
template <typename Body>
int inChild(Body body) {
    const pid_t child = fork();
    // Leaving by _exit keeps the child from running the parent's remaining tests and from flushing
    // stdio buffers copied by fork.
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// May run while a signal is being handled, so it keeps to write, which is async-signal-safe. The
// descriptor comes through the pointer given to the rescue, here &ends[1].
void writeMark(void* fd) noexcept {
    const char mark = 'R';
    (void)!write(*static_cast<int*>(fd), &mark, 1);
}

// Reads until end of file, which comes only when no write end is open: a caller must close its own
// ends[1] first, or read blocks for ever.
std::string drain(int fd) {
    std::string got;
    char buffer[64];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

class RescueOnSignal : public testing::TestWithParam<int> {};

TEST_P(RescueOnSignal, RunsThenTheSignalEndsTheProcessAsBefore) {
    const int signalNumber = GetParam();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int status = inChild([&] {
        close(ends[0]);
        SignalRescue rescue(writeMark, &ends[1]);
        raise(signalNumber);
        _exit(99);  // the signal did not end the process
    });
    close(ends[1]);
    // Exactly one mark: an empty string would mean the callback did not run, "RR" that it ran
    // twice.
    EXPECT_EQ(drain(ends[0]), "R");
    close(ends[0]);
    // A sanitizer may end a crash in its own way; the asynchronous signals
    // must end the process by their default action.
    if (signalNumber != SIGSEGV && signalNumber != SIGFPE && signalNumber != SIGQUIT) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
    } else {
        // Refuses only a normal exit with 0 or 99. Death by any signal, or another exit status
        // such as a sanitizer's, passes.
        EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 99)) << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RescueOnSignal,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ, SIGSEGV,
                                         SIGABRT, SIGFPE));

TEST(SignalRescue, AnIgnoredSignalStaysIgnored) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int status = inChild([&] {
        close(ends[0]);
        // Ignored before the rescue is made, so the rescue meets that setting; raise must then
        // return and let the child reach exit 5.
        signal(SIGHUP, SIG_IGN);
        SignalRescue rescue(writeMark, &ends[1]);
        raise(SIGHUP);
        _exit(5);
    });
    close(ends[1]);
    EXPECT_EQ(drain(ends[0]), "");
    close(ends[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(SignalRescue, GoneWithItsObjectAndThePreviousHandlerIsBack) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int status = inChild([&] {
        close(ends[0]);
        { SignalRescue rescue(writeMark, &ends[1]); }
        // The rescue has already been destroyed at the end of its inner block, so SIGTERM must
        // kill the child without leaving a mark.
        raise(SIGTERM);
        _exit(99);
    });
    close(ends[1]);
    EXPECT_EQ(drain(ends[0]), "");
    close(ends[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(SignalRescue, ATraceKeepsEveryLineRecordedBeforeTheSignal) {
    test_support::ScratchDir dir;
    const std::string path = dir.file("signalled.trace");
    const int status = inChild([&] {
        platform::TraceFile trace(path);
        for (uint16_t i = 0; i < 5000; ++i)
            trace.record(platform::TraceOp::OutByte, 0x327, static_cast<uint16_t>(i & 0xFF));
        // The trace is still open here, and death by a signal runs no destructors, so the lines
        // cannot rely on a normal close.
        raise(SIGTERM);
        _exit(99);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string text = readFile(path);
    // Built with the same formatter, so a mismatch points to lost, repeated or reordered lines:
    // 5000 of 16 bytes, 80,000 in all.
    std::string expected;
    char line[platform::kTraceLineMax];
    for (uint16_t i = 0; i < 5000; ++i)
        expected.append(line, platform::formatTraceLine(line, platform::TraceOp::OutByte, 0x327, i & 0xFF));
    EXPECT_EQ(text, expected);
}

}  // namespace
