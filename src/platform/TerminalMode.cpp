#include "TerminalMode.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

// The live raw terminal, for the suspend handler; set and cleared with the
// handler out of the way.
RawTerminal* volatile active = nullptr;

}  // namespace

std::unique_ptr<RawTerminal> RawTerminal::enter(int fd) {
    if (active || isatty(fd) != 1) return nullptr;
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
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return nullptr;
    return terminal;
}

RawTerminal::RawTerminal(int fd, const termios& cooked, const termios& raw)
    : fd_(fd), cooked_(cooked), raw_(raw), rescue_(&RawTerminal::restore, this) {
    active = this;
    // Only a suspend that would really stop the program needs the terminal
    // given back; one that is ignored or handled elsewhere is left alone.
    sigaction(SIGTSTP, nullptr, &previousSuspend_);
    if (!(previousSuspend_.sa_flags & SA_SIGINFO) && previousSuspend_.sa_handler == SIG_DFL) {
        struct sigaction action {};
        action.sa_handler = &RawTerminal::onSuspend;
        sigemptyset(&action.sa_mask);
        suspendHandled_ = sigaction(SIGTSTP, &action, nullptr) == 0;
    }
}

RawTerminal::~RawTerminal() {
    if (suspendHandled_) sigaction(SIGTSTP, &previousSuspend_, nullptr);
    {
        SignalRescue::Hold hold;
        active = nullptr;
    }
    restore(this);
}

void RawTerminal::restore(void* self) noexcept {
    auto* terminal = static_cast<RawTerminal*>(self);
    tcsetattr(terminal->fd_, TCSANOW, &terminal->cooked_);
}

void RawTerminal::onSuspend(int) {
    const int savedErrno = errno;
    RawTerminal* terminal = active;
    if (terminal) restore(terminal);
    // Stop for real: the default action, with the signal let through.
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    // Here again after SIGCONT: take the terminal back.
    sigprocmask(SIG_BLOCK, &suspend, nullptr);
    struct sigaction action {};
    action.sa_handler = &RawTerminal::onSuspend;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    if (terminal) tcsetattr(terminal->fd_, TCSANOW, &terminal->raw_);
    errno = savedErrno;
}

}  // namespace platform
