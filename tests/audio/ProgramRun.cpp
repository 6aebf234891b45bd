/*
 * Starts a program with pipes on its three standard streams and gathers what it prints until it
 * ends. The constructor forks and executes, then pump does one wait and moves what arrived into
 * out_ and err_; readUntil, finish and finishBySignal are loops around it. They share one
 * deadline, fixed at construction, so time spent in an earlier call is gone for the later ones. A
 * descriptor of -1 stands for a closed stream and a pid_ of -1 for a program already waited for,
 * which lets the destructor run after finish without closing or killing twice.
 */
#include "ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace audio_test {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The environment of the test, with the given variables set on top.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" makes the whole name match: a key A drops "A=1" but keeps "AB=1".
        for (const auto& [key, value] : env) replaced = replaced || entry.starts_with(key + "=");
        if (!replaced) result.push_back(entry);
    }
    for (const auto& [key, value] : env) result.push_back(key + "=" + value);
    return result;
}

// The result points into the strings themselves, so they must outlive it unchanged. The closing
// null is what execve takes as the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProgramRun::ProgramRun(const std::string& path, const ProgramOptions& options)
    : deadline_(std::chrono::steady_clock::now() + options.watchdog) {
    // A program that ends early must not take the test down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envStrings = environmentWith(options.env);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);

    int input[2], output[2], errors[2];
    // dup2 clears O_CLOEXEC on its copies, so the program keeps just its three streams. If it
    // inherited input[1] too, it would never see the end of its own input.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    // A small pipe keeps a fast program from running far ahead of the reader.
    fcntl(output[1], F_SETPIPE_SZ, 4096);

    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) ::close(fd);
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        // An ignored signal stays ignored across execve, so the default has to be restored here.
        std::signal(SIGPIPE, SIG_DFL);
        if (options.fileSizeLimit) {
            // Past the limit a write fails instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            const char message[] = "cannot change to the working folder\n";
            const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
            (void)ignored;
            // _exit skips the exit handlers and stdio buffers that fork copied from the test. The
            // caller sees this failure as exit status 127.
            _exit(127);
        }
        execve(path.c_str(), argv.data(), envp.data());
        const char message[] = "cannot execute the program\n";
        const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    in_ = input[1];
    outFd_ = output[0];
    errFd_ = errors[0];
}

ProgramRun::~ProgramRun() {
    closeInput();
    closeFd(outFd_);
    closeFd(errFd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ProgramRun::pump() {
    pollfd fds[2];
    nfds_t count = 0;
    if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
    if (count == 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The wait is capped by the time left, so a silent program cannot outlast the deadline.
    const int ready = poll(fds, count, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    for (nfds_t i = 0; i < count; ++i) {
        // A hang-up without data also sets revents; the read then returns 0 and the stream is
        // closed below.
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        const bool isOut = fds[i].fd == outFd_;
        if (n > 0) {
            (isOut ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            closeFd(isOut ? outFd_ : errFd_);
        }
    }
    return true;
}

bool ProgramRun::readUntil(const std::function<bool(const std::string&)>& done) {
    // The test comes before the wait, so text that arrived together with the end of the output is
    // still judged.
    while (!done(out_)) {
        if (outFd_ < 0 || !pump()) return false;
    }
    return true;
}

void ProgramRun::send(std::string_view bytes) {
    while (in_ >= 0 && !bytes.empty()) {
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the program has closed its input
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ProgramRun::closeInput() { closeFd(in_); }

ProgramEnd ProgramRun::finish() {
    closeInput();
    while (pump()) {
    }
    ProgramEnd end;
    // A stream still open here means that pump gave up before the end of the output.
    if (outFd_ >= 0 || errFd_ >= 0) kill(pid_, SIGKILL);  // the watchdog fired
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
        end.exited = WIFEXITED(status);
        end.status = end.exited ? WEXITSTATUS(status) : -1;
    }
    // The process has been reaped and its number may be reused, so the destructor must not signal
    // it.
    pid_ = -1;
    closeFd(outFd_);
    closeFd(errFd_);
    end.out = out_;
    end.err = err_;
    return end;
}

ProgramEnd ProgramRun::finishBySignal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
    while (pump()) {
    }
    return finish();
}

}  // namespace audio_test
