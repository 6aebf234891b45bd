#include "CheckRun.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>

namespace check_test {

namespace {

Outcome start(const std::string& setting, const std::vector<std::string>& args, bool onTerminal) {
    test_support::ChildOptions options;
    options.program = GUS_CHECK_EXECUTABLE;
    options.args = args;
    options.unset = {"SONDREL_CARD"};
    options.env = {{"SONDREL_CARD", setting}};
    if (onTerminal) {
        options.input = test_support::ChildOptions::Input::Terminal;
        options.output = test_support::ChildOptions::Output::Terminal;
        termios mode{};
        cfmakeraw(&mode);
        options.terminalMode = mode;
    }
    // Far beyond any run of the suite; only there so that a hung run fails the test.
    options.patience = std::chrono::seconds(60);
    options.underTest = true;
    return test_support::ChildProcess(options).finish();
}

}  // namespace

Outcome run(const std::vector<std::string>& args, const std::string& cardKeys, bool onTerminal) {
    std::string card = test_support::kQuietCard;
    if (!cardKeys.empty()) card += "," + cardKeys;
    return start(card, args, onTerminal);
}

Outcome runWithSetting(const std::string& setting, const std::vector<std::string>& args) {
    return start(setting, args, false);
}

Json document(const Outcome& outcome) {
    Json doc = Json::parse(outcome.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << test_support::describe(outcome);
    return doc.is_discarded() ? Json() : doc;
}

}  // namespace check_test
