/*
 * Starts the program under test with chosen arguments, card, input, output and user, and collects
 * what it prints and how it ends. The Child constructor prepares descriptors and strings, forks
 * and executes; waitFor and finish both read through pump, which appends to the two text buffers
 * until each stream ends. waitFor moves a cursor through standard output, so successive calls find
 * successive texts. finish reaps the child and sets reaped_, which tells the destructor that there
 * is nothing left to kill. Scratch supplies files for such runs.
 */
#include "Child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Reports errno, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2];
    // Close-on-exec keeps the pipe ends out of the executed program, except for the copies dup2
    // makes, which do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void childFails(const char* what) {
    const char prefix[] = "child set-up failed: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(127);
}

// Text as execve wants it: NUL-terminated strings and a null at the end.
class CStrings {
public:
    explicit CStrings(std::vector<std::string> text) : text_(std::move(text)) {
        // The pointers lead into the strings held by text_, so text_ must not change once they are
        // collected.
        for (auto& t : text_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

}  // namespace

void UniqueFd::reset(int fd) {
    // Closes the old descriptor before taking the new one; a negative fd leaves the object empty.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

Child::Child(const Launch& launch) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> argText{SONDREL_EXECUTABLE};
    argText.insert(argText.end(), launch.args.begin(), launch.args.end());
    CStrings argv(std::move(argText));

    std::vector<std::string> envText{"SONDREL_CARD=" + launch.card};
    // Drops an inherited SONDREL_CARD, so the child sees only the one from launch.
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "SONDREL_CARD=", 13) != 0) envText.emplace_back(*e);
    CStrings envp(std::move(envText));

    UniqueFd childIn;
    std::string slaveName;
    switch (launch.input) {
        case Launch::Input::Bytes: {
            char name[] = "/tmp/sondrel-keys-XXXXXX";
            UniqueFd keys(mkstemp(name));
            if (!keys.valid()) fail("mkstemp");
            inputFile_ = name;
            if (write(keys.get(), launch.inputBytes.data(), launch.inputBytes.size()) !=
                static_cast<ssize_t>(launch.inputBytes.size()))
                fail("writing the keys");
            // Opened a second time to get a file offset of its own at 0; the offset of keys stands
            // at the end after the write.
            childIn = UniqueFd(open(name, O_RDONLY | O_CLOEXEC));
            if (!childIn.valid()) fail("opening the keys");
            break;
        }
        case Launch::Input::Pipe: {
            Pipe keys = makePipe();
            childIn = std::move(keys.read);
            input_ = std::move(keys.write);
            break;
        }
        case Launch::Input::Terminal: {
            // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal; the
            // child is to have it.
            input_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (!input_.valid() || grantpt(input_.get()) != 0 || unlockpt(input_.get()) != 0) fail("pseudo-terminal");
            slaveName = ptsname(input_.get());
            // Held open by the test so that terminalSettings still works after the child has
            // ended.
            terminal_ = UniqueFd(open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (!terminal_.valid()) fail("opening the terminal");
            break;
        }
    }

    UniqueFd childOut;
    switch (launch.output) {
        case Launch::Output::Capture:
        case Launch::Output::ClosedPipe: {
            Pipe output = makePipe();
            childOut = std::move(output.write);
            // For ClosedPipe the read end stays in output and is closed when this block ends,
            // before the fork, so the child writes to a pipe without a reader.
            if (launch.output == Launch::Output::Capture) out_ = std::move(output.read);
            break;
        }
        case Launch::Output::Path:
            childOut = UniqueFd(open(launch.outputPath.c_str(), O_WRONLY | O_CLOEXEC));
            if (!childOut.valid()) fail("opening " + launch.outputPath);
            break;
    }
    Pipe errors = makePipe();
    err_ = std::move(errors.read);

    const char* directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
    const bool asNobody = launch.asNobody;
    const char* slave = slaveName.empty() ? nullptr : slaveName.c_str();

    // The parent's copies of childIn, childOut and errors.write close when the constructor
    // returns. Were they kept open, the output pipes would not reach their end after the child
    // exits.
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // The test may ignore or block signals; the program starts as a shell would start it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) std::signal(s, SIG_DFL);
        int in = childIn.get();
        if (slave) {
            // Only a session leader without a controlling terminal can gain one by opening it, so
            // setsid comes first and the open below leaves out O_NOCTTY.
            if (setsid() < 0) childFails("setsid");
            in = open(slave, O_RDWR);  // becomes the controlling terminal
            if (in < 0) childFails("opening the terminal");
        }
        if (dup2(in, STDIN_FILENO) < 0 || dup2(childOut.get(), STDOUT_FILENO) < 0 ||
            dup2(errors.write.get(), STDERR_FILENO) < 0)
            childFails("dup2");
        if (directory && chdir(directory) != 0) childFails("chdir");
        // Groups go first and the user last: after setuid the process no longer has the right to
        // change its groups.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            childFails("dropping privileges");
        execve(argv.get()[0], argv.get(), envp.get());
        childFails("exec");
    }
}

