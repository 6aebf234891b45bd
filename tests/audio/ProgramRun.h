// Test support: runs a program with pipes on its standard streams, so that a
// test can read its output as it comes and answer with keys.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace audio_test {

struct ProgramOptions {
    std::vector<std::string> args;                            // after the program's path
    std::vector<std::pair<std::string, std::string>> env;     // set on top of the test's environment
    std::string workingDirectory;                             // empty: the test's own
    std::optional<unsigned long> fileSizeLimit;               // bytes; a write beyond it fails (EFBIG)
    std::chrono::seconds watchdog = std::chrono::seconds(60);  // a hung program is killed after this
};

struct ProgramEnd {
    std::string out;
    std::string err;
    bool exited = false;  // false: ended by a signal (or killed by the watchdog)
    int status = -1;      // exit status when exited
};

class ProgramRun {
public:
    // Starts the program; throws std::runtime_error when it cannot be started.
    ProgramRun(const std::string& path, const ProgramOptions& options);
    ~ProgramRun();  // kills the program if it is still running
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads the program's output until done(output so far) holds; false when
    // the output ended or the watchdog fired first.
    bool readUntil(const std::function<bool(const std::string&)>& done);
    // Writes bytes to the program's standard input.
    void send(std::string_view bytes);
    // Closes standard input, reads both outputs to their end and waits.
    ProgramEnd finish();
    // Sends the signal, reads both outputs to their end (the program's end),
    // and only then closes standard input and waits: a program that ignored
    // the signal is ended by the watchdog, not by the end of its input.
    ProgramEnd finishBySignal(int signal);

    const std::string& output() const { return out_; }

private:
    bool pump();  // one wait for output; false when there is nothing more to read
    void closeInput();

    pid_t pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace audio_test
