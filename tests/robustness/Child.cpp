#include "Child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifndef SONDREL_EXECUTABLE
#error "SONDREL_EXECUTABLE must name the program under test"
#endif

extern char** environ;

namespace robust {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxKept = 8u << 20;  // a run that prints without end keeps its last 1 MB
constexpr std::size_t kTail = 1u << 20;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void childFails(const char* what) {
    const char prefix[] = "child set-up failed: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(127);
}

}  // namespace

Child::Child(const Launch& launch) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> argText{SONDREL_EXECUTABLE};
    argText.insert(argText.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText{"SONDREL_CARD=" + launch.card};
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "SONDREL_CARD=", 13) != 0) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int childIn = -1;
    std::string slaveName;
    switch (launch.input) {
        case Launch::Input::Bytes: {
            char name[] = "/tmp/sondrel-keys-XXXXXX";
            const int fd = mkstemp(name);
            if (fd < 0) fail("mkstemp");
            inputFile_ = name;
            if (write(fd, launch.inputBytes.data(), launch.inputBytes.size()) !=
                static_cast<ssize_t>(launch.inputBytes.size()))
                fail("writing the keys");
            close(fd);
            childIn = open(name, O_RDONLY | O_CLOEXEC);
            if (childIn < 0) fail("opening the keys");
            break;
        }
        case Launch::Input::Pipe: {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
            childIn = fds[0];
            input_ = fds[1];
            break;
        }
        case Launch::Input::Terminal: {
            input_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (input_ < 0 || grantpt(input_) != 0 || unlockpt(input_) != 0) fail("pseudo-terminal");
            slaveName = ptsname(input_);
            terminal_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal_ < 0) fail("opening the terminal");
            break;
        }
    }

    int outFds[2] = {-1, -1};
    int childOut = -1;
    switch (launch.output) {
        case Launch::Output::Capture:
        case Launch::Output::ClosedPipe:
            if (pipe2(outFds, O_CLOEXEC) != 0) fail("pipe");
            childOut = outFds[1];
            out_ = outFds[0];
            if (launch.output == Launch::Output::ClosedPipe) closeFd(out_);
            break;
        case Launch::Output::Path:
            childOut = open(launch.outputPath.c_str(), O_WRONLY | O_CLOEXEC);
            if (childOut < 0) fail("opening " + launch.outputPath);
            break;
    }
    int errFds[2];
    if (pipe2(errFds, O_CLOEXEC) != 0) fail("pipe");
    err_ = errFds[0];

    const char* directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
    const bool asNobody = launch.asNobody;
    const char* slave = slaveName.empty() ? nullptr : slaveName.c_str();

    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // The test may ignore or block signals; the program must start as a shell would start it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) std::signal(s, SIG_DFL);
        if (slave) {
            if (setsid() < 0) childFails("setsid");
            const int tty = open(slave, O_RDWR);  // becomes the controlling terminal
            if (tty < 0) childFails("opening the terminal");
            childIn = tty;
        }
        if (dup2(childIn, STDIN_FILENO) < 0 || dup2(childOut, STDOUT_FILENO) < 0 ||
            dup2(errFds[1], STDERR_FILENO) < 0)
            childFails("dup2");
        if (directory && chdir(directory) != 0) childFails("chdir");
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            childFails("dropping privileges");
        execve(argv[0], argv.data(), envp.data());
        childFails("exec");
    }
    if (launch.input != Launch::Input::Terminal) close(childIn);
    close(childOut);
    close(errFds[1]);
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeFd(input_);
    closeFd(terminal_);
    closeFd(out_);
    closeFd(err_);
    if (!inputFile_.empty()) unlink(inputFile_.c_str());
}

void Child::keepTail() {
    if (outText_.size() <= kMaxKept) return;
    const std::size_t drop = outText_.size() - kTail;
    outText_.erase(0, drop);
    cursor_ = cursor_ > drop ? cursor_ - drop : 0;
}

bool Child::pump(std::chrono::milliseconds wait) {
    pollfd fds[2];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (n == 0) return false;
    const int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    for (int i = 0; i < n && ready > 0; i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[65536];
        const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            (fds[i].fd == out_ ? outText_ : errText_).append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            closeFd(fds[i].fd == out_ ? out_ : err_);
        }
    }
    keepTail();
    return out_ >= 0 || err_ >= 0;
}

bool Child::waitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        const auto at = outText_.find(text, cursor_);
        if (at != std::string::npos) {
            cursor_ = at + text.size();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(100)))) return false;
    }
}

void Child::send(std::string_view bytes) {
    if (input_ < 0) throw std::logic_error("the child's input is no pipe and no terminal");
    if (write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("sending keys");
}

void Child::signal(int number) {
    if (kill(pid_, number) != 0) fail("kill");
}

Ending Child::finish(std::chrono::milliseconds limit) {
    if (terminal_ < 0) closeFd(input_);
    const auto deadline = Clock::now() + limit;
    Ending ending;
    while (!reaped_) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            ending.hung = true;
        }
        const pid_t done = waitpid(pid_, &waitStatus_, ending.hung ? 0 : WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (!pump(std::chrono::milliseconds(50))) usleep(10000);
    }
    // A grandchild could hold the pipes open; the program has none, so this ends.
    const auto drainEnd = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < drainEnd && pump(std::chrono::milliseconds(100))) {
    }
    ending.out = outText_;
    ending.err = errText_;
    if (WIFEXITED(waitStatus_)) {
        ending.status = WEXITSTATUS(waitStatus_);
    } else if (WIFSIGNALED(waitStatus_)) {
        ending.signal = WTERMSIG(waitStatus_);
        ending.status = 128 + ending.signal;
    }
    return ending;
}

termios Child::terminalSettings() const {
    termios now{};
    if (terminal_ < 0 || tcgetattr(terminal_, &now) != 0) fail("reading the terminal's settings");
    return now;
}

bool sameTerminalMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

Scratch::Scratch() {
    char name[] = "/tmp/sondrel-robust-XXXXXX";
    if (!mkdtemp(name)) fail("mkdtemp");
    path_ = name;
    chmod(path_.c_str(), 0755);
}

Scratch::~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::file(const std::string& name, std::string_view bytes) const {
    const std::string full = path_ + "/" + name;
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("creating " + full);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) fail("writing " + full);
        done += static_cast<std::size_t>(wrote);
    }
    close(fd);
    return full;
}

}  // namespace robust
