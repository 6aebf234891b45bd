// The privilege drop of a run on the real card, on a double of the identity
// calls: who the run ends up as, in which order it gets there, and how it
// stops when a step fails. No test here needs any privilege.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "IdentityDouble.h"
#include "PrivilegeDrop.h"

namespace {

using identity_double::seam;
using platform::identity::GroupIds;
using platform::identity::UserIds;

// The double behind seam() is state that all tests of the program share. A test sets up
// seam().process and, where needed, the environment, refusals or ignored steps, calls one of the
// two drop functions, and then reads the outcome back from seam().process and seam().steps.
class PrivilegeDrop : public testing::Test {
protected:
    // Many tests compare the whole list of steps, so a step or a refusal left by an earlier test
    // would fail the next one or change what it checks.
    void SetUp() override { identity_double::reset(); }
    void TearDown() override { identity_double::reset(); }
};

// ---- Who the run ends up as ----

struct StartCase {
    const char* label;
    std::function<void()> start;  // makes the double the process as it was started
    // Expected in all three places: the real, the effective and the saved id. The same holds for
    // the group below.
    uid_t user;                   // what the run ends up as
    gid_t group;
    std::vector<gid_t> groups;
    bool boundingSetEmptied;
    // The exact calls in order, each with its arguments after the name. A closing "setUser 0" is
    // the attempt to take root back. It is recorded as a step but must not succeed, which the
    // expected user ids show.
    std::vector<std::string> steps;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing parameter.
// Without it the report would show the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.label; }
// The label becomes part of the test's name, so it must be unique within its table and hold no
// spaces or punctuation.
std::string startName(const testing::TestParamInfo<StartCase>& info) { return info.param.label; }

class PrivilegesDropped : public PrivilegeDrop, public testing::WithParamInterface<StartCase> {};

// The order matters to a real kernel. Emptying the bounding set, setting the supplementary groups
// and changing the group all need privileges that go away with user 0, so they have to come before
// setUser. The attempt to get root back means something only after everything else.
TEST_P(PrivilegesDropped, LeaveTheRunWithItsUserAndNoCapabilityInThatOrder) {
    const StartCase& c = GetParam();
    c.start();
    platform::dropPrivileges();
    const identity_double::Process& after = seam().process;
    // A saved id still at 0 would let the process become root again even though its real and
    // effective ids look right, so all three are compared.
    EXPECT_EQ(after.users, (UserIds{c.user, c.user, c.user}));
    EXPECT_EQ(after.groups, (GroupIds{c.group, c.group, c.group}));
    EXPECT_EQ(after.supplementary, c.groups);
    EXPECT_TRUE(after.capabilities.empty());
    EXPECT_EQ(after.fullBoundingSet, !c.boundingSetEmptied);
    EXPECT_TRUE(after.newPrivilegesForbidden);
    EXPECT_EQ(seam().steps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrivilegesDropped,
    testing::Values(StartCase{"Sudo",
                              [] {
                                  // The group of the user leads the expected list, followed by the
                                  // groups given here: 1000, then 24 and 27.
                                  identity_double::runThroughSudo(1000, 1000, {24, 27});
                              },
                              1000,
                              1000,
                              {1000, 24, 27},
                              true,
                              {"emptyBoundingSet", "setSupplementaryGroups 1000 24 27", "setGroup 1000", "setUser 1000",
                               "emptyCapabilities", "forbidNewPrivileges", "setUser 0"}},
                    StartCase{"SudoOfAUserTheDatabaseDoesNotKnow",
                              [] {
                                  // User and group differ here, so a drop that mixed them up would
                                  // fail. With the database of groups emptied, the supplementary
                                  // list must still be replaced, by 4343 alone, and not left as
                                  // root had it.
                                  identity_double::runThroughSudo(4242, 4343, {});
                                  seam().groupsInDatabase.clear();
                              },
                              4242,
                              4343,
                              {4343},
                              true,
                              {"emptyBoundingSet", "setSupplementaryGroups 4343", "setGroup 4343", "setUser 4242",
                               "emptyCapabilities", "forbidNewPrivileges", "setUser 0"}},
                    StartCase{"RootWithoutSudo",
                              [] { seam().process = identity_double::root(); },
                              0,
                              0,
                              {0},
                              true,
                              {"emptyBoundingSet", "emptyCapabilities", "forbidNewPrivileges"}},
                    // The variables of sudo mean nothing to a run that is not root.
                    StartCase{"PortCapabilityOfTheProgramFile",
                              [] {
                                  // The ids of 0 make a wrong belief in the variables visible: the
                                  // run would then have a reason to be user 0. The expected steps
                                  // hold no setUser 1000, since the process is that user already,
                                  // and the bounding set stays full.
                                  seam().process = identity_double::userWithPortCapability(1000, 1000);
                                  seam().environment = {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}};
                              },
                              1000,
                              1000,
                              {1000},
                              false,
                              {"emptyCapabilities", "forbidNewPrivileges", "setUser 0"}},
                    StartCase{
                        "ProgramFileOwnedByRootWithSetUserId",
                        [] {
                            // The assignment replaces the whole process, so it comes first, and
                            // the ids are then overwritten one by one. The real user is 1000 while
                            // the effective and saved ones are 0. The groups are right from the
                            // start, so no group step is expected.
                            seam().process = identity_double::root();
                            seam().process.users = {1000, 0, 0};
                            seam().process.groups = {1000, 1000, 1000};
                            seam().process.supplementary = {1000, 24};
                        },
                        1000,
                        1000,
                        {1000, 24},
                        true,
                        {"emptyBoundingSet", "setUser 1000", "emptyCapabilities", "forbidNewPrivileges", "setUser 0"}}),
    startName);

// ---- A step that fails ends the drop with one line ----

struct RefusedStep {
    // The name of the call is used three ways: as the key into the double's refusals, as the start
    // of the recorded step, and as the name of the test.
    const char* call;
    int refusal;
    const char* named;  // what the line must name besides the kernel's reason
};

void PrintTo(const RefusedStep& c, std::ostream* out) { *out << c.call; }

std::string stepName(const testing::TestParamInfo<RefusedStep>& info) { return info.param.call; }

class StepRefused : public PrivilegeDrop, public testing::WithParamInterface<RefusedStep> {};

// Starting through sudo makes the drop go through each of the six calls in the table, so any one
// of them can be refused from the same start.
TEST_P(StepRefused, StopsTheDropThereWithOneLineThatNamesIt) {
    identity_double::runThroughSudo(1000, 1000, {24});
    seam().refusals[GetParam().call] = GetParam().refusal;
    try {
        platform::dropPrivileges();
        // ADD_FAILURE records the failure without leaving the test, so the checks of the steps
        // below still run.
        ADD_FAILURE() << "the drop went on past a refused step";
    } catch (const std::runtime_error& failure) {
        const std::string line = failure.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const std::string reason = std::strerror(GetParam().refusal);
        // Besides the step itself, the line has to carry the setting that led to this drop and the
        // kernel's reason as strerror words it.
        for (const std::string& part : {std::string("SONDREL_CARD=ports"), std::string(GetParam().named), reason}) {
            EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
        }
    }
    // This must be an ASSERT, as calling back() on an empty vector is undefined.
    ASSERT_FALSE(seam().steps.empty());
    // A refused call is recorded too, with its arguments, so the comparison is by prefix: "setUser
    // 1000" starts with "setUser". Had the drop gone on, a later call would be last.
    EXPECT_EQ(seam().steps.back().rfind(GetParam().call, 0), 0u) << "a step was taken after the refused one";
}

INSTANTIATE_TEST_SUITE_P(Table, StepRefused,
                         testing::Values(RefusedStep{"emptyBoundingSet", EPERM, "bounding set"},
                                         RefusedStep{"setSupplementaryGroups", EINVAL, "groups of user 1000"},
                                         RefusedStep{"setGroup", EPERM, "group 1000"},
                                         RefusedStep{"setUser", EAGAIN, "user 1000"},
                                         RefusedStep{"emptyCapabilities", EPERM, "capabilities"},
                                         RefusedStep{"forbidNewPrivileges", EINVAL, "new privileges"}),
                         stepName);

TEST_F(PrivilegeDrop, FailsWhenRootCanBeHadBackAfterTheChangeOfUser) {
    identity_double::runThroughSudo(1000, 1000, {});
    seam().rootComesBack = true;
    // The inner handler checks the text and throws the same exception on, so that EXPECT_THROW
    // still sees it. If the drop returned normally, EXPECT_THROW would report that by itself.
    EXPECT_THROW(
        {
            try {
                platform::dropPrivileges();
            } catch (const std::runtime_error& failure) {
                EXPECT_NE(std::string(failure.what()).find("root again"), std::string::npos) << failure.what();
                throw;
            }
        },
        std::runtime_error);
}

// ---- A kernel that reports a step done but leaves the process as it was ----

struct IgnoredStep {
    const char* call;
    // The change of group and user happens only on the way through sudo. The ignored
    // emptyCapabilities is tried as plain root, because on Linux leaving user 0 for another user
    // clears the capabilities as well and could hide the fault.
    bool throughSudo;  // else root without sudo
    const char* told;  // what the one line must say
};

void PrintTo(const IgnoredStep& c, std::ostream* out) { *out << c.call; }
std::string ignoredName(const testing::TestParamInfo<IgnoredStep>& info) { return info.param.call; }

class StepIgnored : public PrivilegeDrop, public testing::WithParamInterface<IgnoredStep> {};

// No call reports an error here, so the drop can notice only by looking at the resulting state. An
// ignored setGroup shows as wrong ids, and an ignored setUser as root still being obtainable.
TEST_P(StepIgnored, IsFoundByTheChecksAfterTheDrop) {
    if (GetParam().throughSudo) {
        identity_double::runThroughSudo(1000, 1000, {});
    } else {
        seam().process = identity_double::root();
    }
    seam().ignored.insert(GetParam().call);
    try {
        platform::dropPrivileges();
        ADD_FAILURE() << "the drop believed a step that did nothing";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find(GetParam().told), std::string::npos) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StepIgnored,
                         testing::Values(IgnoredStep{"emptyCapabilities", false, "a capability is still held"},
                                         IgnoredStep{"setGroup", true, "ids are not 1000 and 1000"},
                                         IgnoredStep{"setUser", true, "root again"}),
                         ignoredName);

// ---- Variables of sudo that sudo did not leave so ----

struct SudoVariables {
    const char* label;
    const char* user;  // null: unset
    const char* group;
};

void PrintTo(const SudoVariables& c, std::ostream* out) { *out << c.label; }
std::string variablesName(const testing::TestParamInfo<SudoVariables>& info) { return info.param.label; }

class SudoVariablesRefused : public PrivilegeDrop, public testing::WithParamInterface<SudoVariables> {};

TEST_P(SudoVariablesRefused, BeforeAnyStepWithOneLineThatShowsThem) {
    seam().process = identity_double::root();
    // A null leaves the variable unset, while an empty string sets it to nothing. Those are two
    // different rows of the table.
    if (GetParam().user) seam().environment["SUDO_UID"] = GetParam().user;
    if (GetParam().group) seam().environment["SUDO_GID"] = GetParam().group;
    try {
        platform::dropPrivileges();
        ADD_FAILURE() << "root went on with variables that name nobody";
    } catch (const std::runtime_error& failure) {
        const std::string line = failure.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // Both names are required whichever of the two is wrong, since the drop needs them as a
        // pair.
        EXPECT_NE(line.find("SUDO_UID"), std::string::npos) << line;
        EXPECT_NE(line.find("SUDO_GID"), std::string::npos) << line;
    }
    // The message is evaluated only when the check fails, which means there is a first step to
    // show, so front() is not called on an empty list.
    EXPECT_TRUE(seam().steps.empty()) << seam().steps.front();
}

// Each row is a value that a loose conversion could let through. In 32 bits, 4294967295 equals -1,
// which the calls that set ids take as "leave unchanged", and 4294967296 would wrap to 0, which is
// root. A parser such as strtoul would skip the leading space and stop at the x of "1000x".
INSTANTIATE_TEST_SUITE_P(
    Table, SudoVariablesRefused,
    testing::Values(SudoVariables{"UserOnly", "1000", nullptr}, SudoVariables{"GroupOnly", nullptr, "1000"},
                    SudoVariables{"Empty", "", "1000"}, SudoVariables{"Name", "alice", "1000"},
                    SudoVariables{"Negative", "-1", "1000"}, SudoVariables{"LeaveUnchanged", "1000", "4294967295"},
                    SudoVariables{"TooLarge", "4294967296", "1000"}, SudoVariables{"Space", " 1000", "1000"},
                    SudoVariables{"TrailingText", "1000", "1000x"}),
    variablesName);

// ---- The emulated card: a user's capabilities go, root keeps its own ----

struct EmulatedCase {
    const char* label;
    std::function<void()> start;
    std::vector<std::string> steps;  // none: the run changes nothing
};

void PrintTo(const EmulatedCase& c, std::ostream* out) { *out << c.label; }
std::string emulatedName(const testing::TestParamInfo<EmulatedCase>& info) { return info.param.label; }

// A user other than root with every capability, as a program file could give.
void userWithEveryCapability() {
    // Root's process is taken for its capabilities and full bounding set, then all ids are
    // replaced. The order matters, as the assignment overwrites everything.
    seam().process = identity_double::root();
    seam().process.users = {1000, 1000, 1000};
    seam().process.groups = {1000, 1000, 1000};
    seam().process.supplementary = {1000};
}

class EmulatedCardRun : public PrivilegeDrop, public testing::WithParamInterface<EmulatedCase> {};

TEST_P(EmulatedCardRun, GivesUpTheCapabilitiesOfAUserOtherThanRootAndStaysThatUser) {
    const EmulatedCase& c = GetParam();
    c.start();
    // This has to be a copy. The reference named after below looks at the live double, and a
    // second reference would compare the process with itself.
    const identity_double::Process before = seam().process;
    platform::dropCapabilitiesForTheEmulatedCard();
    const identity_double::Process& after = seam().process;
    EXPECT_EQ(seam().steps, c.steps);
    EXPECT_EQ(after.users, before.users);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.supplementary, before.supplementary);
    // An empty list of steps means the run must be left as it was, so root, with or without sudo,
    // keeps its capabilities and stays free to gain privileges.
    if (c.steps.empty()) {
        EXPECT_EQ(after.capabilities, before.capabilities);
        EXPECT_FALSE(after.newPrivilegesForbidden);
    } else {
        EXPECT_TRUE(after.capabilities.empty());
        EXPECT_TRUE(after.newPrivilegesForbidden);
    }
}

// The two users that hold capabilities differ in one step: the one with every capability also
// empties the bounding set, the one with the port capability does not. Neither has borrowed ids,
// so no attempt to take an id back follows.
INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedCardRun,
    testing::Values(EmulatedCase{"NobodyWithThePortCapability",
                                 [] { seam().process = identity_double::userWithPortCapability(65534, 65534); },
                                 {"emptyCapabilities", "forbidNewPrivileges"}},
                    EmulatedCase{"UserWithEveryCapability",
                                 userWithEveryCapability,
                                 {"emptyBoundingSet", "emptyCapabilities", "forbidNewPrivileges"}},
                    EmulatedCase{
                        "UserWithoutCapabilities", [] { seam().process = identity_double::user(1000, 1000); }, {}},
                    EmulatedCase{"Root", [] { seam().process = identity_double::root(); }, {}},
                    EmulatedCase{"Sudo", [] { identity_double::runThroughSudo(1000, 1000, {24}); }, {}}),
    emulatedName);

