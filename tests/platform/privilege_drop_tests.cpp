// The real privilege drop, in a child process started in each of the four
// ways a run on the real card can have its ports: through sudo, as root, as
// a user with the port capability on the program file, and as a user of a
// set-user-ID root program file; and the drop of a run on the emulated card
// by those users, who need no privilege at all. The test must be
// root to start them (CI is); elsewhere it skips. Checked: what the kernel
// says the process is afterwards, and whose rights the files it makes and
// opens are made and opened with.
#include <gtest/gtest.h>

#include <cap-ng.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ScratchDir.h"
#include "UniqueFd.h"

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::describe;
using test_support::Ending;
using test_support::ScratchDir;

// The value of a "Name:\t..." line of /proc/PID/status, with single spaces
// between the numbers.
std::string field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) != 0) continue;
        std::istringstream words(line.substr(name.size() + 1));
        std::string value;
        for (std::string word; words >> word;) value += (value.empty() ? "" : " ") + word;
        return value;
    }
    return "(no " + name + " line)";
}

bool holds(const std::string& status, const char* set, unsigned capability) {
    return (std::stoull(field(status, set), nullptr, 16) >> capability) & 1;
}

std::string ownStatus() {
    std::ifstream status("/proc/self/status");
    std::stringstream text;
    text << status.rdbuf();
    return text.str();
}

enum class Start { ThroughSudo, AsRoot, WithFileCapability, WithSetUserIdRoot };

struct RealDrop {
    const char* label;
    Start start;
    uid_t user;  // what the run must end up as
    gid_t group;
    bool emulated = false;  // the drop of a run on the emulated card
};

void PrintTo(const RealDrop& c, std::ostream* out) { *out << c.label; }
std::string dropName(const testing::TestParamInfo<RealDrop>& info) { return info.param.label; }

// A copy of the probe whose file grants the port capability to whoever runs
// it, as setcap cap_sys_rawio+ep would; false where the file system keeps
// no capabilities.
bool copyWithPortCapability(const std::string& copy) {
    std::filesystem::copy_file(PRIVILEGE_PROBE, copy);
    if (chmod(copy.c_str(), 0755) != 0) return false;
    test_support::UniqueFd file(open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    capng_clear(CAPNG_SELECT_BOTH);
    capng_update(CAPNG_ADD, static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED), CAP_SYS_RAWIO);
    return capng_apply_caps_fd(file.get()) == 0;
}

class RealPrivilegeDrop : public testing::TestWithParam<RealDrop> {};

TEST_P(RealPrivilegeDrop, LeavesNoCapabilityAndWorksWithTheFilesAsTheRunsUser) {
    if (geteuid() != 0) GTEST_SKIP() << "starting the runs as root, through sudo or as nobody needs a test run as root";
    const RealDrop& c = GetParam();
    ScratchDir dir;
    // A folder the run's user may write in, and a sample only root may read.
    const std::string home = dir.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), c.user, c.group), 0);
    const std::string secret = dir.write("secret.raw", "\x01\x02");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string trace = home + "/run.trace";

    ChildOptions launch;
    launch.program = PRIVILEGE_PROBE;
    launch.args = {trace, secret};
    if (c.emulated) launch.args.insert(launch.args.begin(), "--emulated");
    launch.unset = {"SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND"};
    if (c.start == Start::ThroughSudo) launch.env = {{"SUDO_UID", "65534"}, {"SUDO_GID", "65534"}};
    if (c.start == Start::WithFileCapability) {
        launch.program = dir.file("probe-with-port-capability");
        if (!copyWithPortCapability(launch.program)) GTEST_SKIP() << "no file capabilities on " << dir.path();
        launch.asNobody = true;
    }
    if (c.start == Start::WithSetUserIdRoot) {
        // Owned by root, with the set-user-ID bit, in the folder nobody can reach.
        struct statvfs mounted {};
        if (statvfs(dir.path().c_str(), &mounted) == 0 && (mounted.f_flag & ST_NOSUID))
            GTEST_SKIP() << dir.path() << " is on a file system mounted nosuid";
        launch.program = dir.file("probe-set-user-id-root");
        std::filesystem::copy_file(PRIVILEGE_PROBE, launch.program);
        ASSERT_EQ(chmod(launch.program.c_str(), 04755), 0);
        launch.asNobody = true;
    }
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    if (c.start == Start::WithFileCapability || c.start == Start::WithSetUserIdRoot) {
        ASSERT_TRUE(holds(end.out, "before CapPrm", CAP_SYS_RAWIO)) << "the run never had the capability:\n" << end.out;
    }

    const std::string user = std::to_string(c.user);
    const std::string group = std::to_string(c.group);
    EXPECT_EQ(field(end.out, "Uid"), user + " " + user + " " + user + " " + user);
    EXPECT_EQ(field(end.out, "Gid"), group + " " + group + " " + group + " " + group);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
        EXPECT_EQ(field(end.out, set), "0000000000000000") << set;
    }
    // Only a process with CAP_SETPCAP may shrink its bounding set.
    if (c.start != Start::WithFileCapability && holds(ownStatus(), "CapEff", CAP_SETPCAP)) {
        EXPECT_EQ(field(end.out, "CapBnd"), "0000000000000000");
    }
    EXPECT_EQ(field(end.out, "NoNewPrivs"), "1");
    if (c.user != 0) {
        std::istringstream groups(field(end.out, "Groups"));
        for (std::string one; groups >> one;) EXPECT_NE(one, "0") << "root's group is still there";
        EXPECT_NE(end.out.find("sample refused: Permission denied"), std::string::npos) << end.out;
    } else {
        EXPECT_NE(end.out.find("sample opened"), std::string::npos) << end.out;
    }

    struct stat made {};
    ASSERT_EQ(stat(trace.c_str(), &made), 0) << "no trace was made";
    EXPECT_EQ(made.st_uid, c.user);
    EXPECT_EQ(made.st_gid, c.group);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealPrivilegeDrop,
    testing::Values(RealDrop{"SudoOfNobody", Start::ThroughSudo, 65534, 65534},
                    RealDrop{"RootWithoutSudo", Start::AsRoot, 0, 0},
                    RealDrop{"NobodyWithThePortCapability", Start::WithFileCapability, 65534, 65534},
                    RealDrop{"EmulatedCardOfNobodyWithThePortCapability", Start::WithFileCapability, 65534, 65534,
                             true},
                    RealDrop{"NobodyWithSetUserIdRoot", Start::WithSetUserIdRoot, 65534, 65534},
                    RealDrop{"EmulatedCardOfNobodyWithSetUserIdRoot", Start::WithSetUserIdRoot, 65534, 65534, true}),
    dropName);

}  // namespace
