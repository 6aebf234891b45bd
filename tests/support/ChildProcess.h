// Runs a program under test as a child process: standard input from given
// bytes, a file, a pipe the test writes into or a pseudo-terminal; standard
// output captured, sent to the terminal, to a file or into a pipe nobody
// reads; standard error always captured. Every wait has a time limit, so a
// hung child fails its test instead of stopping the suite; the limits are
// there against hangs only, never a measurement.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "UniqueFd.h"

namespace test_support {

struct ChildOptions {
    enum class Input {
        Bytes,     // a file holding inputBytes, then the end of input
        Pipe,      // a pipe that stays open until closeInput() or finish(), inputBytes already in it
        Terminal,  // the slave side of a pseudo-terminal, the child's controlling terminal
        Null,      // /dev/null
        File,      // the file at inputPath
    };
    enum class Output {
        Capture,     // a pipe the test reads
        Terminal,    // the pseudo-terminal of Input::Terminal, read on its master side
        ClosedPipe,  // a pipe whose read end is already closed
        File,        // the file at outputPath, created or truncated
    };

    std::string program;
    std::vector<std::string> args;                         // after the program's path
    std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's environment
    std::vector<std::string> unset;                        // names taken out of the test's environment
    std::string directory;                                 // working directory; empty: the test's own
    Input input = Input::Bytes;
    std::string inputBytes;  // for Input::Bytes; for Input::Pipe, waiting before the child starts (a few only)
    std::string inputPath;   // for Input::File
    Output output = Output::Capture;
    std::string outputPath;                      // for Output::File
    std::optional<termios> terminalMode;         // Input::Terminal starts with these; none: the system's
    std::size_t outputPipeSize = 0;              // bytes; a small pipe keeps a fast child close behind the reader
    std::optional<unsigned long> fileSizeLimit;  // bytes; a write beyond it fails (EFBIG) instead of a signal
    bool sizeLimitSignals = false;               // with fileSizeLimit: SIGXFSZ left as a shell's ulimit -f leaves it
    // Run as user and group 65534 (the test must be root). A program that
    // user cannot reach where it lies (a checkout under a private folder)
    // runs from a copy in a scratch folder, wrapped or not; a child that
    // still cannot reach what it runs fails its set-up, saying so.
    bool asNobody = false;
    std::size_t outputTail = 0;  // non-zero: of an endless output only about its last this many bytes stay
    std::chrono::milliseconds patience = std::chrono::seconds(20);  // the time limit of a wait not given its own
    // The program under test (not a helper such as a shell) runs through
    // SONDREL_TEST_WRAPPER when that is set: a command, full path first, then
    // its words, such as a memory checker; the program and its arguments
    // follow. The patience then grows to five minutes.
    bool underTest = false;
};

struct Ending {
    std::string out;      // standard output (the terminal's output with Output::Terminal)
    std::string err;      // standard error
    bool exited = false;  // by exit or a return from main
    int status = -1;      // the exit status, or 128 + the signal, as a shell shows it
    int signal = 0;       // the signal that ended the child; 0 when it exited
    bool hung = false;    // still running when the time ran out, and killed by the test
};

// How the child ended and what it wrote, for failure messages.
std::string describe(const Ending& ending);

class ChildProcess {
public:
    // Starts the program; throws std::runtime_error when it cannot. A child
    // that cannot be set up writes "child set-up failed: ..." on its standard
    // error and exits with 127.
    explicit ChildProcess(const ChildOptions& options);
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until text appears after the text last waited
    // for; false when the output ends or the time runs out first.
    bool waitFor(std::string_view text);
    bool waitFor(std::string_view text, std::chrono::milliseconds limit);
    // Reads standard output until done(all of it so far) holds; false when
    // the output ends or the time runs out first.
    bool waitUntil(const std::function<bool(const std::string&)>& done);
    bool waitUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);

    // How often the child has gone to sleep so far: once in each system call
    // that waits (a read with nothing to read, a write that waits for room).
    long sleeps() const;
    // Waits, reading none of the output, until the child sleeps in a system
    // call, having gone to sleep more than `after` times (sleeps() before a
    // key was sent: asleep again after that key): where the next key or a
    // signal is meant to find it. False when it ends or the time runs out.
    bool waitUntilAsleep(std::chrono::milliseconds limit, long after = -1);
    // Waits until the kernel shows the child in the state ('T': stopped by a
    // signal); false when it ends or the time runs out first.
    bool waitUntilState(char state, std::chrono::milliseconds limit);

    // Writes bytes to the pipe or the terminal; throws when the child does not take them all.
    void send(std::string_view bytes);
    // The same, for a child that may have ended already: false when it does not take them all.
    bool trySend(std::string_view bytes);
    void closeInput();   // the end of input, on a pipe
    void closeOutput();  // nobody reads standard output any more, on a pipe
    void signal(int number);

    // Closes a pipe input, reads both outputs to their end and reaps the
    // child, killing it when it has not ended within the limit.
    Ending finish();
    Ending finish(std::chrono::milliseconds limit);
    // Sends the signal and waits for the end as finish() does, but with the
    // input left open: a child that ignores the signal shows as hung instead
    // of ending at the end of its input.
    Ending endBySignal(int number);

    // With Input::Terminal: the terminal's settings now, or as the child left them.
    termios terminalSettings() const;
    // With Input::Terminal: the settings the terminal had before the child
    // started, whatever the child has done to them since.
    const termios& startingTerminalSettings() const { return startMode_; }
    const std::string& output() const { return outText_; }

private:
    void pump(std::chrono::milliseconds wait);  // reads what comes within the time, notes the child's end
    void noteEnd(int waitStatus);
    bool reapIfEnded();
    char state() const;  // as /proc/PID/stat shows it; 0 when it cannot be read
    Ending awaitEnd(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    bool terminalInput_ = false;
    bool terminalOutput_ = false;
    UniqueFd input_;     // pipe writer or the terminal's master side
    UniqueFd terminal_;  // the terminal's slave side, held until the child has ended
    UniqueFd out_;
    UniqueFd err_;
    std::string outText_;
    std::string errText_;
    std::size_t cursor_ = 0;
    std::size_t outputTail_ = 0;
    std::chrono::milliseconds patience_;
    bool reaped_ = false;
    int waitStatus_ = 0;
    termios startMode_{};                      // the terminal's settings before the child started
    std::optional<termios> lastMode_;          // the terminal's settings when the child ended
    std::unique_ptr<ScratchDir> programCopy_;  // the copy a child run as nobody runs, when one was needed
};

}  // namespace test_support
