/*
 * Starts the probe with fork and execve, collects its output and reports how it ended. The
 * constructor connects the child to pipes or a pseudo-terminal, and pump() then moves whatever has
 * arrived into out_ and err_. waitFor() and finish() are loops around pump() with a time limit,
 * and reap() fetches the child's wait status once. finish() comes last, since it gives up the
 * child; without it the destructor kills the child.
 */
#include "ProbeRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace platform_test {
namespace {

void must(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::vector<std::string> environmentFor(const Launch& launch) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // An entry without '=' gives npos here, and the whole text counts as the name.
        const std::string name = text.substr(0, text.find('='));
        // Dropping the names that launch.env sets keeps each of them from appearing twice in the
        // child's environment.
        if (name == "SONDREL_CARD" || launch.env.count(name)) continue;
        env.push_back(text);
    }
    for (const auto& [name, value] : launch.env) env.push_back(name + "=" + value);
    return env;
}

}  // namespace

termios cookedTerminal() {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CREAD | B38400;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    cooked.c_cc[VINTR] = 0x03;
    cooked.c_cc[VQUIT] = 0x1C;
    cooked.c_cc[VERASE] = 0x7F;
    cooked.c_cc[VKILL] = 0x15;
    cooked.c_cc[VEOF] = 0x04;
    cooked.c_cc[VSUSP] = 0x1A;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 0;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    return cooked;
}

std::string describe(const Ending& ending) {
    std::ostringstream text;
    if (ending.exited) {
        text << "exit status " << ending.status;
    } else {
        text << "signal " << ending.signalNumber;
    }
    text << "\n--- stdout:\n" << ending.out << "\n--- stderr:\n" << ending.err;
    return text.str();
}

ProbeRun::ProbeRun(const Launch& launch) {
    int errPipe[2];
    // Close-on-exec leaves the probe with just the copies dup2 makes, which do not carry the flag.
    // Otherwise it would also inherit the write end of its own input pipe and never see that input
    // end.
    must(pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int master = -1;
    int slave = -1;
    if (launch.input == Launch::Input::Terminal) {
        termios cooked = cookedTerminal();
        winsize size{24, 80, 0, 0};
        must(openpty(&master, &slave, nullptr, &cooked, &size) == 0, "openpty");
        // openpty takes no flags, so close-on-exec is set afterwards on both sides.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    } else {
        must(pipe2(outPipe, O_CLOEXEC) == 0, "pipe");
        if (launch.input == Launch::Input::Pipe) must(pipe2(inPipe, O_CLOEXEC) == 0, "pipe");
    }

    std::vector<std::string> env = environmentFor(launch);
    std::vector<char*> envp;
    // envp, like argv below, points into the strings of its vector, which must stay unchanged
    // until execve.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{PLATFORM_PROBE};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    child_ = fork();
    must(child_ >= 0, "fork");
    if (child_ == 0) {
        // A test runner started in the background may ignore some; the
        // program must meet each with its default action.
        for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP}) ::signal(signalNumber, SIG_DFL);
        if (launch.input == Launch::Input::Terminal) {
            // Only a session leader without a terminal can take one with TIOCSCTTY. Once the slave
            // is the controlling terminal, a 0x03 byte sent to the master becomes SIGINT for the
            // child.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
        } else {
            int in = -1;
            if (launch.input == Launch::Input::Pipe) in = inPipe[0];
            if (launch.input == Launch::Input::DevNull) in = open("/dev/null", O_RDONLY);
            if (launch.input == Launch::Input::File) in = open(launch.inputFile.c_str(), O_RDONLY);
            dup2(in, STDIN_FILENO);
            if (launch.outputFile.empty()) {
                dup2(outPipe[1], STDOUT_FILENO);
            } else {
                const int out = open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(out, STDOUT_FILENO);
            }
        }
        // Stderr stays a pipe even on a terminal, which keeps err_ apart from the terminal's
        // output.
        dup2(errPipe[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves out the exit handlers and buffered output
        // that the child copied from the test runner.
        _exit(127);
    }
    // While this side held a write end, reading the pipe would never come to its end.
    close(errPipe[1]);
    error_ = errPipe[0];
    if (launch.input == Launch::Input::Terminal) {
        // One descriptor serves both directions here, so code that closes either one first
        // compares the two.
        input_ = master;
        output_ = master;
        terminal_ = slave;
    } else {
        close(outPipe[1]);
        output_ = outPipe[0];
        if (inPipe[0] >= 0) {
            close(inPipe[0]);
            input_ = inPipe[1];
        }
    }
}

ProbeRun::~ProbeRun() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    // The master is stored as both input_ and output_; the -1 keeps it from being closed twice.
    for (int fd : {input_ == output_ ? -1 : input_, output_, error_, terminal_}) {
        if (fd >= 0) close(fd);
    }
}