// A program file with the set-user-ID or set-group-ID bit: the borrowed ids
// go back to the real ones, and must stay gone.
struct BorrowedCase {
    const char* label;
    UserIds users;
    GroupIds groups;
    std::vector<std::string> steps;
};

void PrintTo(const BorrowedCase& c, std::ostream* out) { *out << c.label; }
std::string borrowedName(const testing::TestParamInfo<BorrowedCase>& info) { return info.param.label; }

class EmulatedCardBorrowedIds : public PrivilegeDrop, public testing::WithParamInterface<BorrowedCase> {};

TEST_P(EmulatedCardBorrowedIds, GoBackToTheRealOnesForGood) {
    const BorrowedCase& c = GetParam();
    seam().process = identity_double::root();
    seam().process.users = c.users;
    seam().process.groups = c.groups;
    // Root's process comes with capabilities, but a program file that lends only a group gives
    // none, so they are removed for the row whose effective user is not 0.
    if (c.users.effective != 0) seam().process.capabilities.clear();
    platform::dropCapabilitiesForTheEmulatedCard();
    const identity_double::Process& after = seam().process;
    EXPECT_EQ(after.users, (UserIds{c.users.real, c.users.real, c.users.real}));
    EXPECT_EQ(after.groups, (GroupIds{c.groups.real, c.groups.real, c.groups.real}));
    EXPECT_TRUE(after.capabilities.empty());
    EXPECT_TRUE(after.newPrivilegesForbidden);
    EXPECT_EQ(seam().steps, c.steps);
}

