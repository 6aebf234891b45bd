/*
 * Models a process's identity in one static Seam that the queries read and the change calls alter.
 * A change call first goes through ask(), which records the step and looks up what the test wants
 * of it. Only when ask() returns 0 does the call go on, to its capability check if it has one and
 * then to the change. The queries are not recorded as steps. Results follow the errno style: 0 for
 * success, otherwise an error number such as EPERM.
 */
#include "IdentityDouble.h"

#include <cerrno>

namespace identity_double {

Process root() {
    // Ids and groups all start as 0, and the capabilities are added on top, because the model
    // grants nothing for user id 0 as such.
    Process process = user(0, 0);
    process.capabilities = {"CHOWN", "DAC_OVERRIDE", "SETGID", "SETUID", "SETPCAP", "SYS_RAWIO", "SYS_ADMIN"};
    return process;
}

Process user(uid_t id, gid_t group) {
    Process process;
    process.users = {id, id, id};
    process.groups = {group, group, group};
    process.supplementary = {group};
    return process;
}

Process userWithPortCapability(uid_t id, gid_t group) {
    Process process = user(id, group);
    process.capabilities = {"SYS_RAWIO"};
    return process;
}

Seam& seam() {
    static Seam theSeam;
    return theSeam;
}

void reset() { seam() = Seam{}; }

// Replaces the process but only adds to the environment and the group database, so entries from an
// earlier setup stay unless reset() comes first. User 1000 with group 100 gives SUDO_UID "1000"
// and SUDO_GID "100", while the process itself has the ids of root.
void runThroughSudo(uid_t id, gid_t group, std::vector<gid_t> otherGroups) {
    seam().process = root();
    seam().environment["SUDO_UID"] = std::to_string(id);
    seam().environment["SUDO_GID"] = std::to_string(group);
    seam().groupsInDatabase[id] = std::move(otherGroups);
}

}  // namespace identity_double

namespace platform::identity {
namespace {

using identity_double::seam;

bool holds(const char* capability) { return seam().process.capabilities.count(capability) != 0; }

// Without the matching capability a process may still switch to an id it already has as its real,
// effective or saved one.
template <typename Ids, typename Id>
bool among(const Ids& ids, Id id) {
    return id == ids.real || id == ids.effective || id == ids.saved;
}

// Negative, so it cannot be mistaken for 0 or for an errno value, which is positive.
constexpr int kIgnored = -1;

// Records the step and returns the refusal the test asked for, if any, or
// kIgnored for a call that is to do nothing.
int ask(const std::string& name, const std::string& arguments = "") {
    const std::string step = arguments.empty() ? name : name + " " + arguments;
    seam().steps.push_back(step);
    // Runs before the two lookups below, so the hook can still have this very step refused or
    // ignored.
    if (seam().onStep) seam().onStep(step);
    // Looked up by the bare name, so it holds for the call whatever its arguments. A name in both
    // ignored and refusals is ignored.
    if (seam().ignored.count(name) != 0) return kIgnored;
    auto refusal = seam().refusals.find(name);
    return refusal == seam().refusals.end() ? 0 : refusal->second;
}

// kIgnored is nonzero, so the caller leaves early with its model untouched, and here it turns into
// 0, which reads as success.
int answer(int asked) { return asked == kIgnored ? 0 : asked; }

}  // namespace

UserIds userIds() { return seam().process.users; }
GroupIds groupIds() { return seam().process.groups; }

// The pointer leads into the string in the map and dangles once that entry is changed or reset()
// runs.
const char* environmentVariable(const char* name) {
    auto found = seam().environment.find(name);
    return found == seam().environment.end() ? nullptr : found->second.c_str();
}

std::vector<gid_t> groupsOf(uid_t user, gid_t group) {
    // The given group comes first and is present even for a user the database does not know. A
    // group listed in both places appears twice.
    std::vector<gid_t> groups{group};
    auto found = seam().groupsInDatabase.find(user);
    if (found != seam().groupsInDatabase.end()) groups.insert(groups.end(), found->second.begin(), found->second.end());
    return groups;
}

int setSupplementaryGroups(const std::vector<gid_t>& groups) {
    std::string list;
    for (gid_t group : groups) {
        if (!list.empty()) list += ' ';
        list += std::to_string(group);
    }
    // A list of 4 and 24 is recorded as "setSupplementaryGroups 4 24", an empty one as the bare
    // name.
    if (int refusal = ask("setSupplementaryGroups", list)) return answer(refusal);
    if (!holds("SETGID")) return EPERM;
    seam().process.supplementary = groups;
    return 0;
}

int setGroup(gid_t group) {
    if (int refusal = ask("setGroup", std::to_string(group))) return answer(refusal);
    if (!holds("SETGID") && !among(seam().process.groups, group)) return EPERM;
    seam().process.groups = {group, group, group};
    return 0;
}

// The kernel takes every capability from a process that had root among its
// user ids and has it no more.
int setUser(uid_t user) {
    if (int refusal = ask("setUser", std::to_string(user))) return answer(refusal);
    identity_double::Process& process = seam().process;
    // rootComesBack lifts the check for user 0 alone; another id still needs SETUID or a place
    // among the present ids.
    if (!(user == 0 && seam().rootComesBack) && !holds("SETUID") && !among(process.users, user)) return EPERM;
    // Has to look at the old ids, so it comes before they are overwritten. Going from 0 to 1000
    // clears the capabilities; 1000 to 1000 with SYS_RAWIO keeps them.
    if (among(process.users, uid_t{0}) && user != 0) process.capabilities.clear();
    process.users = {user, user, user};
    return 0;
}

int emptyBoundingSet() {
    if (int refusal = ask("emptyBoundingSet")) return answer(refusal);
    // SETPCAP is gone after emptyCapabilities() or after setUser() has left root, so this call
    // succeeds only ahead of those.
    if (!holds("SETPCAP")) return EPERM;
    seam().process.fullBoundingSet = false;
    return 0;
}

int emptyCapabilities() {
    if (int refusal = ask("emptyCapabilities")) return answer(refusal);
    seam().process.capabilities.clear();
    return 0;
}

int forbidNewPrivileges() {
    if (int refusal = ask("forbidNewPrivileges")) return answer(refusal);
    seam().process.newPrivilegesForbidden = true;
    return 0;
}

bool mayEmptyBoundingSet() { return holds("SETPCAP"); }
bool holdsAnyCapability() { return !seam().process.capabilities.empty(); }

}  // namespace platform::identity