bool ProbeRun::pump(int timeoutMs) {
    pollfd ready[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    const int count = error_ >= 0 ? 2 : 1;
    // A timeout also lands here and counts as still open as long as output_ is a descriptor.
    if (poll(ready, count, timeoutMs) <= 0) return output_ >= 0;  // a closed output is an ended one
    char buffer[4096];
    bool open = true;
    for (int i = 0; i < count; ++i) {
        // A hang-up is read as well, because bytes may still be waiting in the pipe; only a read
        // that brings nothing marks the end.
        if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = read(ready[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
        } else if (i == 1) {
            close(error_);
            // The -1 drops stderr from later polls and ends the last loop of finish().
            error_ = -1;
        } else if (terminal_ < 0) {
            open = false;  // the pipe's writer has gone
        }
    }
    return open;
}

void ProbeRun::drain() {
    // The bound stops a child that never ceases writing: 256 rounds of up to 4096 bytes take at
    // most 1 MiB of output.
    for (int round = 0; round < 256; ++round) {
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !pump(0)) return;
    }
}

bool ProbeRun::reap(bool wait) {
    // A child can be waited for once; a second waitpid would fail, so the first status is kept.
    if (ended_) return true;
    if (waitpid(child_, &waitStatus_, wait ? 0 : WNOHANG) != child_) return false;
    ended_ = true;
    return true;
}

bool ProbeRun::waitFor(const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // Searches everything since the start, so text that came before this call is found at once.
    while (out_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        const bool open = pump(50);
        // On a terminal the output never ends while this side holds it; the
        // child's end says that no more is coming.
        if (!open || (terminal_ >= 0 && reap(false))) {
            // Bytes written between the last pump and the child's end are still to be read.
            drain();
            return out_.find(text) != std::string::npos;
        }
    }
    return true;
}

void ProbeRun::send(const std::string& bytes) {
    if (input_ >= 0) (void)!write(input_, bytes.data(), bytes.size());
}

void ProbeRun::closeInput() {
    // On a terminal this does nothing, since closing the master would cut off the output too.
    if (input_ >= 0 && input_ != output_) {
        close(input_);
        input_ = -1;
    }
}

// The child's next write then raises SIGPIPE, which the constructor put back to its default
// action.
void ProbeRun::closeOutput() {
    if (output_ >= 0 && output_ != input_) {
        close(output_);
        output_ = -1;
    }
}

void ProbeRun::signal(int signalNumber) { kill(child_, signalNumber); }

termios ProbeRun::terminal() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
}

Ending ProbeRun::finish() {
    // A probe that reads its input to the end would otherwise wait for more until the time limit.
    closeInput();
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    bool over = false;
    while (!over && std::chrono::steady_clock::now() < giveUp) {
        const bool open = pump(50);
        // A child whose output has ended is on its way out.
        over = terminal_ >= 0 ? reap(false) : !open && reap(true);
    }
    if (!over) {
        // SIGKILL cannot be caught, so the blocking reap below comes back.
        kill(child_, SIGKILL);
        err_ += "\n[the child was killed: it did not end in time]";
    }
    reap(true);
    // What the child wrote last may still sit in the pipes after it has ended, so both streams are
    // read out before the results are copied.
    drain();
    while (error_ >= 0) pump(1000);
    // Tells the destructor that nothing is left to kill; the system may already have given the
    // process id to another process.
    child_ = -1;
    Ending ending;
    ending.exited = WIFEXITED(waitStatus_);
    ending.status = ending.exited ? WEXITSTATUS(waitStatus_) : -1;
    ending.signalNumber = WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
    ending.out = out_;
    ending.err = err_;
    return ending;
}

}  // namespace platform_test
