/*
 * Runs a program as the test's child, its standard streams tied to pipes, files or a
 * pseudo-terminal, and collects its output and the way it ended. The constructor prepares
 * arguments, environment and descriptors, then forks and execs. From then on pump() moves output
 * into outText_ and errText_ and looks whether the child has ended; the waits for text and
 * awaitEnd() are loops around it, so output is read only while the test is inside one of them.
 * waitFor() searches from cursor_, which each hit moves past the text found. noteEnd() sets
 * reaped_, after which pid_ must not be signalled or waited for, since the system may reuse the
 * number.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the child wrote before it ended is still in the pipes; this long at
// most is spent reading it (a descendant may hold a pipe open).
constexpr milliseconds kDrainLimit{5000};

// The words of SONDREL_TEST_WRAPPER for a program under test; none otherwise.
std::vector<std::string> wrapperWords(const ChildOptions& options) {
    const char* wrapper = options.underTest ? std::getenv("SONDREL_TEST_WRAPPER") : nullptr;
    if (wrapper == nullptr) return {};
    // Splits at white space only, with no quoting: "tool -q" gives two words, and a blank value
    // gives none, as if the variable were unset.
    std::istringstream words(wrapper);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// Reads errno, so call it straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of the program; it gets only the dup2 copies. A
    // write end leaked into it would keep its own input from ever ending.
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

UniqueFd openOrFail(const std::string& path, int flags, mode_t mode = 0) {
    UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, mode));
    if (!fd.valid()) fail("opening " + path);
    return fd;
}

// An unlinked file holding the bytes, open for reading from its start.
UniqueFd inputFile(const std::string& bytes) {
    // mkostemp replaces the X's inside this string, so afterwards name holds the real path.
    std::string name = (std::filesystem::temp_directory_path() / "child-input-XXXXXX").string();
    UniqueFd writer(mkostemp(name.data(), O_CLOEXEC));
    if (!writer.valid()) fail("mkstemp");
    // A second open has its own file offset, so the reader stays at the start however far the
    // writer gets. It must come before the unlink, while the name still exists.
    UniqueFd reader(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    unlink(name.c_str());
    if (!reader.valid()) fail("opening the input file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked; the loop goes on from done.
        const ssize_t n = write(writer.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("writing the input file");
        done += static_cast<std::size_t>(n);
    }
    return reader;
}

// The test's environment, without the names taken out or set anew, then the new values.
std::vector<std::string> environmentFor(const ChildOptions& options) {
    const auto named = [](const std::string& entry, const std::string& name) {
        // The size test makes the index of '=' valid, and the '=' keeps a longer name from
        // matching: "TERM" names "TERM=xterm" but not "TERMINFO=/x".
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    };
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const bool dropped =
            std::any_of(options.unset.begin(), options.unset.end(), [&](const auto& n) { return named(entry, n); }) ||
            std::any_of(options.env.begin(), options.env.end(), [&](const auto& v) { return named(entry, v.first); });
        if (!dropped) result.push_back(entry);
    }
    for (const auto& [name, value] : options.env) result.push_back(name + "=" + value);
    return result;
}

// Text as execve wants it: NUL-terminated strings and a null at the end.
class CStrings {
public:
    // The pointers are taken once the strings are in their final place. text_ must not change
    // after that, as a short string keeps its characters inside the object itself.
    explicit CStrings(std::vector<std::string> text) : text_(std::move(text)) {
        for (auto& t : text_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void childFails(const char* what) {
    const char prefix[] = "child set-up failed: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, "\n", 1);
    // _exit skips the exit handlers and stream flushes that the fork copied from the test program.
    // The parent sees an ordinary exit with status 127 and the message on stderr.
    _exit(127);
}

// Whether a user who is neither owner nor in the group can run the file: it
// is readable and executable by others (a memory checker reads the program
// it runs), and so is every folder on the way to it.
bool othersCanRun(const std::string& program) {
    std::filesystem::path path = std::filesystem::absolute(program);
    struct stat info {};
    constexpr mode_t kRun = S_IROTH | S_IXOTH;
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & kRun) != kRun) return false;
    // For /a/b/prog this looks at /a/b, /a and /, and stops there because the root is its own
    // parent.
    do {
        path = path.parent_path();
        if (stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    } while (path != path.parent_path());
    return true;
}

// Used by the test and also between fork and exec, where sigaction and sigemptyset are allowed.
void setDisposition(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

}  // namespace

std::string describe(const Ending& ending) {
    std::ostringstream text;
    if (ending.exited) {
        text << "exit status " << ending.status;
    } else {
        text << "signal " << ending.signal;
    }
    if (ending.hung) text << " (the child was killed: it did not end in time)";
    text << "\n--- stdout:\n" << ending.out << "\n--- stderr:\n" << ending.err;
    return text.str();
}

ChildProcess::ChildProcess(const ChildOptions& options)
    : terminalInput_(options.input == ChildOptions::Input::Terminal),
      terminalOutput_(options.output == ChildOptions::Output::Terminal),
      outputTail_(options.outputTail),
      patience_(options.patience) {
    // A key sent to a child that has already ended fails the write instead
    // of killing the whole test program.
    setDisposition(SIGPIPE, SIG_IGN);
    // The terminal output is a duplicate of the master side in input_, which only a terminal input
    // creates.
    if (terminalOutput_ && !terminalInput_) throw std::logic_error("output to the terminal needs a terminal input");

    // Everything the child needs is made before the fork.
    std::string program = options.program;
    // The copy's folder belongs to a member, so it lasts as long as this object and not just until
    // the exec.
    if (options.asNobody && !othersCanRun(program)) {
        programCopy_ = std::make_unique<ScratchDir>();
        program = programCopy_->file(std::filesystem::path(program).filename());
        std::filesystem::copy_file(options.program, program);
        chmod(program.c_str(), 0755);
    }
    std::vector<std::string> argText = wrapperWords(options);
    // A wrapper may slow the program a lot, so the patience is raised to at least five minutes: 10
    // seconds become 300, while 10 minutes stay.
    if (!argText.empty()) patience_ = std::max<milliseconds>(patience_, std::chrono::minutes(5));
    // The program's place in argv: 2 behind a wrapper of two words, 0 without one. The access
    // checks in the child need it to look at both files.
    const std::size_t programWord = argText.size();
    argText.push_back(program);
    argText.insert(argText.end(), options.args.begin(), options.args.end());
    CStrings argv(std::move(argText));
    CStrings envp(environmentFor(options));

    UniqueFd childIn;
    // Pipe and Terminal fill input_, so keys can be sent later. The other kinds leave it invalid,
    // and send() throws for them.
    switch (options.input) {
        case ChildOptions::Input::Bytes: childIn = inputFile(options.inputBytes); break;
        case ChildOptions::Input::Pipe: {
            Pipe keys = makePipe();
            // Written before the fork, so the child finds them there from its start.
            if (options.inputBytes.size() > PIPE_BUF) throw std::logic_error("more bytes than a pipe surely holds");
            if (!options.inputBytes.empty() &&
                write(keys.write.get(), options.inputBytes.data(), options.inputBytes.size()) !=
                    static_cast<ssize_t>(options.inputBytes.size()))
                fail("writing the pipe's first bytes");
            childIn = std::move(keys.read);
            input_ = std::move(keys.write);
            break;
        }
        case ChildOptions::Input::Terminal: {
            int master = -1;
            int slave = -1;
            // The empty value is never used: without a terminalMode openpty gets a null pointer
            // and the terminal keeps the system's defaults.
            termios mode = options.terminalMode.value_or(termios{});
            winsize size{24, 80, 0, 0};
            if (openpty(&master, &slave, nullptr, options.terminalMode ? &mode : nullptr, &size) != 0)
                fail("pseudo-terminal");
            input_ = UniqueFd(master);
            // The parent keeps the slave side open too, so that noteEnd() can still read the
            // settings the child left behind.
            terminal_ = UniqueFd(slave);
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
            // Read before the fork, so the child cannot have changed anything yet.
            if (tcgetattr(slave, &startMode_) != 0) fail("reading the terminal's settings");
            break;
        }
        case ChildOptions::Input::Null: childIn = openOrFail("/dev/null", O_RDONLY); break;
        case ChildOptions::Input::File: childIn = openOrFail(options.inputPath, O_RDONLY); break;
    }

    UniqueFd childOut;
    switch (options.output) {
        case ChildOptions::Output::Capture:
        // For ClosedPipe the read end closes with this block, before the fork, so the child's
        // first write already meets a broken pipe.
        case ChildOptions::Output::ClosedPipe: {
            Pipe output = makePipe();
            if (options.outputPipeSize != 0)
                fcntl(output.write.get(), F_SETPIPE_SZ, static_cast<int>(options.outputPipeSize));
            childOut = std::move(output.write);
            if (options.output == ChildOptions::Output::Capture) out_ = std::move(output.read);
            break;
        }
        // A separate descriptor lets out_ be closed at the end of output while input_ stays open.
        case ChildOptions::Output::Terminal:
            // When the child has ended and the slave side is closed, reading
            // the master side gives what is left, then EIO.
            out_ = UniqueFd(fcntl(input_.get(), F_DUPFD_CLOEXEC, 0));
            if (!out_.valid()) fail("dup");
            break;
        case ChildOptions::Output::File:
            childOut = openOrFail(options.outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
    }
    Pipe errors = makePipe();
    err_ = std::move(errors.read);

    // Plain values taken out before the fork, so the child has no need to allocate memory for
    // them.
    const int in = terminalInput_ ? terminal_.get() : childIn.get();
    const int out = terminalOutput_ ? terminal_.get() : childOut.get();
    const int errOut = errors.write.get();
    const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
    const bool asNobody = options.asNobody;
    const bool limitSize = options.fileSizeLimit.has_value();
    const bool sizeLimitSignals = options.sizeLimitSignals;
    const rlimit sizeLimit{options.fileSizeLimit.value_or(0), options.fileSizeLimit.value_or(0)};
    const bool terminal = terminalInput_;

    // In the parent the constructor ends here, and its locals close the child's ends of the pipes.
    // Kept open, they would stop out_ and err_ from ever reporting their end.
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // The test may ignore or block signals; the program starts as a shell would start it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across exec, and the constructor itself has set SIGPIPE
        // to be ignored.
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN, SIGXFSZ})
            setDisposition(s, SIG_DFL);
        // Only a session leader without a controlling terminal can take one, hence setsid first.
        // With it, an interrupt character sent to the terminal can raise SIGINT in the child.
        if (terminal && (setsid() < 0 || ioctl(in, TIOCSCTTY, 0) != 0)) childFails("taking the terminal");
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(errOut, STDERR_FILENO) < 0)
            childFails("dup2");
        if (limitSize) {
            // Past the limit a write fails instead of killing the program,
            // unless the program is to meet the limit as it would from a shell.
            if (!sizeLimitSignals) setDisposition(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &sizeLimit) != 0) childFails("setrlimit");
        }
        // Done while the test's own user is still in force, so nobody needs no right to enter the
        // folder. A relative program path is looked up from here on in the new folder.
        if (directory && chdir(directory) != 0) childFails("chdir");
        // The user goes last: once it is changed, the process may no longer change its groups.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            childFails("dropping privileges");
        // access() asks with the real user, which is nobody by now.
        if (asNobody && (access(argv.get()[0], X_OK) != 0 || access(argv.get()[programWord], R_OK | X_OK) != 0))
            childFails("user 65534 cannot reach the program or its wrapper");
        // execve does not search PATH, so the first word must be a path, wrapper or not. It
        // returns only when it fails.
        execve(argv.get()[0], argv.get(), envp.get());
        childFails("exec");
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// The settings must be read before the slave side is closed. Closing it matters as well: while the
// parent holds it, reading the master side never reaches the end.
void ChildProcess::noteEnd(int waitStatus) {
    reaped_ = true;
    waitStatus_ = waitStatus;
    if (terminal_.valid()) {
        termios mode{};
        if (tcgetattr(terminal_.get(), &mode) == 0) lastMode_ = mode;
        terminal_.reset();
    }
}

bool ChildProcess::reapIfEnded() {
    if (reaped_) return true;
    int waitStatus = 0;
    if (waitpid(pid_, &waitStatus, WNOHANG) != pid_) return false;
    noteEnd(waitStatus);
    return true;
}

// One round: waits up to the given time, takes at most one chunk from each stream, then looks for
// the child's end. Both streams are served together, so a child cannot block on a full stderr
// while the test waits for stdout.
void ChildProcess::pump(milliseconds wait) {
    UniqueFd* streams[2];
    std::string* texts[2];
    pollfd fds[2];
    nfds_t n = 0;
    for (auto [stream, text] : {std::pair{&out_, &outText_}, std::pair{&err_, &errText_}}) {
        if (!stream->valid()) continue;
        streams[n] = stream;
        texts[n] = text;
        fds[n++] = {stream->get(), POLLIN, 0};
    }
    // With both streams closed there is nothing to poll; short sleeps keep a caller's loop from
    // spinning.
    if (n == 0) {
        if (!reapIfEnded()) std::this_thread::sleep_for(std::min(wait, milliseconds(5)));
        reapIfEnded();
        return;
    }
    const int ready = poll(fds, n, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    for (nfds_t i = 0; i < n && ready > 0; i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[65536];
        const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            texts[i]->append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            streams[i]->reset();  // the end of a pipe; EIO on a terminal whose slave side is gone
        }
    }
    // Trimming waits for eight times the tail, so the erase is rare. With a tail of 1000, a text
    // of 8500 loses 7500 and a cursor at 8000 moves to 500; a cursor in the dropped part goes to
    // 0.
    if (outputTail_ != 0 && outText_.size() > 8 * outputTail_) {
        const std::size_t drop = outText_.size() - outputTail_;
        outText_.erase(0, drop);
        cursor_ = cursor_ > drop ? cursor_ - drop : 0;
    }
    reapIfEnded();
}

char ChildProcess::state() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The state follows the command's name in parentheses, which may hold anything.
    const std::size_t close = text.rfind(')');
    // Skips the parenthesis and one blank: "42 (a) b) S 1" gives 'S'. The result is 0 when there
    // is nothing to read.
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

long ChildProcess::sleeps() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

bool ChildProcess::waitUntilState(char wanted, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!reapIfEnded()) {
        if (state() == wanted) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));  // a look at the kernel's view, not a wait for time
    }
    return false;
}

// Take sleeps() before an action and pass it as after: with 7, the wait needs a count of at least
// 8 and a sleeping child, so a sleep from before the action does not count. No output is read
// here, so a child may also be asleep on a full pipe.
bool ChildProcess::waitUntilAsleep(milliseconds limit, long after) {
    const auto deadline = Clock::now() + limit;
    while (!reapIfEnded()) {
        // The count first: a child that sleeps after it was read sleeps again.
        if (sleeps() > after && state() == 'S') return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

bool ChildProcess::waitUntil(const std::function<bool(const std::string&)>& done) { return waitUntil(done, patience_); }

bool ChildProcess::waitUntil(const std::function<bool(const std::string&)>& done, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The condition is asked before the time, so text already received succeeds even with a limit
    // of zero, and the last bytes before the end of output are still looked at.
    while (!done(outText_)) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (!out_.valid() || left.count() <= 0) return false;
        pump(std::min(left, milliseconds(100)));
    }
    return true;
}

bool ChildProcess::waitFor(std::string_view text) { return waitFor(text, patience_); }

bool ChildProcess::waitFor(std::string_view text, milliseconds limit) {
    std::size_t at = std::string::npos;
    const bool seen = waitUntil(
        [&](const std::string& out) {
            at = out.find(text, cursor_);
            return at != std::string::npos;
        },
        limit);
    // at belongs to the text as it stands now, since pump() trims before the condition is asked
    // again. On failure the cursor stays, so another wait can search the same output.
    if (seen) cursor_ = at + text.size();
    return seen;
}

// False means the input is closed or the write failed, as when the child has gone; part of the
// bytes may have been sent by then.
bool ChildProcess::trySend(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!input_.valid()) return false;
        const ssize_t n = write(input_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::send(std::string_view bytes) {
    if (!input_.valid()) throw std::logic_error("the child's input is no pipe and no terminal");
    if (!trySend(bytes)) fail("sending to the child");
}

// Closing a pipe gives the child the end of its input. A terminal stays open, so a child waiting
// there for a key runs into the limit of finish() unless a key ends it first.
void ChildProcess::closeInput() {
    if (!terminalInput_) input_.reset();
}

void ChildProcess::closeOutput() {
    if (!terminalOutput_) out_.reset();
}

void ChildProcess::signal(int number) {
    if (!reaped_ && kill(pid_, number) != 0) fail("kill");
}

Ending ChildProcess::finish() { return finish(patience_); }

Ending ChildProcess::finish(milliseconds limit) {
    closeInput();
    return awaitEnd(limit);
}

// Leaves the input open, so the child does not see an end of input along with the signal.
Ending ChildProcess::endBySignal(int number) {
    signal(number);
    return awaitEnd(patience_);
}

Ending ChildProcess::awaitEnd(milliseconds limit) {
    Ending ending;
    const auto deadline = Clock::now() + limit;
    // Pumping while waiting matters: a child blocked on a full pipe would never end.
    while (!reaped_) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid_, SIGKILL);
            ending.hung = true;
            int waitStatus = 0;
            waitpid(pid_, &waitStatus, 0);
            noteEnd(waitStatus);
            break;
        }
        pump(std::min(left, milliseconds(50)));
    }
    const auto drainEnd = Clock::now() + kDrainLimit;
    while ((out_.valid() || err_.valid()) && Clock::now() < drainEnd) pump(milliseconds(100));
    out_.reset();
    err_.reset();
    ending.out = outText_;
    ending.err = errText_;
    ending.exited = WIFEXITED(waitStatus_);
    if (ending.exited) {
        ending.status = WEXITSTATUS(waitStatus_);
    } else if (WIFSIGNALED(waitStatus_)) {
        ending.signal = WTERMSIG(waitStatus_);
        // The shell's convention: SIGTERM, 15, gives 143, and a child killed at the deadline with
        // SIGKILL, 9, gives 137.
        ending.status = 128 + ending.signal;
    }
    return ending;
}

termios ChildProcess::terminalSettings() const {
    // After the end these are the settings noteEnd() saved; until then they are read live from the
    // slave side.
    if (lastMode_) return *lastMode_;
    termios now{};
    if (!terminal_.valid() || tcgetattr(terminal_.get(), &now) != 0) fail("reading the terminal's settings");
    return now;
}

}  // namespace test_support