// After the drop each borrowed id is tried again and must be refused: "setUser 0" where user 0 was
// borrowed, "setGroup 50" where group 50 was. An id that was not borrowed is not tried. The group
// goes back before the user, while the process may still change it.
INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedCardBorrowedIds,
    testing::Values(BorrowedCase{"SetUserIdRoot",
                                 {65534, 0, 0},
                                 {65534, 65534, 65534},
                                 {"emptyBoundingSet", "setUser 65534", "emptyCapabilities", "forbidNewPrivileges",
                                  "setUser 0"}},
                    BorrowedCase{"SetUserIdAndSetGroupIdRoot",
                                 {1000, 0, 0},
                                 {1000, 0, 0},
                                 {"emptyBoundingSet", "setGroup 1000", "setUser 1000", "emptyCapabilities",
                                  "forbidNewPrivileges", "setUser 0", "setGroup 0"}},
                    BorrowedCase{"SetGroupIdOfAnotherGroup",
                                 {1000, 1000, 1000},
                                 {1000, 50, 50},
                                 {"setGroup 1000", "emptyCapabilities", "forbidNewPrivileges", "setGroup 50"}}),
    borrowedName);

// The real user is 65534 and the borrowed one 0. With the double letting root come back, the
// closing "setUser 0" succeeds, and the drop must report that rather than return.
TEST_F(PrivilegeDrop, OfTheEmulatedCardFailsWhenTheBorrowedUserComesBack) {
    seam().process = identity_double::root();
    seam().process.users = {65534, 0, 0};
    seam().process.groups = {65534, 65534, 65534};
    seam().rootComesBack = true;
    try {
        platform::dropCapabilitiesForTheEmulatedCard();
        ADD_FAILURE() << "the drop kept a user it could have again";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("user 0 could be had again"), std::string::npos) << failure.what();
    }
}