Child::~Child() {
    // Once the child is reaped its pid may belong to another process, so it must not be signalled
    // again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!inputFile_.empty()) unlink(inputFile_.c_str());
}

void Child::keepTail() {
    if (outText_.size() <= kMaxKept) return;
    // Cuts back to 1 MB only after 8 MB is passed, so erasing is rare. At 9 MB it drops 8 MB: a
    // cursor at 8.5 MB moves to 0.5 MB, and one at 3 MB goes to 0.
    const std::size_t drop = outText_.size() - kTail;
    outText_.erase(0, drop);
    cursor_ = cursor_ > drop ? cursor_ - drop : 0;
}

bool Child::pump(std::chrono::milliseconds wait) {
    UniqueFd* streams[2];
    std::string* texts[2];
    pollfd fds[2];
    nfds_t n = 0;
    // Ended streams are left out, so index i in fds, streams and texts refers to the same stream,
    // which need not be standard output.
    for (auto [stream, text] : {std::pair{&out_, &outText_}, std::pair{&err_, &errText_}}) {
        if (!stream->valid()) continue;
        streams[n] = stream;
        texts[n] = text;
        fds[n++] = {stream->get(), POLLIN, 0};
    }
    if (n == 0) return false;
    const int ready = poll(fds, n, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    for (nfds_t i = 0; i < n && ready > 0; i++) {
        // A hang-up may be reported without POLLIN, and read must still be called to see the end
        // of the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[65536];
        const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0)
            texts[i]->append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            streams[i]->reset();
    }
    keepTail();
    return out_.valid() || err_.valid();
}

bool Child::waitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        // Searches the collected text from the cursor on, not just the newest chunk, so a text
        // split between two reads is still found.
        const auto at = outText_.find(text, cursor_);
        if (at != std::string::npos) {
            cursor_ = at + text.size();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Waits in steps of at most 100 ms and gives up early when both outputs have ended, since
        // no more text can come.
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(100)))) return false;
    }
}

void Child::send(std::string_view bytes) {
    // With Input::Bytes the child reads a file and input_ stays empty.
    if (!input_.valid()) throw std::logic_error("the child's input is no pipe and no terminal");
    if (write(input_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("sending keys");
}

void Child::signal(int number) {
    if (kill(pid_, number) != 0) fail("kill");
}

Ending Child::finish(std::chrono::milliseconds limit) {
    // A terminal's master side stays open, as closing it would hang up the child's terminal.
    if (!terminal_.valid()) input_.reset();  // the end of a pipe's input
    const auto deadline = Clock::now() + limit;
    Ending ending;
    while (!reaped_) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            ending.hung = true;
        }
        // WNOHANG lets the loop go on reading while the child runs. After SIGKILL the wait may
        // block, since the child is about to end.
        const pid_t done = waitpid(pid_, &waitStatus_, ending.hung ? 0 : WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        // Reading here keeps a child that prints a lot from blocking on a full pipe. Once both
        // outputs have ended pump returns at once, and the sleep keeps the loop from spinning.
        if (!pump(std::chrono::milliseconds(50))) usleep(10000);
    }
    // What the child wrote before it ended is still in the pipes.
    const auto drainEnd = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < drainEnd && pump(std::chrono::milliseconds(100))) {
    }
    ending.out = outText_;
    ending.err = errText_;
    if (WIFEXITED(waitStatus_)) {
        ending.status = WEXITSTATUS(waitStatus_);
    } else if (WIFSIGNALED(waitStatus_)) {
        ending.signal = WTERMSIG(waitStatus_);
        // Follows the shell's convention: a child killed by SIGKILL, signal 9, gets status 137.
        ending.status = 128 + ending.signal;
    }
    return ending;
}

termios Child::terminalSettings() const {
    termios now{};
    if (!terminal_.valid() || tcgetattr(terminal_.get(), &now) != 0) fail("reading the terminal's settings");
    return now;
}

bool sameTerminalMode(const termios& a, const termios& b) {
    // Of the control characters only VMIN, VTIME and VINTR are compared; differences in the others
    // are ignored.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

Scratch::Scratch() {
    char name[] = "/tmp/sondrel-robust-XXXXXX";
    if (!mkdtemp(name)) fail("mkdtemp");
    path_ = name;
    // mkdtemp creates the directory with mode 0700, which would keep other users out.
    chmod(path_.c_str(), 0755);  // the unreadable-file case runs the program as nobody
}

Scratch::~Scratch() {
    std::error_code ignored;
    // Passing an error_code selects the overload that reports failure through it, as an exception
    // must not leave a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::file(const std::string& name, std::string_view bytes) const {
    const std::string full = path_ + "/" + name;
    UniqueFd fd(open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) fail("creating " + full);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from done until all are
        // written; empty bytes leave an empty file.
        const ssize_t wrote = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) fail("writing " + full);
        done += static_cast<std::size_t>(wrote);
    }
    return full;
}

}  // namespace robust
