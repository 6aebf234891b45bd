// The files of a run as a hostile user sets them up: an output target that
// is the run's own standard input, output or error; runs that end before
// they touch the card; a FIFO as the capture; a file size limit; a signal
// while a voice plays; gus-check's words; a set-user-ID install.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Diagnostic.h"
#include "QuietCard.h"

#ifndef GUS_CHECK_EXECUTABLE
#error "GUS_CHECK_EXECUTABLE must name gus-check"
#endif

namespace robustness_test {
namespace {

const std::string kSample(3000, '\x30');

ChildOptions program(const std::string& path, const std::string& keys, std::vector<std::string> args,
                     const ScratchDir& scratch) {
    ChildOptions launch = diagnostic();
    launch.program = path;
    launch.env = {{"SONDREL_CARD", keys.empty() ? test_support::kQuietCard : test_support::kQuietCard + "," + keys}};
    launch.args = std::move(args);
    launch.directory = scratch.path();
    return launch;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ---- A target that is the run's standard input, output or error ----

struct Stream {
    const char* name;
    std::string keys;
    std::string redirect;  // the shell's, in the scratch folder
    std::vector<std::string> args;
    const char* file;     // the file the streams go to or come from
    const char* before;   // what it holds before the run; null: the shell makes it
    const char* refusal;  // what the one line says; null: the run goes on
};

void PrintTo(const Stream& s, std::ostream* out) { *out << s.name; }

class StandardStream : public testing::TestWithParam<Stream> {};

TEST_P(StandardStream, ThatIsATargetIsRefusedBeforeAnythingIsWritten) {
    const Stream& s = GetParam();
    ScratchDir scratch;
    scratch.write("piano.SAM", kSample);
    if (s.before) scratch.write(s.file, s.before);
    ChildOptions launch =
        program("/bin/sh", s.keys, {"-c", "exec \"$0\" \"$@\" " + s.redirect, SONDREL_EXECUTABLE}, scratch);
    launch.args.insert(launch.args.end(), s.args.begin(), s.args.end());
    launch.underTest = false;  // the shell; the diagnostic takes its place at once
    launch.inputBytes = "k";
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    const std::string file = test_support::readFile(scratch.file(s.file));
    if (!s.refusal) {
        EXPECT_EQ(end.status, 0) << test_support::describe(end);
        return;
    }
    EXPECT_EQ(end.status, 8) << test_support::describe(end);
    const std::string said = end.err + file;
    EXPECT_TRUE(holds(said, s.refusal)) << said;
    EXPECT_EQ(lineCount(said), 1u) << said;
    if (s.before) {
        EXPECT_EQ(file, s.before) << s.file << " was changed";
    } else {
        EXPECT_FALSE(holds(file, "RIFF") || holds(file, "outb") || holds(file, "GUS detected")) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardStream,
    testing::Values(
        Stream{"WavIsStandardOutput",
               "wav=take.wav",
               "</dev/null >take.wav 2>&1",
               {"piano"},
               "take.wav",
               nullptr,
               "SONDREL_CARD: wav=take.wav is standard output; refused, nothing was written"},
        Stream{"TraceIsStandardOutput",
               "trace=/dev/stdout",
               ">o.txt",
               {"-t"},
               "o.txt",
               nullptr,
               "SONDREL_CARD: trace=/dev/stdout is standard output; refused"},
        Stream{"TraceIsStandardError",
               "trace=/dev/stderr",
               "2>e.txt",
               {},
               "e.txt",
               nullptr,
               "SONDREL_CARD: trace=/dev/stderr is standard error; refused"},
        Stream{"WavIsStandardInput",
               "wav=k.txt",
               "<k.txt",
               {"piano", "piano"},
               "k.txt",
               "kk",
               "SONDREL_CARD: wav=k.txt is standard input; refused"},
        Stream{"TraceIntoTheOutputPipe", "trace=/dev/stdout", "", {}, "none", nullptr, nullptr},
        Stream{"WavIntoDevNullAsStandardOutput", "wav=/dev/null", ">/dev/null", {"piano"}, "none", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A run that ends before it touches the card ----

struct Untouched {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* said;  // on standard output or error
};

void PrintTo(const Untouched& u, std::ostream* out) { *out << u.name; }

class UntouchedCard : public testing::TestWithParam<Untouched> {};

// The targets are claimed (a refusal would still come first), but nothing is
// emptied, written or left behind.
TEST_P(UntouchedCard, LeavesEveryOutputFileAsItWas) {
    const Untouched& u = GetParam();
    ScratchDir scratch;
    scratch.write("piano.SAM", kSample);
    const std::string capture = scratch.write("prev.wav", "the last capture");
    ChildOptions launch = program(u.program, "wav=prev.wav,trace=new.trace", u.args, scratch);
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, u.status) << test_support::describe(end);
    EXPECT_TRUE(holds(end.out + end.err, u.said)) << test_support::describe(end);
    EXPECT_EQ(test_support::readFile(capture), "the last capture");
    struct stat made {};
    EXPECT_NE(lstat(scratch.file("new.trace").c_str(), &made), 0) << "new.trace was left behind";
}

std::vector<std::string> seventeenNames() { return std::vector<std::string>(17, "piano"); }

INSTANTIATE_TEST_SUITE_P(
    Ends, UntouchedCard,
    testing::Values(Untouched{"DiagnosticHelp", SONDREL_EXECUTABLE, {"--help", "piano"}, 1, "Invalid argument --help"},
                    Untouched{"DiagnosticTooManyNames", SONDREL_EXECUTABLE, seventeenNames(), 1,
                              "Too many sample files"},
                    Untouched{"CheckVersion", GUS_CHECK_EXECUTABLE, {"--version"}, 0, "gus-check (SONDREL)"},
                    Untouched{"CheckHelp", GUS_CHECK_EXECUTABLE, {"--help"}, 0, "--only"},
                    Untouched{"CheckList", GUS_CHECK_EXECUTABLE, {"--list"}, 0, "databus"},
                    Untouched{"CheckBadOption", GUS_CHECK_EXECUTABLE, {"--bogus"}, 1, "Try 'gus-check --help'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help, a version and the list need no card, so a setting that cannot be
// had does not stop them; a run that needs the card is refused before it
// touches it.
TEST(BadSetting, StopsOnlyARunThatTouchesTheCard) {
    ScratchDir scratch;
    struct Run {
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Run runs[] = {
        {GUS_CHECK_EXECUTABLE, {"--help"}, 0, "--only"},
        {GUS_CHECK_EXECUTABLE, {"--version"}, 0, "gus-check (SONDREL)"},
        {GUS_CHECK_EXECUTABLE, {"--list"}, 0, "databus"},
        {SONDREL_EXECUTABLE, {"--help"}, 1, "usage: sondrel"},
        {GUS_CHECK_EXECUTABLE, {}, 8, "gus-check: SONDREL_CARD: unknown key \"bogus\""},
        {SONDREL_EXECUTABLE, {"-t"}, 8, "sondrel: SONDREL_CARD: unknown key \"bogus\""},
    };
    for (const Run& run : runs) {
        ChildOptions launch = program(run.program, "bogus=1", run.args, scratch);
        ChildProcess child(launch);
        const Ending end = child.finish();
        ASSERT_FALSE(end.hung);
        EXPECT_EQ(end.status, run.status) << test_support::describe(end);
        EXPECT_TRUE(holds(end.out + end.err, run.said)) << test_support::describe(end);
        if (run.status == 8) {
            EXPECT_EQ(lineCount(end.err), 1u) << end.err;
            EXPECT_FALSE(holds(end.out, "GUS detected") || holds(end.out, "detect")) << "the card was reached";
        } else {
            EXPECT_FALSE(holds(end.err, "SONDREL_CARD")) << end.err;
        }
    }
}

// ---- A FIFO as the capture ----

// Its header could never be finished: refused before anything reaches the
// reader, and without waiting for one.
TEST(FifoCapture, IsRefusedBeforeAnythingIsWritten) {
    ScratchDir scratch;
    const std::string fifo = scratch.file("ff");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_support::UniqueFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    ChildProcess child(program(SONDREL_EXECUTABLE, "wav=ff", {}, scratch));
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, 8) << test_support::describe(end);
    EXPECT_EQ(end.err,
              "sondrel: SONDREL_CARD: wav=ff cannot seek: a capture needs a regular file; refused, nothing "
              "was written\n");
    char byte = 0;
    EXPECT_LE(read(reader.get(), &byte, 1), 0) << "the reader got the capture's header";
}

// ---- A file size limit ----

struct Limit {
    const char* name;
    const char* program;
    std::string keys;
    std::vector<std::string> args;
    unsigned long bytes;
    const char* output;  // standard output into this file; null: captured
    std::string err;
    bool keyLater = false;  // the key comes once the voice has played a while
};

void PrintTo(const Limit& l, std::ostream* out) { *out << l.name; }

class SizeLimit : public testing::TestWithParam<Limit> {};

TEST_P(SizeLimit, EndsTheRunAsAFullDiskDoes) {
    const Limit& l = GetParam();
    ScratchDir scratch;
    scratch.write("piano.SAM", kSample);
    ChildOptions launch = program(l.program, l.keys, l.args, scratch);
    launch.fileSizeLimit = l.bytes;
    launch.sizeLimitSignals = true;
    launch.inputBytes = l.keyLater ? "" : "k";
    if (l.keyLater) launch.input = ChildOptions::Input::Pipe;
    if (l.output) {
        launch.output = ChildOptions::Output::File;
        launch.outputPath = scratch.file(l.output);
    }
    ChildProcess child(launch);
    if (l.keyLater) {
        // Each status line is a tenth of a second of sound, 17640 bytes of the capture.
        for (int line = 0; line < 3; ++line) ASSERT_TRUE(child.waitFor("md 0x08")) << child.output();
        child.trySend("k");
    }
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_TRUE(end.exited) << test_support::describe(end);
    EXPECT_EQ(end.status, 8) << test_support::describe(end);
    EXPECT_EQ(end.err, l.err);
    const std::string trace = test_support::readFile(scratch.file("t.trace"));
    if (!trace.empty()) {
        EXPECT_EQ(trace.back(), '\n') << "the trace ends inside a line";
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, SizeLimit,
                         testing::Values(Limit{"Trace",
                                               SONDREL_EXECUTABLE,
                                               "trace=t.trace",
                                               {"-t"},
                                               100 * 1024,
                                               nullptr,
                                               "sondrel: cannot write the trace file t.trace: File too large\n"},
                                         Limit{"Capture",
                                               SONDREL_EXECUTABLE,
                                               "wav=x.wav",
                                               {"piano"},
                                               8192,
                                               nullptr,
                                               "sondrel: cannot write WAV file x.wav: File too large\n",
                                               true},
                                         Limit{"Report",
                                               GUS_CHECK_EXECUTABLE,
                                               "",
                                               {"--full", "--json"},
                                               1024,
                                               "r.json",
                                               "gus-check: cannot write standard output: File too large\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A signal while a voice plays ----

// The run's last accesses stop every voice, as a key's stop stops the one
// that plays: the trace ends with them.
TEST(SignalWhilePlaying, LeavesTheCardSilent) {
    ScratchDir scratch;
    scratch.write("piano.SAM", kSample);
    ChildOptions launch = program(SONDREL_EXECUTABLE, "trace=t.trace", {"piano"}, scratch);
    launch.input = ChildOptions::Input::Terminal;
    launch.output = ChildOptions::Output::Terminal;
    ChildProcess child(launch);
    ASSERT_TRUE(child.waitFor("press any key to stop.")) << child.output();
    ASSERT_TRUE(child.waitFor("md 0x08")) << child.output();
    const Ending end = child.endBySignal(SIGTERM);
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.signal, SIGTERM) << test_support::describe(end);

    std::string stops =
        "outb 0x322 0x00\noutb 0x323 0x80\ninb  0x325 0x08\noutb 0x323 0x00\noutb 0x325 0x0b\n";  // voice 0 stopped
    for (int voice = 1; voice < 32; ++voice) {
        char lines[64];
        std::snprintf(lines, sizeof lines, "outb 0x322 0x%02x\noutb 0x323 0x80\ninb  0x325 0x03\n", voice);
        stops += lines;
    }
    const std::string trace = test_support::readFile(scratch.file("t.trace"));
    ASSERT_GE(trace.size(), stops.size());
    EXPECT_EQ(trace.substr(trace.size() - stops.size()), stops);
}

// ---- gus-check's words ----

// Only the diagnostic names sample files: a word of gus-check's is no file
// the trace could destroy.
TEST(CheckWords, AreNoSampleFiles) {
    ScratchDir scratch;
    ChildProcess child(program(GUS_CHECK_EXECUTABLE, "trace=detect.SAM", {"--only", "detect"}, scratch));
    const Ending end = child.finish();
    EXPECT_EQ(end.status, 0) << test_support::describe(end);
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(holds(test_support::readFile(scratch.file("detect.SAM")), "outb 0x")) << "no trace was written";
}

// The report that cannot be written says why, as the help does.
TEST(CheckReport, ThatCannotBeWrittenSaysWhy) {
    ScratchDir scratch;
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--json"}, {"--help"}}) {
        ChildOptions launch = program(GUS_CHECK_EXECUTABLE, "", args, scratch);
        launch.output = ChildOptions::Output::File;
        launch.outputPath = "/dev/full";
        ChildProcess child(launch);
        const Ending end = child.finish();
        EXPECT_EQ(end.status, 8) << test_support::describe(end);
        EXPECT_EQ(end.err, "gus-check: cannot write standard output: No space left on device\n");
    }
}

// ---- Two file systems that give one inode number to two files ----

// Two fresh tmpfs mounts number their first files alike; neither file is
// the other, so a trace into one beside a sample in the other is no refusal.
class TwoMounts {
public:
    explicit TwoMounts(const ScratchDir& scratch) {
        for (const char* name : {"one", "two"}) {
            const std::string at = scratch.file(name);
            mkdir(at.c_str(), 0755);
            if (mount("none", at.c_str(), "tmpfs", 0, "size=1m") != 0) return;
            mounted_.push_back(at);
        }
    }
    ~TwoMounts() {
        for (const std::string& at : mounted_) umount2(at.c_str(), MNT_DETACH);
    }
    TwoMounts(const TwoMounts&) = delete;
    TwoMounts& operator=(const TwoMounts&) = delete;
    bool ready() const { return mounted_.size() == 2; }

private:
    std::vector<std::string> mounted_;
};

TEST(SameInodeOnTwoFileSystems, IsNotTheSameFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting the two file systems needs a test run as root";
    ScratchDir scratch;
    TwoMounts mounts(scratch);
    if (!mounts.ready()) GTEST_SKIP() << "no tmpfs can be mounted here";
    scratch.write("one/w.SAM", kSample);
    const std::string trace = scratch.write("two/t.trace", "old");
    struct stat sample {};
    struct stat target {};
    ASSERT_EQ(stat(scratch.file("one/w.SAM").c_str(), &sample), 0);
    ASSERT_EQ(stat(trace.c_str(), &target), 0);
    if (sample.st_ino != target.st_ino) GTEST_SKIP() << "the two file systems numbered their files apart";

    ChildOptions launch = program(SONDREL_EXECUTABLE, "trace=two/t.trace", {"one/w"}, scratch);
    launch.inputBytes = "k";
    ChildProcess child(launch);
    const Ending end = child.finish();
    EXPECT_EQ(end.status, 0) << test_support::describe(end);
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(holds(test_support::readFile(trace), "outb 0x")) << "no trace was written";
}

// ---- A set-user-ID install ----

// A copy of the program, owned by root with the set-user-ID bit, in a folder
// that the user who runs it can reach.
std::string setUserIdCopy(const char* original, const ScratchDir& scratch) {
    const std::string copy = scratch.file(std::filesystem::path(original).filename().string() + "-setuid");
    std::filesystem::copy_file(original, copy);
    EXPECT_EQ(chown(copy.c_str(), 0, 0), 0);
    EXPECT_EQ(chmod(copy.c_str(), 04755), 0);
    return copy;
}

// Run by nobody, the copy keeps nothing of root's: a root-owned trace and a
// sample only root may read are refused as for nobody's own run.
TEST(SetUserIdInstall, OnTheEmulatedCardWorksWithTheRightsOfWhoRanIt) {
    if (geteuid() != 0) GTEST_SKIP() << "a set-user-ID root copy run by nobody needs a test run as root";
    ScratchDir scratch;
    struct statvfs mounted {};
    if (statvfs(scratch.path().c_str(), &mounted) == 0 && (mounted.f_flag & ST_NOSUID))
        GTEST_SKIP() << scratch.path() << " is on a file system mounted nosuid";
    const std::string rootTrace = scratch.write("root.trace", "root's own file\n");
    ASSERT_EQ(chmod(rootTrace.c_str(), 0644), 0);
    const std::string secret = scratch.write("secret.raw", kSample);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    struct Run {
        const char* original;
        std::string keys;
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const Run runs[] = {
        {SONDREL_EXECUTABLE,
         "trace=" + rootTrace,
         {},
         8,
         "cannot write the trace file " + rootTrace + ": Permission denied"},
        {GUS_CHECK_EXECUTABLE,
         "trace=" + rootTrace,
         {},
         8,
         "cannot write the trace file " + rootTrace + ": Permission denied"},
        {SONDREL_EXECUTABLE, "", {"-d", "secret.raw"}, 3, "cannot open secret.raw: Permission denied"},
    };
    for (const Run& run : runs) {
        ChildOptions launch = program(setUserIdCopy(run.original, scratch), run.keys, run.args, scratch);
        launch.asNobody = true;
        launch.underTest = false;  // a memory checker cannot run a set-user-ID program
        launch.inputBytes = "k";
        ChildProcess child(launch);
        const Ending end = child.finish();
        ASSERT_FALSE(end.hung);
        EXPECT_EQ(end.status, run.status) << test_support::describe(end);
        EXPECT_TRUE(holds(end.err, run.said)) << test_support::describe(end);
        std::filesystem::remove(scratch.file(std::filesystem::path(run.original).filename().string() + "-setuid"));
    }
    EXPECT_EQ(test_support::readFile(rootTrace), "root's own file\n");
}

}  // namespace
}  // namespace robustness_test
