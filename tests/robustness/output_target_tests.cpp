// The trace and the WAV capture must never destroy what the user owns: a
// target that is the other output, or a sample file of the run, is refused
// before anything is truncated, however the path is spelled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Diagnostic.h"
#include "QuietCard.h"

namespace robustness_test {
namespace {

using namespace std::chrono_literals;

// Doubles as the contents of w.SAM, compared byte for byte after a run, and as what the last test
// feeds through its FIFO.
const std::string kSample(1000, '\x5a');

// One row of the table. The test makes the files, runs the program inside the scratch folder and
// then checks the outcome, so relative names in keys and args mean files of that folder.
struct Target {
    const char* name;
    std::function<void(const ScratchDir&)> make;  // the files before the run
    std::string keys;                             // after test_support::kQuietCard + ","
    std::vector<std::string> args;
    // Chooses the checks: true wants status 8, nothing on standard output and one error line;
    // false wants status 0 and a silent error stream.
    bool refused;
    std::vector<std::string> kept;  // files that must hold what they held; "!name": must not exist
};

// Found by GoogleTest through the namespace of Target; a failing case is then shown by its name
// instead of by its raw bytes.
void PrintTo(const Target& t, std::ostream* out) { *out << t.name; }

class OutputTarget : public ::testing::TestWithParam<Target> {};

TEST_P(OutputTarget, ThatIsAnotherFileOfTheRunIsRefusedBeforeAnythingIsWritten) {
    const Target& target = GetParam();
    ScratchDir scratch;
    target.make(scratch);
    // Taken after make and before the child starts, so a later difference is the run's doing.
    // Names with "!" are skipped because there is nothing to read yet.
    std::map<std::string, std::string> before;
    for (const std::string& name : target.kept)
        if (name[0] != '!') before[name] = test_support::readFile(scratch.file(name));

    ChildOptions launch = diagnostic();
    // This replaces the whole env that diagnostic() set, so the quiet card has to be named again
    // in front of the keys.
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + "," + target.keys}};
    launch.args = target.args;
    launch.directory = scratch.path();
    launch.fileSizeLimit = 16u << 20;  // a trace that reads itself back must not fill the disk
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung) << test_support::describe(end);
    if (target.refused) {
        EXPECT_EQ(end.status, 8) << test_support::describe(end);
        EXPECT_EQ(end.out, "") << "the run went on";
        // The first line end must also be the last character. An empty error stream would pass
        // here, since npos equals size() - 1 wrapped around; the search for "refused" below
        // catches that case.
        EXPECT_EQ(end.err.find('\n'), end.err.size() - 1) << "not one line: " << end.err;
        EXPECT_NE(end.err.find("refused"), std::string::npos) << end.err;
    } else {
        EXPECT_EQ(end.status, 0) << test_support::describe(end);
        EXPECT_EQ(end.err, "");
    }
    // Checked after accepted runs too: in SamplesAndOutputsApart the sample must survive beside
    // both outputs.
    for (const std::string& name : target.kept) {
        struct stat st {};
        if (name[0] == '!') {
            // lstat does not follow links, so even a link that leads nowhere counts as left
            // behind; stat would call it missing.
            EXPECT_NE(lstat(scratch.file(name.substr(1)).c_str(), &st), 0) << name.substr(1) << " was left behind";
        } else {
            EXPECT_EQ(test_support::readFile(scratch.file(name)), before[name]) << name << " was changed";
        }
    }
}

void sample(const ScratchDir& s) { s.write("w.SAM", kSample); }
// The target is stored as written and resolved from the folder of the link, not from the scratch
// folder: "../w.SAM" in d/tone.raw leads to w.SAM one level up.
void link(const ScratchDir& s, const char* to, const char* from) { ASSERT_EQ(symlink(to, s.file(from).c_str()), 0); }

