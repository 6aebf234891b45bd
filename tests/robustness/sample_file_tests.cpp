// Sample files that are not what a sample file should be: bigger than the
// card's memory, unreadable, a directory, a device, a FIFO nobody writes to.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Diagnostic.h"
#include "Hints.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

// The card's 20 address lines reach 1 MB. A file of 1 MB and 24 bytes is
// loaded up to the end of the card's memory and no further, so its tail
// does not wrap around onto its start: the first line of the dump that
// follows still shows the file's first bytes.
TEST(SampleFile, LargerThanTheCardIsLoadedUpToTheEndOfItsMemory) {
    ScratchDir scratch;
    std::string bytes(0x100000, '\x11');
    for (int i = 0; i < 24; i++) bytes.push_back(static_cast<char>(0xa0 + i));
    scratch.write("huge.raw", bytes);

    ChildOptions launch = diagnostic();
    launch.args = {"huge.raw", "-d"};
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Pipe;
    ChildProcess child(launch);
    ASSERT_TRUE(
        child.waitFor("\rDone loading sample data into GUS DRAM (1048576 total).\n"
                      "Sample file huge.raw is longer than the card's memory: only its first 1024 KB were "
                      "loaded.\n"
                      "Now playing sample file huge.raw; press any key to stop.\n"));
    child.send("k");
    ASSERT_TRUE(child.waitFor("Done playing sample file huge.raw.\n"));
    ASSERT_TRUE(child.waitFor("Dumping DRAM.\n"));
    ASSERT_TRUE(child.waitFor("    0: 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11\n"));
    child.signal(SIGTERM);  // the dump waits at its first page for a key
    const Ending end = child.finish();
    EXPECT_FALSE(end.hung);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(end.err, "");
}

// Files at and past the card's 1 MB, and inputs that never end: loading stops
// at 1 MB, and the voice loops over what was loaded, up to its last sample.
struct Length {
    const char* name;
    long bytes;  // the file's length; -1: /dev/zero, which never ends
    int bits;
    bool longer;          // the notice that only 1024 KB were loaded
    const char* loopEnd;  // as the status line shows it
};

void PrintTo(const Length& length, std::ostream* out) { *out << length.name; }

class SampleFileLength : public ::testing::TestWithParam<Length> {};

TEST_P(SampleFileLength, LoadsAtMostTheCardsMemoryAndPlaysIt) {
    const Length& length = GetParam();
    ScratchDir scratch;
    if (length.bytes < 0) {
        ASSERT_EQ(symlink("/dev/zero", scratch.file("s.raw").c_str()), 0);
    } else {
        scratch.write("s.raw", std::string(static_cast<std::size_t>(length.bytes), '\x33'));
    }
    ChildOptions launch = diagnostic();
    launch.args = {"-b" + std::to_string(length.bits), "s.raw"};
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Pipe;
    ChildProcess child(launch);
    const long total = length.bytes < 0 || length.bytes > 0x100000 ? 0x100000 : length.bytes;
    ASSERT_TRUE(child.waitFor("Done loading sample data into GUS DRAM (" + std::to_string(total) + " total).\n"))
        << child.output();
    ASSERT_TRUE(child.waitFor(std::string(" end ") + length.loopEnd + " frq")) << child.output();
    child.send("k");
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, 0) << test_support::describe(end);
    EXPECT_EQ(end.err, "");
    const std::string notice =
        "Sample file s.raw is longer than the card's memory: only its first 1024 KB were "
        "loaded.\nNow playing";
    EXPECT_EQ(end.out.find(notice) != std::string::npos, length.longer) << end.out;
    std::size_t blocks = 0;
    for (auto at = end.out.find("\rRead 16384 bytes"); at != std::string::npos; at = end.out.find("\rRead ", at + 1))
        blocks++;
    EXPECT_EQ(blocks, 64u) << "not 1 MB in whole blocks";
}

