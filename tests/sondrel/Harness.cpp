/*
 * Turns an Invocation into the options of a child process and starts it. Both ways in build on
 * optionsFor, so the card, the environment and the time limit are the same for each. run adds the
 * input as a file and waits for the end, while a Session takes a pipe or a pseudo terminal from
 * sessionOptions and leaves the child running for the test to drive.
 */
#include "Harness.h"
#include "QuietCard.h"

#include <termios.h>

#include <chrono>

namespace sondrel_test {

namespace {

test_support::ChildOptions optionsFor(const Invocation& invocation) {
    test_support::ChildOptions options;
    options.program = invocation.faultSeam ? SONDREL_FAULTS_EXECUTABLE : SONDREL_EXECUTABLE;
    options.args = invocation.args;
    options.directory = invocation.directory;
    // Settings in the caller's own environment must not reach the child; SONDREL_FAULTS comes back
    // only when the invocation names faults.
    options.unset = {"SONDREL_CARD", "SONDREL_FAULTS"};
    std::string card = test_support::kQuietCard;
    if (!invocation.cardKeys.empty()) card += "," + invocation.cardKeys;
    options.env = {{"SONDREL_CARD", card}};
    if (!invocation.faults.empty()) options.env.emplace_back("SONDREL_FAULTS", invocation.faults);
    // Far beyond any run of the suite; only there so that a hung run fails the test.
    options.patience = std::chrono::seconds(30);
    options.underTest = true;
    return options;
}

test_support::ChildOptions sessionOptions(const Invocation& invocation, Session::Input input,
                                          const std::string& initialInput) {
    test_support::ChildOptions options = optionsFor(invocation);
    if (input == Session::Input::Terminal) {
        options.input = test_support::ChildOptions::Input::Terminal;
        options.output = test_support::ChildOptions::Output::Terminal;
        // cfmakeraw turns off echo and output processing: keys sent do not show up in the captured
        // output, and "\n" does not become "\r\n".
        termios mode{};
        cfmakeraw(&mode);
        options.terminalMode = mode;
    } else {
        options.input = test_support::ChildOptions::Input::Pipe;
        options.inputBytes = initialInput;
    }
    return options;
}

}  // namespace

Outcome run(const Invocation& invocation, const std::string& input) {
    test_support::ChildOptions options = optionsFor(invocation);
    options.inputBytes = input;
    return test_support::ChildProcess(options).finish();
}

Session::Session(const Invocation& invocation, Input input, const std::string& initialInput)
    : ChildProcess(sessionOptions(invocation, input, initialInput)) {
    // A terminal has no room before the child starts; the keys go in at once.
    if (input == Input::Terminal && !initialInput.empty()) send(initialInput);
}

}  // namespace sondrel_test
