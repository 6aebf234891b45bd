// Raw keyboard mode on a terminal, and the guarantee that the terminal gets
// its own settings back.
//
// Raw here means: keys arrive one at a time, without line editing and without
// echo; output processing and the keyboard's signal keys stay as they were,
// so Ctrl-C still ends the program. The saved settings come back when the
// object ends (a return from main, exit with any status) and when a signal
// ends the process (through a SignalRescue). A suspend key (Ctrl-Z) gives the
// terminal back while the program is stopped, and the terminal is made raw
// again when the program goes on in the foreground.
//
// A program started in the background leaves the terminal alone.
//
// There is one raw terminal per process: the signal handlers need its saved
// settings in one known place.
#pragma once

#include <termios.h>

#include <csignal>
#include <memory>

#include "SignalRescue.h"

namespace platform {

class RawTerminal {
public:
    // Makes the terminal on fd raw. Returns null, changing nothing, when fd
    // is no terminal, when the program is not in the terminal's foreground,
    // when its settings cannot be changed, or when another RawTerminal is alive.
    static std::unique_ptr<RawTerminal> enter(int fd);
    ~RawTerminal();  // puts the saved settings back
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    RawTerminal(int fd, const termios& cooked, const termios& raw);
    bool makeRaw() noexcept;
    static void restore(void* self) noexcept;
    static void onSuspend(int signalNumber);
    static void onContinue(int signalNumber);

    int fd_;
    termios cooked_;
    termios raw_;
    volatile std::sig_atomic_t isRaw_ = 0;
    bool suspendHandled_ = false;
    struct sigaction previousSuspend_ {};
    struct sigaction previousContinue_ {};
    SignalRescue rescue_;
};

}  // namespace platform
