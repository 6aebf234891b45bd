// The process's identity and capabilities, and nothing more: the thin layer
// under the privilege drop of a run on the real card.
//
// IdentityCalls.cpp is the one definition in the program. A test links its
// own definitions of all these functions in its place (the library's object
// is then never pulled in), so that it can play root, sudo or a program with
// a file capability, refuse a step, and record the steps, without any
// privilege of its own.
#pragma once

#include <sys/types.h>

#include <vector>

namespace platform::identity {

struct UserIds {
    uid_t real;
    uid_t effective;
    uid_t saved;
    bool operator==(const UserIds&) const = default;
};

struct GroupIds {
    gid_t real;
    gid_t effective;
    gid_t saved;
    bool operator==(const GroupIds&) const = default;
};

UserIds userIds();
GroupIds groupIds();

// A variable of the environment the program was started with; null when it
// is not set.
const char* environmentVariable(const char* name);

// The groups of user in the user database, with group among them; group
// alone when the database has no entry for the user.
std::vector<gid_t> groupsOf(uid_t user, gid_t group);

// Each of these returns 0, or the errno value of the refusal.
int setSupplementaryGroups(const std::vector<gid_t>& groups);
int setGroup(gid_t group);  // real, effective and saved alike
int setUser(uid_t user);    // real, effective and saved alike
int emptyBoundingSet();     // only with CAP_SETPCAP in effect
int emptyCapabilities();    // the effective, permitted, inheritable and ambient sets
int forbidNewPrivileges();  // for this process and every program it may start

// Whether the bounding set can be emptied here (CAP_SETPCAP is in effect).
bool mayEmptyBoundingSet();
// Whether any capability is left in the effective, permitted, inheritable or
// ambient set.
bool holdsAnyCapability();

}  // namespace platform::identity
