// The same-file test of the run's files, on identities made up here: two
// files are the same only on the same device with the same inode, so that
// files of two file systems that share an inode number stay apart.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "OutputFiles.h"

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    mode_t type;
};

struct SameFileCase {
    const char* label;
    Identity a;
    Identity b;
    bool same;
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.label; }

struct stat identity(const Identity& made) {
    struct stat file {};
    file.st_dev = made.device;
    file.st_ino = made.inode;
    file.st_mode = made.type | 0644;
    return file;
}

class SameFile : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, NeedsTheSameDeviceAndInode) {
    const SameFileCase& c = GetParam();
    EXPECT_EQ(platform::sameFile(identity(c.a), identity(c.b)), c.same);
    EXPECT_EQ(platform::sameFile(identity(c.b), identity(c.a)), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameFile,
    testing::Values(SameFileCase{"OneFile", {44, 2, S_IFREG}, {44, 2, S_IFREG}, true},
                    SameFileCase{"SameInodeOnAnotherFileSystem", {44, 2, S_IFREG}, {45, 2, S_IFREG}, false},
                    SameFileCase{"AnotherInodeOnTheSameFileSystem", {44, 2, S_IFREG}, {44, 3, S_IFREG}, false},
                    SameFileCase{"OneFifo", {44, 7, S_IFIFO}, {44, 7, S_IFIFO}, true},
                    SameFileCase{"OneCharacterDevice", {5, 6, S_IFCHR}, {5, 6, S_IFCHR}, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
