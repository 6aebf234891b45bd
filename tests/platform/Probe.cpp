/*
 * Builds the launch options for the probe program: probe() gives the pipe setup, and
 * probeOnTerminal() starts from it and swaps in a terminal with the settings of cookedTerminal().
 */
#include "Probe.h"

namespace platform_test {

ChildOptions probe() {
    ChildOptions options;
    options.program = PLATFORM_PROBE;
    // A card set in the shell that runs the tests would otherwise reach the child and change its
    // behaviour.
    options.unset = {"SONDREL_CARD"};
    options.input = ChildOptions::Input::Pipe;
    return options;
}

ChildOptions probeOnTerminal() {
    ChildOptions options = probe();
    options.input = ChildOptions::Input::Terminal;
    options.output = ChildOptions::Output::Terminal;
    options.terminalMode = cookedTerminal();
    return options;
}

termios cookedTerminal() {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CREAD | B38400;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    cooked.c_cc[VINTR] = 0x03;
    cooked.c_cc[VQUIT] = 0x1C;
    cooked.c_cc[VERASE] = 0x7F;
    cooked.c_cc[VKILL] = 0x15;
    cooked.c_cc[VEOF] = 0x04;
    cooked.c_cc[VSUSP] = 0x1A;
    // VMIN and VTIME count only once a program clears ICANON: a read then waits for one byte,
    // without a timer.
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 0;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    return cooked;
}

}  // namespace platform_test
