#include "PrivilegeDrop.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "IdentityCalls.h"

namespace platform {
namespace {

using namespace identity;

// What the one line of a failure starts with, for each back end.
constexpr std::string_view kPortsFailure = "SONDREL_CARD=ports: cannot give up the privileges after taking the ports: ";
constexpr std::string_view kEmulatedFailure =
    "SONDREL_CARD=emulated: cannot give up the privileges the emulated card does not need: ";

[[noreturn]] void fail(std::string_view lead, const std::string& what) {
    std::string line(lead);
    line += what;
    throw std::runtime_error(line);
}

[[noreturn]] void fail(const std::string& what) { fail(kPortsFailure, what); }

void step(std::string_view lead, int refusal, const std::string& what) {
    if (refusal != 0) fail(lead, what + ": " + std::strerror(refusal));
}

void step(int refusal, const std::string& what) { step(kPortsFailure, refusal, what); }

// A user or group id as sudo writes it: decimal digits, and not the -1 that
// the kernel reads as "leave unchanged".
template <typename Id>
std::optional<Id> parseId(std::string_view text) {
    Id id{};
    const char* end = text.data() + text.size();
    auto [next, status] = std::from_chars(text.data(), end, id, 10);
    if (text.empty() || status != std::errc{} || next != end || id == std::numeric_limits<Id>::max()) {
        return std::nullopt;
    }
    return id;
}

struct Person {
    uid_t user;
    gid_t group;
};

// Who ran sudo, when it did; sudo sets both variables, so one alone or one
// that is not an id means they were not left as sudo made them.
std::optional<Person> sudoInvoker() {
    const char* user = environmentVariable("SUDO_UID");
    const char* group = environmentVariable("SUDO_GID");
    if (!user && !group) return std::nullopt;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + std::string.
    const auto show = [](const char* value) {
        if (!value) return std::string("unset");
        std::string quoted(1, '"');
        quoted.append(value).push_back('"');
        return quoted;
    };
    const auto userId = user ? parseId<uid_t>(user) : std::nullopt;
    const auto groupId = group ? parseId<gid_t>(group) : std::nullopt;
    if (!userId || !groupId) {
        fail("SUDO_UID is " + show(user) + " and SUDO_GID is " + show(group) +
             ", not the ids of the user who ran sudo");
    }
    return Person{*userId, *groupId};
}

}  // namespace

// The bounding set goes first, while CAP_SETPCAP is still there; the change
// of user comes before the capabilities go, since it needs CAP_SETUID and
// CAP_SETGID; and each step is checked afterwards rather than trusted.
void dropPrivileges() {
    const UserIds users = userIds();
    const GroupIds groups = groupIds();
    const std::optional<Person> invoker = users.real == 0 ? sudoInvoker() : std::nullopt;
    const uid_t user = invoker ? invoker->user : users.real;
    const gid_t group = invoker ? invoker->group : groups.real;
    const UserIds userAfter{user, user, user};
    const GroupIds groupAfter{group, group, group};

    if (mayEmptyBoundingSet()) step(emptyBoundingSet(), "emptying the capability bounding set");
    if (invoker) {
        step(setSupplementaryGroups(groupsOf(user, group)), "taking the groups of user " + std::to_string(user));
    }
    if (invoker || groups != groupAfter) step(setGroup(group), "becoming group " + std::to_string(group));
    if (invoker || users != userAfter) step(setUser(user), "becoming user " + std::to_string(user));
    step(emptyCapabilities(), "dropping the capabilities");
    step(forbidNewPrivileges(), "forbidding new privileges");

    if (user != 0 && setUser(0) == 0) fail("user " + std::to_string(user) + " could become root again");
    if (userIds() != userAfter || groupIds() != groupAfter) {
        fail("the user and group ids are not " + std::to_string(user) + " and " + std::to_string(group));
    }
    if (holdsAnyCapability()) fail("a capability is still held");
}

// The same sets go as on the real card, in the same order. Borrowed ids go
// back to the real ones before the capabilities go, and are then checked
// to be gone for good; otherwise the user and the groups stay as they are,
// so only the capabilities are checked afterwards.
void dropCapabilitiesForTheEmulatedCard() {
    const UserIds users = userIds();
    const GroupIds groups = groupIds();
    const UserIds userAfter{users.real, users.real, users.real};
    const GroupIds groupAfter{groups.real, groups.real, groups.real};
    const bool borrowed = users != userAfter || groups != groupAfter;
    const bool root = users.real == 0;
    if (!borrowed && (root || !holdsAnyCapability())) return;
    if (mayEmptyBoundingSet()) {
        step(kEmulatedFailure, emptyBoundingSet(), "emptying the capability bounding set");
    }
    if (groups != groupAfter)
        step(kEmulatedFailure, setGroup(groups.real), "becoming group " + std::to_string(groups.real));
    if (users != userAfter) step(kEmulatedFailure, setUser(users.real), "becoming user " + std::to_string(users.real));
    if (root) return;  // back to root, which keeps what root has
    step(kEmulatedFailure, emptyCapabilities(), "dropping the capabilities");
    step(kEmulatedFailure, forbidNewPrivileges(), "forbidding new privileges");
    // Each borrowed id once: the effective one, and the saved one when it
    // is another.
    if (users.effective != users.real && setUser(users.effective) == 0)
        fail(kEmulatedFailure, "user " + std::to_string(users.effective) + " could be had again");
    if (users.saved != users.real && users.saved != users.effective && setUser(users.saved) == 0)
        fail(kEmulatedFailure, "user " + std::to_string(users.saved) + " could be had again");
    if (groups.effective != groups.real && setGroup(groups.effective) == 0)
        fail(kEmulatedFailure, "group " + std::to_string(groups.effective) + " could be had again");
    if (groups.saved != groups.real && groups.saved != groups.effective && setGroup(groups.saved) == 0)
        fail(kEmulatedFailure, "group " + std::to_string(groups.saved) + " could be had again");
    if (userIds() != userAfter || groupIds() != groupAfter) {
        fail(kEmulatedFailure,
             "the user and group ids are not " + std::to_string(users.real) + " and " + std::to_string(groups.real));
    }
    if (holdsAnyCapability()) fail(kEmulatedFailure, "a capability is still held");
}

}  // namespace platform