class EmulatedStepRefused : public PrivilegeDrop, public testing::WithParamInterface<RefusedStep> {};

TEST_P(EmulatedStepRefused, StopsTheDropThereWithOneLineThatNamesIt) {
    // This start goes through all three steps of the table. A user with just the port capability
    // would skip emptyBoundingSet, and its refusal would go unnoticed.
    userWithEveryCapability();
    seam().refusals[GetParam().call] = GetParam().refusal;
    try {
        platform::dropCapabilitiesForTheEmulatedCard();
        ADD_FAILURE() << "the drop went on past a refused step";
    } catch (const std::runtime_error& failure) {
        const std::string line = failure.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const std::string reason = std::strerror(GetParam().refusal);
        for (const std::string& part : {std::string("SONDREL_CARD=emulated"), std::string(GetParam().named), reason}) {
            EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
        }
    }
    ASSERT_FALSE(seam().steps.empty());
    // The calls in this table take no arguments, so the recorded step equals the name and no
    // prefix comparison is needed.
    EXPECT_EQ(seam().steps.back(), GetParam().call) << "a step was taken after the refused one";
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedStepRefused,
                         testing::Values(RefusedStep{"emptyBoundingSet", EPERM, "bounding set"},
                                         RefusedStep{"emptyCapabilities", EPERM, "capabilities"},
                                         RefusedStep{"forbidNewPrivileges", EINVAL, "new privileges"}),
                         stepName);

TEST_F(PrivilegeDrop, OfTheEmulatedCardFailsWhenTheCapabilitiesStay) {
    seam().process = identity_double::userWithPortCapability(65534, 65534);
    // The call claims success and the capability stays, so the drop has to read the capabilities
    // back to find out.
    seam().ignored.insert("emptyCapabilities");
    try {
        platform::dropCapabilitiesForTheEmulatedCard();
        ADD_FAILURE() << "the drop believed a step that did nothing";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("a capability is still held"), std::string::npos) << failure.what();
    }
}

}  // namespace
