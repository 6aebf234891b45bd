#include "SignalRescue.h"

#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace platform {
namespace {

// Every signal whose default action ends the process.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP,
                                  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT};
// Those that come from outside rather than from what the program just did.
constexpr int kAsynchronousSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
constexpr int kSignalCount = static_cast<int>(std::size(kEndingSignals));

struct Rescue {
    SignalRescue::Action action = nullptr;
    void* context = nullptr;
};

// Written only with the asynchronous signals blocked; a crash signal in the
// middle of an update would be a fault of this file.
struct Table {
    Rescue rescues[SignalRescue::kMaxRescues];
    int registered = 0;  // read by no handler
    struct sigaction previous[kSignalCount] {};
    bool installed[kSignalCount]{};
};
Table table;
volatile std::sig_atomic_t rescuing = 0;

int indexOf(int signalNumber) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kEndingSignals[i] == signalNumber) return i;
    }
    return -1;
}

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    rescuing = 1;
    for (int i = SignalRescue::kMaxRescues - 1; i >= 0; --i) {
        const Rescue& rescue = table.rescues[i];
        if (rescue.action) rescue.action(rescue.context);
    }
    rescuing = 0;
    // The signal stays blocked until this handler returns; it is then
    // delivered again, to what handled it before.
    const int index = indexOf(signalNumber);
    if (index >= 0) sigaction(signalNumber, &table.previous[index], nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    // Like every handler of the program's: an interrupted call goes on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kAsynchronousSignals) sigaddset(&action.sa_mask, signalNumber);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction& previous = table.previous[i];
        table.installed[i] = false;
        if (sigaction(kEndingSignals[i], nullptr, &previous) != 0) continue;
        const bool ignored = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN;
        table.installed[i] = !ignored && sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

void removeHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (table.installed[i]) sigaction(kEndingSignals[i], &table.previous[i], nullptr);
        table.installed[i] = false;
    }
}

}  // namespace

bool SignalRescue::ending() noexcept { return rescuing != 0; }

SignalRescue::Hold::Hold() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : kAsynchronousSignals) sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalRescue::Hold::~Hold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

SignalRescue::SignalRescue(Action action, void* context) : slot_(-1) {
    Hold hold;
    for (int i = 0; i < kMaxRescues; ++i) {
        if (!table.rescues[i].action) {
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) throw std::logic_error("too many signal rescues");
    table.rescues[slot_] = Rescue{action, context};
    if (table.registered++ == 0) installHandlers();
}

SignalRescue::~SignalRescue() {
    Hold hold;
    table.rescues[slot_] = Rescue{};
    if (--table.registered == 0) removeHandlers();
}

}  // namespace platform
