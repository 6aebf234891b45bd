#include "RawTerminal.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// The live raw terminal, for the job-control handlers; set and cleared with
// the asynchronous signals held.
RawTerminal* volatile active = nullptr;

// Sets the terminal with SIGTTOU held, which the terminal allows even from
// the background: putting it back must never stop the program on its way out.
bool setTerminal(int fd, const termios& settings) {
    sigset_t hold;
    sigset_t previous;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold, &previous);
    const bool done = tcsetattr(fd, TCSANOW, &settings) == 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return done;
}

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

bool byDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

// A stop and a continue change nothing for the program: a read or write
// they interrupt goes on (SA_RESTART) instead of failing with EINTR.
void handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

std::unique_ptr<RawTerminal> RawTerminal::enter(int fd) {
    if (active || isatty(fd) != 1 || !inForeground(fd)) return nullptr;
    termios cooked;
    if (tcgetattr(fd, &cooked) != 0) return nullptr;
    termios raw = cooked;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The rescue is registered before the terminal changes, so that no
    // signal can find it raw with nobody to put it back.
    std::unique_ptr<RawTerminal> terminal(new RawTerminal(fd, cooked, raw));
    if (!terminal->makeRaw()) return nullptr;
    return terminal;
}

RawTerminal::RawTerminal(int fd, const termios& cooked, const termios& raw)
    : fd_(fd), cooked_(cooked), raw_(raw), rescue_(&RawTerminal::restore, this) {
    {
        SignalRescue::Hold hold;
        active = this;
    }
    // Only a suspend that would really stop the program needs the terminal
    // given back; one that is ignored or handled elsewhere is left alone.
    sigaction(SIGTSTP, nullptr, &previousSuspend_);
    sigaction(SIGCONT, nullptr, &previousContinue_);
    if (byDefault(previousSuspend_) && byDefault(previousContinue_)) {
        suspendHandled_ = true;
        handle(SIGCONT, &RawTerminal::onContinue);
        handle(SIGTSTP, &RawTerminal::onSuspend);
    }
}

RawTerminal::~RawTerminal() {
    if (suspendHandled_) {
        sigaction(SIGTSTP, &previousSuspend_, nullptr);
        sigaction(SIGCONT, &previousContinue_, nullptr);
    }
    {
        SignalRescue::Hold hold;
        active = nullptr;
    }
    restore(this);
}

bool RawTerminal::makeRaw() noexcept {
    if (!setTerminal(fd_, raw_)) return false;
    isRaw_ = 1;
    return true;
}

void RawTerminal::restore(void* self) noexcept {
    auto* terminal = static_cast<RawTerminal*>(self);
    if (!terminal->isRaw_) return;
    setTerminal(terminal->fd_, terminal->cooked_);
    terminal->isRaw_ = 0;
}

void RawTerminal::onSuspend(int) {
    const int savedErrno = errno;
    if (RawTerminal* terminal = active) restore(terminal);
    // Stop for real: the default action, let through at once.
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    // Going on again, or never stopped (a process group that no shell
    // watches is not stopped by the terminal's signals).
    sigprocmask(SIG_BLOCK, &suspend, nullptr);
    handle(SIGTSTP, &RawTerminal::onSuspend);
    RawTerminal* terminal = active;
    if (terminal && !terminal->isRaw_ && inForeground(terminal->fd_)) terminal->makeRaw();
    errno = savedErrno;
}

void RawTerminal::onContinue(int) {
    const int savedErrno = errno;
    RawTerminal* terminal = active;
    if (terminal && !terminal->isRaw_ && inForeground(terminal->fd_)) terminal->makeRaw();
    errno = savedErrno;
}

}  // namespace platform
