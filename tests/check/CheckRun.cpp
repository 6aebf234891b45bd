#include "CheckRun.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>

#include "JsonSchema.h"

#ifdef GUS_CHECK_ON_DOS_TOO
#include "CheckDosRig.h"
#endif

namespace check_test {

namespace {

// Every document a run writes is held to the manual's schema.
Outcome heldToSchema(Outcome outcome) {
    if (outcome.out.rfind('{', 0) == 0) {
        const Json doc = Json::parse(outcome.out, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << outcome.out;
        if (!doc.is_discarded()) {
            EXPECT_EQ(schemaFault(doc), "") << outcome.out;
        }
    }
    return outcome;
}

}  // namespace

Outcome runLinux(const std::string& program, const std::string& setting, const std::vector<std::string>& args,
                 bool onTerminal) {
    test_support::ChildOptions options;
    options.program = program;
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

#ifdef GUS_CHECK_ON_DOS_TOO

// Every row on GUSCHECK.COM too, where DOS can make the run. DOS names the
// program in its version line, and the option of the march as DOS spells it.
TwoBuilds gusCheckBuilds() {
#ifdef GUSCHECK_COM_IMAGE
    const std::filesystem::path image = GUSCHECK_COM_IMAGE;
#else
    const std::filesystem::path image;
#endif
    return {GUS_CHECK_EXECUTABLE,
            image,
            "gus-check",
            "GUSCHECK",
            {{"gus-check (SONDREL) ", "GUSCHECK (SONDREL) "}, {"(with --march)", "(with /MARCH)"}}};
}

Outcome run(const std::vector<std::string>& args, const std::string& cardKeys, bool onTerminal) {
    return heldToSchema(runOnBoth(gusCheckBuilds(), {.args = args, .cardKeys = cardKeys, .onTerminal = onTerminal}));
}

Outcome runWithSetting(const std::string& setting, const std::vector<std::string>& args) {
    linuxOnly("a SONDREL_CARD setting of its own, where DOS takes card keys only");
    return heldToSchema(runLinux(GUS_CHECK_EXECUTABLE, setting, args, false));
}

#else

Outcome run(const std::vector<std::string>& args, const std::string& cardKeys, bool onTerminal) {
    std::string card = test_support::kQuietCard;
    if (!cardKeys.empty()) card += "," + cardKeys;
    return heldToSchema(runLinux(GUS_CHECK_EXECUTABLE, card, args, onTerminal));
}

Outcome runWithSetting(const std::string& setting, const std::vector<std::string>& args) {
    return heldToSchema(runLinux(GUS_CHECK_EXECUTABLE, setting, args, false));
}

#endif

Json document(const Outcome& outcome) {
    Json doc = Json::parse(outcome.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << test_support::describe(outcome);
    return doc.is_discarded() ? Json() : doc;
}

}  // namespace check_test
