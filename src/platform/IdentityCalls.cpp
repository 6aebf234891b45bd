#include "IdentityCalls.h"

#include <cap-ng.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::identity {
namespace {

// libcap-ng reports a failed step by a negative code; the kernel's reason,
// when there was one, is in errno.
int refusalOf(int result) {
    if (result == 0) return 0;
    return errno != 0 ? errno : EPERM;
}

// Above any capability the kernel knows; libcap-ng answers no for those.
constexpr unsigned kCapabilityBits = 64;

}  // namespace

UserIds userIds() {
    UserIds ids{};
    getresuid(&ids.real, &ids.effective, &ids.saved);
    return ids;
}

GroupIds groupIds() {
    GroupIds ids{};
    getresgid(&ids.real, &ids.effective, &ids.saved);
    return ids;
}

const char* environmentVariable(const char* name) { return std::getenv(name); }

std::vector<gid_t> groupsOf(uid_t user, gid_t group) {
    std::vector<char> record(16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(user, &entry, record.data(), record.size(), &found) == ERANGE) record.resize(record.size() * 2);
    if (!found) return {group};
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    while (getgrouplist(found->pw_name, group, groups.data(), &count) < 0) {
        // count now holds the number needed; a few more in case the database grew meanwhile.
        groups.resize(static_cast<std::size_t>(count) + 8);
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

int setSupplementaryGroups(const std::vector<gid_t>& groups) {
    return setgroups(groups.size(), groups.data()) == 0 ? 0 : errno;
}

int setGroup(gid_t group) { return setresgid(group, group, group) == 0 ? 0 : errno; }

int setUser(uid_t user) { return setresuid(user, user, user) == 0 ? 0 : errno; }

int emptyBoundingSet() {
    errno = 0;
    if (capng_get_caps_process() != 0) return refusalOf(-1);
    capng_clear(CAPNG_SELECT_BOUNDS);
    return refusalOf(capng_apply(CAPNG_SELECT_BOUNDS));
}

int emptyCapabilities() {
    errno = 0;
    capng_clear(static_cast<capng_select_t>(CAPNG_SELECT_CAPS | CAPNG_SELECT_AMBIENT));
    return refusalOf(capng_apply(static_cast<capng_select_t>(CAPNG_SELECT_CAPS | CAPNG_SELECT_AMBIENT)));
}

int forbidNewPrivileges() { return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 ? 0 : errno; }

bool mayEmptyBoundingSet() {
    return capng_get_caps_process() == 0 && capng_have_capability(CAPNG_EFFECTIVE, CAP_SETPCAP) == 1;
}

// Asked of every set and every capability in turn: libcap-ng's summary
// answers look at the effective set alone.
bool holdsAnyCapability() {
    if (capng_get_caps_process() != 0) return true;  // unknown counts as held
    for (capng_type_t set : {CAPNG_EFFECTIVE, CAPNG_PERMITTED, CAPNG_INHERITABLE, CAPNG_AMBIENT}) {
        for (unsigned capability = 0; capability < kCapabilityBits; ++capability) {
            if (capng_have_capability(set, capability) != 0) return true;
        }
    }
    return false;
}

}  // namespace platform::identity
