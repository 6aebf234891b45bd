// The diagnostic as a child process, with its standard streams set up the
// way a hostile environment would: input from a file, a pipe that stays
// open or a pseudo-terminal; output to a pipe, to a pipe nobody reads, or to
// a path such as /dev/full; optionally without root's privileges.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace robust {

// One open file descriptor, closed with the object.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

struct Launch {
    enum class Input {
        Bytes,     // a file holding inputBytes; then the end of input
        Pipe,      // a pipe that stays open until finish()
        Terminal,  // the slave side of a pseudo-terminal, the child's controlling terminal
    };
    enum class Output {
        Capture,     // a pipe read by the test
        ClosedPipe,  // a pipe whose read end is already closed
        Path,        // a file opened for writing (outputPath)
    };

    std::vector<std::string> args;                               // after the program's path
    std::string card = "emulated:clock=virtual,audio=none";      // SONDREL_CARD
    std::string directory;                                       // working directory; empty: inherited
    Input input = Input::Bytes;
    std::string inputBytes;
    Output output = Output::Capture;
    std::string outputPath;
    bool asNobody = false;  // run as user and group 65534 (needs root)
};

struct Ending {
    std::string out;         // standard output (its tail, for very long runs)
    std::string err;         // standard error
    int status = -1;         // exit status, or 128 + signal
    int signal = 0;          // the signal that ended the child, 0 if it exited
    bool hung = false;       // killed by the test after its time ran out
};

class Child {
public:
    explicit Child(const Launch& launch);
    ~Child();  // kills the child if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads standard output until text appears in what came after the last
    // text waited for; false when the output ends or the time runs out.
    bool waitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    void send(std::string_view bytes);  // keys, into the pipe or the terminal
    void signal(int number);

    // Closes a pipe input, reads both outputs to their end and reaps the
    // child, killing it when it has not ended within limit.
    Ending finish(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The terminal's settings as they are now (Input::Terminal only).
    termios terminalSettings() const;

private:
    bool pump(std::chrono::milliseconds wait);  // false once both outputs have ended
    void keepTail();

    pid_t pid_ = -1;
    UniqueFd input_;     // pipe writer or terminal master
    UniqueFd terminal_;  // the slave side, kept open by the test
    UniqueFd out_;
    UniqueFd err_;
    std::string outText_;
    std::string errText_;
    std::size_t cursor_ = 0;
    std::string inputFile_;
    bool reaped_ = false;
    int waitStatus_ = 0;
};

// The same settings as far as a user at the terminal can tell.
bool sameTerminalMode(const termios& a, const termios& b);

// A directory that anybody may enter, removed with all it holds.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name, std::string_view bytes) const;  // returns the full path

private:
    std::string path_;
};

}  // namespace robust