// In TraceIsTheSecondSample other.raw is not made, so the refusal must come before the first name
// fails to open. In the two FIFO cases the test holds neither end, so a program that waited for a
// partner would show up as hung. Two outputs may share /dev/null, though they may not share
// same.out.
INSTANTIATE_TEST_SUITE_P(
    Targets, OutputTarget,
    ::testing::Values(Target{"WavIsTheSample", sample, "wav=w.SAM", {"w"}, true, {"w.SAM"}},
                      Target{"TraceIsTheSample", sample, "trace=w.SAM", {"w"}, true, {"w.SAM"}},
                      Target{"TraceIsTheSecondSample", sample, "trace=./w.SAM", {"other.raw", "w"}, true, {"w.SAM"}},
                      Target{"WavIsTheSampleThroughALink",
                             [](const ScratchDir& s) {
                                 sample(s);
                                 link(s, "w.SAM", "capture.wav");
                             },
                             "wav=capture.wav",
                             {"w"},
                             true,
                             {"w.SAM"}},
                      Target{"TraceIsTheSampleThroughAHardLink",
                             [](const ScratchDir& s) {
                                 sample(s);
                                 // The global link() is spelled with :: because the helper above
                                 // hides it. Both names are equal owners of one file, so following
                                 // links or tidying the path cannot reveal the match; only the
                                 // file's identity can.
                                 ASSERT_EQ(::link(s.file("w.SAM").c_str(), s.file("run.trace").c_str()), 0);
                             },
                             "trace=run.trace",
                             {"w"},
                             true,
                             {"w.SAM"}},
                      Target{"SampleThroughALinkInAnotherSpelling",
                             [](const ScratchDir& s) {
                                 sample(s);
                                 // The folder must exist before the link is put into it.
                                 mkdir(s.file("d").c_str(), 0755);
                                 link(s, "../w.SAM", "d/tone.raw");
                             },
                             "wav=w.SAM",
                             {"./d/../d/tone.raw"},
                             true,
                             {"w.SAM"}},
                      Target{"WavAndTraceTheSameFile",
                             [](const ScratchDir& s) { s.write("same.out", "keep this"); },
                             "wav=same.out,trace=./same.out",
                             {},
                             true,
                             {"same.out"}},
                      Target{"WavAndTraceTheSameNewFile",
                             [](const ScratchDir&) {},
                             "wav=new.out,trace=./new.out",
                             {},
                             true,
                             {"!new.out"}},
                      Target{"WavAndTraceTheSameNewFileThroughALink",
                             [](const ScratchDir& s) { link(s, "new.out", "alias.out"); },
                             "wav=new.out,trace=alias.out",
                             {},
                             true,
                             {"!new.out"}},
                      Target{"WavAndTraceTheSameThroughALinkThatLeadsNowhere",
                             [](const ScratchDir& s) { link(s, "target.wav", "dangle.wav"); },
                             "wav=dangle.wav,trace=dangle.wav",
                             {},
                             true,
                             {"!target.wav"}},
                      Target{"TraceIsASampleFifo",
                             [](const ScratchDir& s) { ASSERT_EQ(mkfifo(s.file("ff").c_str(), 0600), 0); },
                             "trace=ff",
                             {"./ff"},
                             true,
                             {}},
                      Target{"WavIsAFifo",
                             [](const ScratchDir& s) { ASSERT_EQ(mkfifo(s.file("ff").c_str(), 0600), 0); },
                             "wav=ff",
                             {},
                             true,
                             {}},
                      Target{
                          "BothIntoDevNull", [](const ScratchDir&) {}, "wav=/dev/null,trace=/dev/null", {}, false, {}},
                      Target{"SamplesAndOutputsApart", sample, "wav=w.wav,trace=w.trace", {"w"}, false, {"w.SAM"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample that becomes one of the outputs only after the start (here a
// link made while the first file loads) is refused when it is opened, and
// nothing of it is read.
TEST(SampleThatIsAnOutputWhenOpened, IsRefusedTheSameWay) {
    ScratchDir scratch;
    const std::string fifo = scratch.file("first.raw");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // On Linux, opening a FIFO for reading and writing does not wait for a partner. The held write
    // end keeps the program's read waiting instead of ending at once, and O_CLOEXEC keeps the
    // child from inheriting a write end that would hold off the end of file.
    test_support::UniqueFd feed(open(fifo.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(feed.valid());
    const std::string trace = scratch.file("run.trace");

    ChildOptions launch = diagnostic();
    launch.env = {{"SONDREL_CARD", test_support::kQuietCard + ",trace=" + trace}};
    launch.args = {"first.raw", "second.raw"};
    launch.directory = scratch.path();
    launch.input = ChildOptions::Input::Terminal;
    launch.output = ChildOptions::Output::Terminal;
    ChildProcess child(launch);
    // The link may appear only once the start is over; made earlier, it would meet the check at
    // the start that the cases above cover.
    ASSERT_TRUE(child.waitFor("Allocated 16384 bytes for data buffer.")) << child.output();
    ASSERT_EQ(symlink("run.trace", scratch.file("second.raw").c_str()), 0);
    // A write of 1000 bytes is below PIPE_BUF, so it goes into the empty FIFO whole.
    ASSERT_EQ(write(feed.get(), kSample.data(), kSample.size()), static_cast<ssize_t>(kSample.size()));
    // Closes the only write end, which gives the program its end of file and lets the loading
    // finish.
    feed = test_support::UniqueFd();
    ASSERT_TRUE(child.waitFor("Now playing sample file first.raw; press any key to stop.")) << child.output();
    // The key ends the first sample, and only then does the run come to second.raw.
    child.send("k");
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.status, 8) << test_support::describe(end);
    EXPECT_EQ(end.err,
              "sondrel: the sample file second.raw is the output trace=" + trace + "; refused, nothing was read\n");
    // The first sample must have finished normally, while standard output says nothing of the
    // second: the refusal comes before any loading or playing line for it.
    EXPECT_NE(end.out.find("Done playing sample file first.raw."), std::string::npos) << end.out;
    EXPECT_EQ(end.out.find("second.raw"), std::string::npos) << end.out;
}

}  // namespace
}  // namespace robustness_test
