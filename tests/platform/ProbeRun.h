// Runs the platform probe program as a child process, on pipes or on a
// pseudo-terminal, and collects how it ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace platform_test {

struct Ending {
    bool exited = false;    // ended by exit or a return from main
    int status = -1;        // the exit status, when exited
    int signalNumber = 0;   // the signal that ended it, otherwise
    std::string out;        // standard output (the terminal's output on a pseudo-terminal)
    std::string err;        // standard error
};

std::string describe(const Ending& ending);  // for failure messages

struct Launch {
    std::vector<std::string> args;
    // SONDREL_CARD and the like; every other variable of the test's
    // environment is passed on, except SONDREL_CARD when not given here.
    std::map<std::string, std::string> env;
    enum class Input { Pipe, DevNull, File, Terminal } input = Input::Pipe;
    std::string inputFile;  // for Input::File
    std::string outputFile; // standard output to this file instead of a pipe (not on a terminal)
};

class ProbeRun {
public:
    static constexpr std::chrono::seconds kPatience{20};  // against hangs only, never a measurement

    explicit ProbeRun(const Launch& launch);
    ~ProbeRun();  // kills a child that is still running
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;

    // Reads output until it contains text; false if the child ended or
    // kPatience passed first.
    bool waitFor(const std::string& text);
    void send(const std::string& bytes);  // to standard input (the terminal's keyboard)
    void closeInput();                    // the end of input, on a pipe
    void closeOutput();                   // nobody reads the output any more, on a pipe
    void signal(int signalNumber);
    Ending finish();                      // closes the input, waits for the end

    // With Launch::Input::Terminal: the terminal's settings as they are now.
    termios terminal() const;
    const std::string& outputSoFar() const { return out_; }

private:
    bool pump(int timeoutMs);  // reads what comes within the time; false once the child's output has ended
    void drain();              // reads the output that is already there
    bool reap(bool wait);      // true once the child's end is known

    pid_t child_ = -1;
    bool ended_ = false;
    int waitStatus_ = 0;
    int input_ = -1;     // write end of stdin, or the terminal's master side
    int output_ = -1;    // read end of stdout, or the master side
    int error_ = -1;     // read end of stderr
    int terminal_ = -1;  // the terminal's slave side, kept open to read its settings
    std::string out_;
    std::string err_;
};

// A terminal as a login shell leaves it: line editing, echo, signal keys.
termios cookedTerminal();

}  // namespace platform_test
