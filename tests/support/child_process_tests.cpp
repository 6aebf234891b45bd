// The runner itself, on the shell as the child: what a suite relies on when
// it reads a run's ending, its output and its terminal.
#include "ChildProcess.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::Ending;
using test_support::ScratchDir;

// The script is one argument to sh -c, so its quoting is the shell's alone. Tests change input,
// output and limits on the options returned.
ChildOptions shell(const std::string& script) {
    ChildOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

// What a script should end with. For a death by signal the status is 128 plus the signal's number,
// so SIGTERM (15) gives 143; for a plain exit the signal is 0.
struct EndCase {
    const char* name;
    std::string script;
    bool exited;
    int status;
    int signal;
};

// GoogleTest finds this by argument type and shows the case's name in place of its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ChildEnding : public testing::TestWithParam<EndCase> {};

TEST_P(ChildEnding, TellsExitAndSignalApartAsAShellDoes) {
    const EndCase& c = GetParam();
    const Ending end = ChildProcess(shell(c.script)).finish();
    EXPECT_EQ(end.exited, c.exited) << describe(end);
    EXPECT_EQ(end.status, c.status) << describe(end);
    EXPECT_EQ(end.signal, c.signal) << describe(end);
    // The Killed case dies of SIGKILL just as a child that ran out of time does; this flag is what
    // tells the two apart.
    EXPECT_FALSE(end.hung);
}

// The test program ignores SIGPIPE; a child must not inherit that.
INSTANTIATE_TEST_SUITE_P(Table, ChildEnding,
                         testing::Values(EndCase{"Success", "exit 0", true, 0, 0},
                                         EndCase{"Failure", "exit 3", true, 3, 0},
                                         EndCase{"Terminated", "kill -TERM $$", false, 128 + SIGTERM, SIGTERM},
                                         EndCase{"Killed", "kill -KILL $$", false, 128 + SIGKILL, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildOutput, KeepsStandardOutputAndErrorApartEveryByte) {
    // cat returns only at the end of its input, so the text on standard error also shows that the
    // input was closed after its bytes.
    ChildOptions options = shell("cat; printf 'to err' >&2");
    // The length is given because the zero byte would otherwise end the string after its first
    // character.
    options.inputBytes = std::string("a\0b\xff\n", 5);
    const Ending end = ChildProcess(options).finish();
    EXPECT_EQ(end.out, std::string("a\0b\xff\n", 5));
    EXPECT_EQ(end.err, "to err");
}

TEST(ChildOutput, ToAPipeNobodyReadsEndsTheChildByItsSignal) {
    ChildOptions options = shell("echo lost");
    options.output = ChildOptions::Output::ClosedPipe;
    const Ending end = ChildProcess(options).finish();
    // Were SIGPIPE ignored in the child, echo would merely fail and the shell would exit by
    // itself, with no signal to report.
    EXPECT_EQ(end.signal, SIGPIPE) << describe(end);
}

TEST(ChildOutput, ALongOutputKeepsItsEndWhenATailIsAsked) {
    // 100000 zero bytes and the 8 of the last line. The bound of 9000 below leaves room for more
    // than the 1000 asked for, but not for the whole output.
    ChildOptions options = shell("head -c 100000 /dev/zero; echo the end");
    options.outputTail = 1000;
    const Ending end = ChildProcess(options).finish();
    EXPECT_LT(end.out.size(), 9000u);
    EXPECT_EQ(end.out.substr(end.out.size() - 8), "the end\n");
}

TEST(ChildInput, FromAPipeIsAnsweredAsTheOutputAsks) {
    // Each answer is awaited before the next line is sent, so the test fails if output reaches it
    // only when the child ends.
    ChildOptions options = shell("read line; echo \"got $line\"; read line; echo \"then $line\"");
    options.input = ChildOptions::Input::Pipe;
    ChildProcess child(options);
    child.send("one\n");
    ASSERT_TRUE(child.waitFor("got one\n"));
    child.send("two\n");
    ASSERT_TRUE(child.waitFor("then two\n"));
    EXPECT_EQ(child.finish().status, 0);
}

// Keys given at the start are waiting when the child first looks, and the
// pipe stays open after them.
TEST(ChildInput, FromAPipeHoldsTheFirstBytesBeforeTheChildStarts) {
    ChildOptions options;
    // Bash by name, since a plain sh need not know read -t and read -n.
    options.program = "/bin/bash";
    // read -t 0 takes nothing and succeeds only if input is ready at that moment, so "waiting"
    // proves the bytes came first. read -n 2 then takes "ab" without needing a line end.
    options.args = {"-c",
                    "read -t 0 && echo waiting; read -n 2 keys; echo \"got $keys\"; read line; echo \"then $line\""};
    options.input = ChildOptions::Input::Pipe;
    options.inputBytes = "ab";
    ChildProcess child(options);
    ASSERT_TRUE(child.waitFor("waiting\ngot ab\n")) << child.output();
    child.send("more\n");
    ASSERT_TRUE(child.waitFor("then more\n"));
    EXPECT_EQ(child.finish().status, 0);
}

// A key that does not arrive fails the test that sent it, unless it asked only to try.
TEST(ChildInput, ThatNobodyReadsAnyMoreFailsASend) {
    // The shell closes its own input and then becomes sleep, so the child is still alive while its
    // pipe has no reader. Waiting for "closed" makes sure the close has happened before anything
    // is sent.
    ChildOptions options = shell("exec 0<&-; echo closed; exec sleep 60");
    options.input = ChildOptions::Input::Pipe;
    ChildProcess child(options);
    ASSERT_TRUE(child.waitFor("closed\n"));
    EXPECT_FALSE(child.trySend("k"));
    EXPECT_THROW(child.send("k"), std::runtime_error);
}

TEST(ChildInput, NullAndFileInputsReadAsTheyAre) {
    ScratchDir dir;
    ChildOptions fromFile = shell("cat");
    fromFile.input = ChildOptions::Input::File;
    fromFile.inputPath = dir.write("keys", "file keys");
    EXPECT_EQ(ChildProcess(fromFile).finish().out, "file keys");
    // With nothing to read, cat ends at once and "end" is the whole output.
    ChildOptions fromNull = shell("cat; echo end");
    fromNull.input = ChildOptions::Input::Null;
    EXPECT_EQ(ChildProcess(fromNull).finish().out, "end\n");
}

TEST(ChildWaits, FindEachTextAfterTheOneBefore) {
    // Each search goes on behind the last match: the first "a" is at offset 0, the second at 4,
    // and only the line end is left for the third.
    ChildProcess child(shell("echo a b a"));
    EXPECT_TRUE(child.waitFor("a"));
    EXPECT_TRUE(child.waitFor("a"));
    EXPECT_FALSE(child.waitFor("a")) << "the same text was found twice";
    // The condition is given all the output, including what earlier waits have passed.
    EXPECT_TRUE(child.waitUntil([](const std::string& out) { return out == "a b a\n"; }));
}

// Seen asleep again after a key, the child has done all it does before its
// next read; seen stopped, it is stopped.
TEST(ChildWaits, SeeTheChildAsleepAgainAfterAKeyAndStopped) {
    ChildOptions options = shell("read a; echo \"got $a\"; read b; echo \"then $b\"");
    options.input = ChildOptions::Input::Pipe;
    ChildProcess child(options);
    ASSERT_TRUE(child.waitUntilAsleep(20s)) << "never waited for its first line";
    // Taken before the key is sent. Without this count the wait below could be met by the child
    // still asleep in its first read.
    const long slept = child.sleeps();
    child.send("x\n");
    ASSERT_TRUE(child.waitUntilAsleep(20s, slept)) << "never waited for its second line";
    // What it wrote before its next read is there already: a look at the pipe finds it.
    EXPECT_TRUE(child.waitFor("got x\n", 10ms)) << "asleep again before it wrote: " << child.output();
    child.signal(SIGSTOP);
    // T is the letter Linux gives a stopped process. The child has to be continued before it can
    // read the next line.
    EXPECT_TRUE(child.waitUntilState('T', 20s));
    child.signal(SIGCONT);
    child.send("y\n");
    ASSERT_TRUE(child.waitFor("then y\n"));
    EXPECT_EQ(child.finish().status, 0);
}

TEST(ChildWaits, EndWithTheOutput) {
    ChildProcess child(shell("echo done"));
    // The text cannot come any more once the child is gone; the 20 s is only an upper bound.
    EXPECT_FALSE(child.waitFor("never printed", 20s));
    EXPECT_FALSE(child.finish().hung);
}

TEST(ChildHang, IsKilledAndReportedWhenTheTimeRunsOut) {
    // exec turns the shell itself into sleep, so the kill reaches the sleeper and no grandchild is
    // left holding the output open.
    ChildOptions options = shell("echo waiting; exec sleep 60");
    options.patience = 200ms;
    ChildProcess child(options);
    EXPECT_TRUE(child.waitFor("waiting\n"));
    EXPECT_FALSE(child.waitFor("more"));
    const Ending end = child.finish();
    EXPECT_TRUE(end.hung);
    EXPECT_EQ(end.signal, SIGKILL);
    EXPECT_EQ(end.out, "waiting\n");
}

// A child that ignores the signal would still end at the end of its input;
// endBySignal keeps the input open so that it shows as hung.
TEST(ChildHang, ASignalIgnoredIsAHangNotAnEnd) {
    // An ignored signal stays ignored across exec, so cat ignores it too. "ready" is written after
    // the trap is set, so the signal cannot come too early.
    ChildOptions options = shell("trap '' TERM; echo ready; exec cat");
    options.input = ChildOptions::Input::Pipe;
    options.patience = 300ms;
    ChildProcess ignoring(options);
    ASSERT_TRUE(ignoring.waitFor("ready\n"));
    EXPECT_TRUE(ignoring.endBySignal(SIGTERM).hung);

    // The same child without the trap: SIGTERM keeps its default action and ends cat, which shows
    // that the hang above came from the ignored signal.
    ChildOptions plain = shell("echo ready; exec cat");
    plain.input = ChildOptions::Input::Pipe;
    ChildProcess ending(plain);
    ASSERT_TRUE(ending.waitFor("ready\n"));
    const Ending end = ending.endBySignal(SIGTERM);
    EXPECT_FALSE(end.hung);
    EXPECT_EQ(end.signal, SIGTERM);
}

TEST(ChildSetUp, EnvironmentAndFolderAreAsAsked) {
    ScratchDir dir;
    // Both are set in the test's own environment first, so the child would inherit them if unset
    // and env had no effect.
    setenv("SUPPORT_TEST_GONE", "still here", 1);
    setenv("SUPPORT_TEST_NEW", "old value", 1);
    // The form with a dash prints "unset" only for a variable that does not exist; an empty one
    // would print nothing.
    ChildOptions options = shell("echo \"${SUPPORT_TEST_GONE-unset} $SUPPORT_TEST_NEW $(pwd)\"");
    options.unset = {"SUPPORT_TEST_GONE"};
    options.env = {{"SUPPORT_TEST_NEW", "new value"}};
    options.directory = dir.path();
    const Ending end = ChildProcess(options).finish();
    // pwd may print the folder with symbolic links resolved, so the expected path is resolved as
    // well.
    EXPECT_EQ(end.out, "unset new value " + std::filesystem::canonical(dir.path()).string() + "\n");
    unsetenv("SUPPORT_TEST_GONE");
    unsetenv("SUPPORT_TEST_NEW");
}

TEST(ChildSetUp, AFileSizeLimitFailsTheWriteInsteadOfKillingTheChild) {
    ScratchDir dir;
    // A write past the limit raises SIGXFSZ, which kills by default. With the signal ignored the
    // write fails instead, head reports an error, and its status becomes the shell's. The first
    // 1000 of the 5000 bytes stay in the file.
    ChildOptions options = shell("head -c 5000 /dev/zero > big");
    options.directory = dir.path();
    options.fileSizeLimit = 1000;
    const Ending end = ChildProcess(options).finish();
    EXPECT_TRUE(end.exited) << describe(end);
    EXPECT_NE(end.status, 0);
    EXPECT_EQ(std::filesystem::file_size(dir.file("big")), 1000u);
}

TEST(ChildSetUp, ThatFailsSaysSoWithStatus127) {
    // The script itself would end with 0, so 127 can only come from the set-up before it.
    ChildOptions options = shell("exit 0");
    options.directory = "/no/such/folder";
    const Ending end = ChildProcess(options).finish();
    EXPECT_EQ(end.status, 127);
    EXPECT_EQ(end.err, "child set-up failed: chdir\n");
}

// An environment variable set for one test and put back as it was.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        // Copied at once, because the setenv or unsetenv that follows may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value means the variable is to be absent, which is not the same as empty.
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentValue() {
        // No old value means the variable did not exist, so it is removed again and not left
        // empty.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, perhaps over a later change.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

struct NobodyCase {
    const char* name;
    const char* wrapper;    // SONDREL_TEST_WRAPPER, or none
    bool privateTemporary;  // the temporary folder, where a copy would go, is closed to nobody too
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const NobodyCase& c, std::ostream* os) { *os << c.name; }

class ChildAsNobody : public testing::TestWithParam<NobodyCase> {};

// A program under a folder only root may enter, as in a checkout under
// /root: run as nobody, directly or through a wrapper that runs it in turn,
// it runs all the same, or its set-up says why it cannot.
TEST_P(ChildAsNobody, RunsAProgramFromAFolderClosedToThatUser) {
    if (geteuid() != 0) GTEST_SKIP() << "running a child as nobody needs a test run as root";
    const NobodyCase& c = GetParam();
    ScratchDir dir;
    const std::string closed = dir.file("closed");
    // Mode 0700 shuts out everyone but root, while the folder around it is open. The program in it
    // gets 0755, so this one folder is the only thing in nobody's way.
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    const std::string program = closed + "/sh";
    std::filesystem::copy_file("/bin/sh", program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Both variables are in place before the child is made, and go back to their old values before
    // dir removes the folder.
    const EnvironmentValue wrapper("SONDREL_TEST_WRAPPER", c.wrapper);
    const EnvironmentValue temporary("TMPDIR", c.privateTemporary ? closed.c_str() : nullptr);

    ChildOptions options;
    options.program = program;
    options.args = {"-c", "id -u"};
    options.asNobody = true;
    options.underTest = true;
    const Ending end = ChildProcess(options).finish();
    EXPECT_EQ(end.status, c.status) << describe(end);
    EXPECT_EQ(end.out, c.out);
    EXPECT_EQ(end.err, c.err);
    // When TMPDIR is the closed folder, a copy made there would show in this list beside sh.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(closed)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"sh"}) << "a copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildAsNobody,
    testing::Values(NobodyCase{"Directly", nullptr, false, 0, "65534\n", ""},
                    NobodyCase{"ThroughAWrapper", "/usr/bin/env", false, 0, "65534\n", ""},
                    NobodyCase{"NoPlaceForACopy", nullptr, true, 127, "",
                               "child set-up failed: user 65534 cannot reach the program or its wrapper\n"}),
    [](const auto& info) { return std::string(info.param.name); });

ChildOptions onTerminal(const std::string& script) {
    ChildOptions options = shell(script);
    options.input = ChildOptions::Input::Terminal;
    options.output = ChildOptions::Output::Terminal;
    return options;
}

// What a child writes to the terminal just before it ends arrives whole,
// however soon after it the child is gone.
TEST(ChildTerminal, OutputWrittenJustBeforeTheEndIsAllRead) {
    // The terminal's output processing turns each line end into a carriage return and a line feed.
    std::string expected;
    for (int i = 0; i < 200; i++) expected += "line " + std::to_string(i) + "\r\n";
    const Ending end =
        ChildProcess(onTerminal("i=0; while [ $i -lt 200 ]; do echo line $i; i=$((i+1)); done")).finish();
    EXPECT_EQ(end.out, expected);
}

TEST(ChildTerminal, IsTheControllingTerminalAndKeepsTheSettingsTheChildLeft) {
    // The child changes the settings only once the test has read them as they were.
    ChildProcess child(onTerminal("read go; test -t 0 && test -t 1 && stty -echo && echo set"));
    EXPECT_NE(child.terminalSettings().c_lflag & ECHO, 0u);
    child.send("go\n");
    const Ending end = child.finish();
    EXPECT_EQ(end.status, 0) << describe(end);
    EXPECT_EQ(child.terminalSettings().c_lflag & ECHO, 0u);
}

TEST(ChildTerminal, KeepsTheSettingsFromBeforeTheChildStarted) {
    // Nothing holds this child back, so echo may be off before the test can look. The starting
    // settings must therefore still show it on after the end.
    ChildProcess child(onTerminal("stty -echo"));
    const Ending end = child.finish();
    EXPECT_EQ(end.status, 0) << describe(end);
    EXPECT_NE(child.startingTerminalSettings().c_lflag & ECHO, 0u);
    EXPECT_EQ(child.terminalSettings().c_lflag & ECHO, 0u);
}

TEST(ChildTerminal, StartsWithTheSettingsGiven) {
    ChildOptions options = onTerminal("echo a");
    termios raw{};
    // Raw mode switches output processing off, so the line end arrives without a carriage return.
    cfmakeraw(&raw);
    options.terminalMode = raw;
    EXPECT_EQ(ChildProcess(options).finish().out, "a\n") << "output processing should be off";
}

TEST(ScratchFolder, WritesNestedFilesAndGoesWithAllItHolds) {
    // Declared outside the block, so the path can still be checked once the object is gone.
    std::string path;
    {
        ScratchDir dir;
        path = dir.path();
        const std::string file = dir.write("a/b/c.bin", std::vector<std::uint8_t>{0, 1, 2});
        EXPECT_EQ(file, dir.file("a/b/c.bin"));
        // The first byte is zero, so the expected string needs its length.
        EXPECT_EQ(test_support::readFile(file), std::string("\0\1\2", 3));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u) << "a child run as nobody could not enter it";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
