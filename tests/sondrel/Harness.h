// Runs the diagnostic as a child process and captures its output byte for byte.
//
// The card is always the emulated one on the virtual clock and without sound;
// a test adds its own card keys (base=, dram=, stuck0=...). Standard input is
// either a file of given bytes (a run then ends by itself, since at the end
// of input a key is always waiting) or, in a Session, a pipe or a pseudo
// terminal that the test writes keys into as the output asks for them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sondrel_test {

struct Invocation {
    std::vector<std::string> args;
    std::string cardKeys;    // appended to the emulated card's setting
    std::string faults;      // for the fault-seam build: its SONDREL_FAULTS
    std::string directory;   // working directory of the run; empty: inherited
    bool faultSeam = false;  // run the build whose C library calls can be made to fail
};

struct Outcome {
    std::string output;  // standard output, every byte
    std::string errors;  // standard error
    int status = -1;     // exit status, or 128 + signal
};

// Runs to the end with standard input a file holding input.
Outcome run(const Invocation& invocation, const std::string& input = "");

// A run whose standard input stays open: a pipe, or the slave side of a
// pseudo terminal (whose output processing is off, so bytes arrive as written).
class Session {
public:
    enum class Input {
        File,      // the initial input only, then end of input
        Pipe,      // stays open until finish
        Terminal,  // a pseudo terminal
    };
    Session(const Invocation& invocation, Input input, const std::string& initialInput = "");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void send(const std::string& keys);
    // Reads until text appears after what was waited for before; false if the
    // program ended or fell silent for too long first.
    bool waitFor(const std::string& text);
    // Closes standard input (not a terminal) and reads to the end.
    Outcome finish();

private:
    bool readSome(int timeoutMs);

    pid_t child_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int errorsFromChild_ = -1;
    Input input_;
    std::string output_;
    std::string errors_;
    std::size_t cursor_ = 0;
    bool ended_ = false;
};

// A temporary directory for sample files, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file below the directory (relative name) and returns its full path.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

private:
    std::string path_;
};

}  // namespace sondrel_test