INSTANTIATE_TEST_SUITE_P(Lengths, SampleFileLength,
                         ::testing::Values(Length{"Exactly1MB", 0x100000, 8, false, "0xfffff"},
                                           Length{"OneByteMore", 0x100001, 8, true, "0xfffff"},
                                           Length{"OneByteMore16Bit", 0x100001, 16, true, "0x7ffff"},
                                           Length{"DevZero", -1, 8, true, "0xfffff"},
                                           Length{"DevZero16Bit", -1, 16, true, "0x7ffff"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the user may not read, whoever runs the tests: as root the program
// runs as nobody, since root reads every file.
TEST(SampleFile, UnreadableIsAnOpenFailure) {
    ScratchDir scratch;
    const std::string path = scratch.write("secret.raw", "\x01\x02\x03\x04");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ChildOptions launch = diagnostic();
    launch.args = {"secret.raw"};
    launch.directory = scratch.path();
    launch.asNobody = geteuid() == 0;
    ChildProcess child(launch);
    const Ending end = child.finish();
    if (end.status == 127 && end.err.find("child set-up failed") != std::string::npos)
        GTEST_SKIP() << "cannot run the program as an ordinary user here: " << end.err;
    EXPECT_EQ(end.status, 3);
    EXPECT_NE(end.out.find("Error opening sample file secret.raw.\n"), std::string::npos);
    EXPECT_EQ(end.out.find("Allocated"), std::string::npos);
    EXPECT_EQ(end.err, test_support::openHint("secret.raw", "Permission denied"));
}

struct NotAFile {
    const char* name;
    const char* word;  // the name on the command line
    void (*make)(const ScratchDir&);
    int status;
    const char* message;
    const char* err = "";  // the whole error stream
};

void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.name; }

class SampleNotAFile : public ::testing::TestWithParam<NotAFile> {};

// Opening can succeed where reading cannot; either way one failure ends the
// run, and it ends by itself.
TEST_P(SampleNotAFile, EndsWithItsError) {
    const NotAFile& kind = GetParam();
    ScratchDir scratch;
    kind.make(scratch);
    ChildOptions launch = diagnostic();
    launch.args = {kind.word};
    launch.directory = scratch.path();
    ChildProcess child(launch);
    const Ending end = child.finish(10s);
    ASSERT_FALSE(end.hung) << "still running after 10 s; output: " << end.out;
    EXPECT_EQ(end.status, kind.status);
    EXPECT_NE(end.out.find(kind.message), std::string::npos) << end.out;
    EXPECT_EQ(end.out.find("Now playing"), std::string::npos);
    EXPECT_EQ(end.err, kind.err);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SampleNotAFile,
    ::testing::Values(
        NotAFile{"Directory", "dir.d", [](const ScratchDir& s) { mkdir((s.path() + "/dir.d").c_str(), 0755); }, 5,
                 "\rError reading from sample file dir.d.      \n"},
        NotAFile{"EmptyDevice", "null.raw",
                 [](const ScratchDir& s) { (void)!symlink("/dev/null", (s.path() + "/null.raw").c_str()); }, 5,
                 "\rError reading from sample file null.raw.      \n"},
        NotAFile{"DanglingLink", "gone.raw",
                 [](const ScratchDir& s) { (void)!symlink("nowhere.raw", (s.path() + "/gone.raw").c_str()); }, 3,
                 "Error opening sample file gone.raw.\n",
                 "sondrel: cannot open gone.raw: No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO that no program writes to: opening it for reading waits for a
// writer that never comes. The run must still end, with an error.
TEST(SampleFile, FifoWithoutWriterEndsWithAnError) {
    ScratchDir scratch;
    ASSERT_EQ(mkfifo((scratch.path() + "/pipe.raw").c_str(), 0644), 0);
    ChildOptions launch = diagnostic();
    launch.args = {"pipe.raw"};
    launch.directory = scratch.path();
    ChildProcess child(launch);
    const Ending end = child.finish(5s);
    ASSERT_FALSE(end.hung) << "still waiting on the FIFO after 5 s; output: " << end.out;
    EXPECT_TRUE(end.status == 3 || end.status == 5) << end.status;
    EXPECT_TRUE(end.out.find("Error opening sample file pipe.raw.\n") != std::string::npos ||
                end.out.find("Error reading from sample file pipe.raw.") != std::string::npos)
        << end.out;
}

}  // namespace
}  // namespace robustness_test

namespace robustness_test {
namespace {

// The player opens its own copy of the name, 127 characters at most with
// ".SAM" counted where it is added. A name one longer is refused even when
// the file is there; nothing is written past the copy either way.
struct NameLength {
    const char* name;
    std::size_t typed;  // characters typed, no dot among them
    int status;
};

void PrintTo(const NameLength& c, std::ostream* out) { *out << c.name; }

class SampleNameLength : public ::testing::TestWithParam<NameLength> {};

TEST_P(SampleNameLength, FitsTheWorkingNameOrIsRefused) {
    const NameLength& length = GetParam();
    ScratchDir scratch;
    const std::string typed(length.typed, 's');
    scratch.write(typed + ".SAM", std::string(100, '\x10'));
    ChildOptions launch = diagnostic();
    launch.args = {typed};
    launch.directory = scratch.path();
    launch.inputBytes = "k";
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, length.status) << end.out;
    EXPECT_EQ(end.err, length.status == 0 ? "" : test_support::longNameHint());
    const std::string expected =
        length.status == 0 ? "Done playing sample file " + typed + ".\n" : "Error opening sample file " + typed + ".\n";
    EXPECT_NE(end.out.find(expected), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SampleNameLength,
                         ::testing::Values(NameLength{"Fits", 123, 0}, NameLength{"OneTooMany", 124, 3},
                                           NameLength{"FarTooMany", 250, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace robustness_test
