// Last words before a signal ends the process.
//
// A rescue is a small async-signal-safe action (put the terminal back, write
// out what a trace holds) that must happen however the process ends. While
// at least one rescue is registered, every signal whose default action ends
// the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE and the like, and the crash
// signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is caught unless it was
// ignored: the handler runs every rescue,
// puts back what handled the signal before (the default action, normally)
// and raises the signal again, so the process still ends as the signal says.
// Signals that were ignored stay ignored.
//
// The handlers are process-wide, so the rescues live in one fixed table.
#pragma once

#include <csignal>

namespace platform {

class SignalRescue {
public:
    using Action = void (*)(void* context) noexcept;
    static constexpr int kMaxRescues = 4;

    // Registers action; throws std::logic_error when the table is full.
    SignalRescue(Action action, void* context);
    ~SignalRescue();
    SignalRescue(const SignalRescue&) = delete;
    SignalRescue& operator=(const SignalRescue&) = delete;

    // Whether an ending signal's handler is running the rescues: an action
    // that could wait (a trace whose buffer is full) must not then.
    static bool ending() noexcept;

    // Blocks the asynchronous ones (those another process sends) for the
    // life of the object, so that a rescue never sees a half-done update.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // The signal mask from before the hold: for a wait (ppoll) that lets
        // the held signals through while nothing is half done.
        const sigset_t& before() const { return previous_; }

    private:
        sigset_t previous_;
    };

private:
    int slot_;
};

}  // namespace platform
