// Stands in for the process's identity calls under the privilege drop: the
// test decides who the process is (root, root through sudo, a user with the
// port capability from the program file) and which step the kernel refuses,
// and every change asked for is recorded and applied to a small model of the
// process instead of the real one, by the kernel's rules for them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "IdentityCalls.h"

namespace identity_double {

struct Process {
    platform::identity::UserIds users;
    platform::identity::GroupIds groups;
    std::vector<gid_t> supplementary;
    std::set<std::string> capabilities;  // held in the effective and permitted sets: "SETUID", "SYS_RAWIO", ...
    bool fullBoundingSet = true;
    bool newPrivilegesForbidden = false;
};

// Root with every capability: what sudo starts, and a root shell.
Process root();
// A user without privileges.
Process user(uid_t id, gid_t group);
// A user whose program file carries the port capability.
Process userWithPortCapability(uid_t id, gid_t group);

struct Seam {
    Process process = user(1000, 1000);
    std::map<std::string, std::string> environment;
    std::map<uid_t, std::vector<gid_t>> groupsInDatabase;  // a user's groups besides the one it is given
    std::map<std::string, int> refusals;  // a call's name ("setUser", ...) and the errno value it fails with
    std::set<std::string> ignored;        // calls that report success and change nothing
    bool rootComesBack = false;           // a broken kernel that lets any user become root again
    std::vector<std::string> steps;       // every change asked for, refused or not: "setUser 1000", ...
    std::function<void(const std::string& step)> onStep;  // called as each step is asked for
};

// The one seam of the test program; reset() makes the process an ordinary
// user again and forgets everything else.
Seam& seam();
void reset();

// A sudo run of the user with its group and these groups in the user
// database besides it.
void runThroughSudo(uid_t id, gid_t group, std::vector<gid_t> otherGroups);

}  // namespace identity_double
