#include "Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace sondrel_test {

namespace {

// Far beyond any run of the suite; only there so that a hung run fails the test.
constexpr int SilenceLimitMs = 30000;

std::vector<std::string> childEnvironment(const Invocation& invocation) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("SONDREL_CARD=", 0) == 0 || text.rfind("SONDREL_FAULTS=", 0) == 0) continue;
        env.push_back(text);
    }
    std::string card = "SONDREL_CARD=emulated:clock=virtual,audio=none";
    if (!invocation.cardKeys.empty()) card += "," + invocation.cardKeys;
    env.push_back(card);
    if (!invocation.faults.empty()) env.push_back("SONDREL_FAULTS=" + invocation.faults);
    return env;
}

// In the child: never returns.
[[noreturn]] void execProgram(const Invocation& invocation) {
    signal(SIGPIPE, SIG_DFL);  // the test ignores it; the program gets the default back
    if (!invocation.directory.empty() && chdir(invocation.directory.c_str()) != 0) _exit(126);
    const std::string program = invocation.faultSeam ? SONDREL_FAULTS_EXECUTABLE : SONDREL_EXECUTABLE;
    std::vector<std::string> env = childEnvironment(invocation);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : invocation.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

int decodeStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

void makePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

// An unlinked temporary file holding bytes, open for reading from its start.
int inputFile(const std::string& bytes) {
    char path[] = "/tmp/sondrel-input-XXXXXX";
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkstemp");
    unlink(path);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("input file");
    return fd;
}

}  // namespace

Outcome run(const Invocation& invocation, const std::string& input) {
    return Session(invocation, Session::Input::File, input).finish();
}

Session::Session(const Invocation& invocation, Input input, const std::string& initialInput) : input_(input) {
    // A key sent to a program that has already ended fails the write (and the
    // test) instead of killing the whole test binary.
    signal(SIGPIPE, SIG_IGN);
    int out[2], err[2];
    makePipe(err);
    if (input == Input::Terminal) {
        termios mode{};
        cfmakeraw(&mode);
        int master = -1;
        child_ = forkpty(&master, nullptr, &mode, nullptr);
        if (child_ < 0) throw std::runtime_error("forkpty");
        if (child_ == 0) {
            dup2(err[1], STDERR_FILENO);
            execProgram(invocation);
        }
        toChild_ = master;
        fromChild_ = master;
    } else {
        int in[2] = {-1, -1};
        if (input == Input::File) {
            in[0] = inputFile(initialInput);
        } else {
            makePipe(in);
        }
        makePipe(out);
        child_ = fork();
        if (child_ < 0) throw std::runtime_error("fork");
        if (child_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            execProgram(invocation);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    close(err[1]);
    errorsFromChild_ = err[0];
    if (input != Input::File) send(initialInput);
}

Session::~Session() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (toChild_ >= 0 && toChild_ != fromChild_) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (errorsFromChild_ >= 0) close(errorsFromChild_);
}

void Session::send(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t n = write(toChild_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the program");
        done += static_cast<std::size_t>(n);
    }
}

bool Session::readSome(int timeoutMs) {
    pollfd fds[2] = {{fromChild_, POLLIN, 0}, {errorsFromChild_, POLLIN, 0}};
    const int ready = poll(fds, errorsFromChild_ >= 0 ? 2 : 1, timeoutMs);
    if (ready <= 0) return false;
    char chunk[65536];
    if (errorsFromChild_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(errorsFromChild_, chunk, sizeof chunk);
        if (n > 0) {
            errors_.append(chunk, static_cast<std::size_t>(n));
        } else {
            close(errorsFromChild_);
            errorsFromChild_ = -1;
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(fromChild_, chunk, sizeof chunk);
        if (n > 0) {
            output_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended_ = true;  // end of the pipe; EIO on a terminal whose slave is gone
        }
    }
    return true;
}

bool Session::waitFor(const std::string& text) {
    for (;;) {
        const std::size_t found = output_.find(text, cursor_);
        if (found != std::string::npos) {
            cursor_ = found + text.size();
            return true;
        }
        if (ended_ || !readSome(SilenceLimitMs)) return false;
    }
}

Outcome Session::finish() {
    if (input_ != Input::Terminal && toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
    while (!ended_ || errorsFromChild_ >= 0) {
        if (!readSome(SilenceLimitMs)) break;
    }
    Outcome outcome;
    int waitStatus = 0;
    if (!ended_) kill(child_, SIGKILL);
    if (waitpid(child_, &waitStatus, 0) == child_) outcome.status = decodeStatus(waitStatus);
    child_ = -1;
    outcome.output = output_;
    outcome.errors = errors_;
    return outcome;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/sondrel-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream file(full, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

}  // namespace sondrel_test
