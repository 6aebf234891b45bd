/*
 * Runs the diagnostic's DOS image through dos_harness and checks it against the same rows the
 * Linux tests use. The two expect functions first run the Linux program with a trace of its port
 * accesses, then run DOS with each access compared to the next line of that trace, and also check
 * output and status. The dump and playback helpers compare nothing themselves: they script keys
 * against expected output and return an Outcome for the caller to judge. Without
 * SONDREL_COM_IMAGE, stubs with the same signatures take their place and dosBuilt() tells callers
 * so.
 */
#include "DosRig.h"

#include <fstream>
#include <string_view>

#ifdef SONDREL_COM_IMAGE
#include "DosMachine.h"
#include "DosMemory.h"
#include "DosTail.h"
#include "Trace.h"
#include "TraceMatch.h"
#endif

namespace sondrel_test {

#ifdef SONDREL_COM_IMAGE

namespace {

// Each access of the DOS run as the Linux trace writes it, held against the
// next line of that trace.
class DosAccesses {
public:
    explicit DosAccesses(const std::string& linuxTrace) : linux_(linuxTrace), match_(linux_) {}

    void access(platform::TraceOp op, uint16_t port, uint16_t value) {
        char line[platform::kTraceLineMax];
        // The view is one character shorter than the count formatTraceLine returns, so the last
        // character written stays out of the comparison.
        match_.access(std::string_view(line, platform::formatTraceLine(line, op, port, value) - 1));
    }

    std::string difference() { return match_.difference(); }

private:
    // Must stay declared before match_: members are initialised in this order, and match_ is
    // constructed from the opened stream.
    std::ifstream linux_;
    test_support::TraceMatch match_;
};

// With keys "dram=256" and path "/t/x" this gives "dram=256,trace=/t/x"; with no keys there is no
// leading comma.
std::string withTrace(const std::string& cardKeys, const std::string& path) {
    return (cardKeys.empty() ? "" : cardKeys + ",") + "trace=" + path;
}

}  // namespace

// The qualification matters: an unqualified call would pick this function and recurse.
bool dosCanPass(const std::vector<std::string>& words) { return test_support::dosCanPass(words); }

bool dosBuilt() { return true; }

namespace {

dos_harness::Run dosRunOf(const std::vector<std::string>& args, const std::string& cardKeys) {
    dos_harness::Run run;
    run.image = SONDREL_COM_IMAGE;
    run.words = args;
    run.cardKeys = cardKeys;
    run.directory = sampleDir().path();
    return run;
}

// The fault build's faults as DOS services that fail, and a heap refusal as
// memory so short that the largest block is the size granted; false for a
// fault that has no counterpart.
bool takeFaults(const std::string& faults, dos_harness::Run& run) {
    // For "fread=2:100,fclose" the first pass sets failingRead to 2 and failingReadBytes to 100,
    // the second sets closeFails. An empty list changes nothing and succeeds. On false, run may
    // already hold the earlier items, so the caller must drop it.
    std::size_t start = 0;
    while (start < faults.size()) {
        std::size_t end = faults.find(',', start);
        if (end == std::string::npos) end = faults.size();
        const std::string item = faults.substr(start, end - start);
        if (item.rfind("fread=", 0) == 0) {
            std::size_t colon = item.find(':');
            run.failingRead = static_cast<unsigned>(std::stoul(item.substr(6, colon - 6)));
            run.failingReadBytes = static_cast<uint16_t>(std::stoul(item.substr(colon + 1)));
        } else if (item.rfind("calloc=", 0) == 0) {
            run.memoryBytes = test_support::memoryForLargestBlock(static_cast<uint32_t>(std::stoul(item.substr(7))));
        } else if (item == "fclose") {
            run.closeFails = true;
        } else if (item != "none") {
            return false;
        }
        // After the last item end is faults.size(), so start passes it and the loop stops.
        start = end + 1;
    }
    return true;
}

// DOS writes every line end as "\r\n" and nothing else as "\n".
void expectDosEnding(const dos_harness::Ending& ending, const std::string& expected, int status) {
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(dos_harness::unixText(ending.out), banner() + expected);
    EXPECT_EQ(ending.status, status);
    EXPECT_EQ(ending.err, "");
    std::size_t bare = 0;
    // Counted on the raw output, since the text from unixText is compared with plain "\n" line
    // ends. A "\n" at index 0 has nothing before it and counts as bare.
    for (std::size_t i = 0; i < ending.out.size(); i++)
        if (ending.out[i] == '\n' && (i == 0 || ending.out[i - 1] != '\r')) bare++;
    EXPECT_EQ(bare, 0u) << "line ends without a carriage return";
}

}  // namespace

void expectDosRun(const RunCase& row) {
    if (!dosCanPass(row.args)) GTEST_SKIP() << "no DOS command line: too long, an empty word or a word with a blank";
    dos_harness::Run dos = dosRunOf(row.args, row.cardKeys);
    if (!takeFaults(row.faults, dos)) GTEST_SKIP() << "no DOS counterpart of the faults " << row.faults;
    dos.inputFile = row.input;

    // The Linux run must be over before DosAccesses opens its trace below, and traceDir has to
    // outlive both.
    const ScratchDir traceDir;
    const std::string linuxTrace = traceDir.file("linux.trace");
    Invocation linux = invocationOf(row);
    linux.cardKeys = withTrace(row.cardKeys, linuxTrace);
    const Outcome reference = run(linux, row.input);
    ASSERT_EQ(reference.status, row.status) << "the Linux run with a trace";

    DosAccesses match(linuxTrace);
    // The lambda holds match by reference, so match must live until runProgram returns.
    dos.onPortAccess = [&match](platform::TraceOp op, uint16_t port, uint16_t value) { match.access(op, port, value); };
    expectDosEnding(dos_harness::runProgram(dos), row.expected, row.status);
    EXPECT_EQ(match.difference(), "");
}

void expectDosFirstPage(const PageCase& row) {
    const std::string lastLine = format("%5x:", 23 * 24);
    const ScratchDir traceDir;
    const std::string linuxTrace = traceDir.file("linux.trace");
    {
        Session session(inSampleDir(row.args, withTrace(row.cardKeys, linuxTrace)), Session::Input::Pipe, row.keys);
        ASSERT_TRUE(session.waitFor(lastLine));
        ASSERT_TRUE(session.waitFor("\n"));
        session.send("ab");
        ASSERT_EQ(session.finish().status, 2) << "the Linux run with a trace";
    }

    dos_harness::Run dos = dosRunOf(row.args, row.cardKeys);
    // The same steps as the Linux session above: row.keys from the start, then "ab" once the line
    // at 23 * 24 = 552, printed as "  228:", has ended.
    dos.keys = {{"", row.keys}, {lastLine, ""}, {"\n", "ab"}};
    DosAccesses match(linuxTrace);
    dos.onPortAccess = [&match](platform::TraceOp op, uint16_t port, uint16_t value) { match.access(op, port, value); };
    expectDosEnding(dos_harness::runProgram(dos),
                    row.beforeDump + "Dumping DRAM.\n" + dumpLines(row.firstPage, 0, 24) + dumpStopped(24 * 24), 2);
    EXPECT_EQ(match.difference(), "");
}

namespace {

Outcome outcomeOf(const dos_harness::Run& dos) {
    const dos_harness::Ending ending = dos_harness::runProgram(dos);
    EXPECT_EQ(ending.failure, "");
    Outcome outcome;
    outcome.out = dos_harness::unixText(ending.out);
    outcome.err = ending.err;
    // A negative status stands for a run that did not exit by itself.
    outcome.exited = ending.status >= 0;
    outcome.status = ending.status;
    return outcome;
}

}  // namespace

Outcome dumpPagesOnDos(const std::vector<std::string>& args, const std::string& cardKeys, const std::string& keys,
                       uint32_t dramSize) {
    dos_harness::Run dos = dosRunOf(args, cardKeys);
    dos.keys.push_back({"", keys});
    // last is the offset of each page's final row: 552, 1128 and so on. A dramSize of 1024 gives
    // one pause and one "k", 1152 gives two.
    for (uint32_t last = 23 * 24; last < dramSize; last += 24 * 24) {
        dos.keys.push_back({format("%5x:", last), ""});
        dos.keys.push_back({"\n", "k"});
    }
    return outcomeOf(dos);
}

Outcome watchPlaybackOnDos(const std::vector<std::string>& args, const std::string& cardKeys, unsigned files,
                           unsigned lines) {
    dos_harness::Run dos = dosRunOf(args, cardKeys);
    for (unsigned file = 0; file < files; file++) {
        dos.keys.push_back({"; press any key to stop.\n", lines == 0 ? "k" : ""});
        for (unsigned line = 0; line < lines; line++) {
            dos.keys.push_back({" md 0x", ""});
            dos.keys.push_back({"\r", line + 1 == lines ? "k" : ""});
        }
    }
    return outcomeOf(dos);
}

#else

bool dosBuilt() { return false; }
bool dosCanPass(const std::vector<std::string>&) { return false; }
// The empty Outcome comes from no run, so dosBuilt() has to be asked before judging it.
Outcome watchPlaybackOnDos(const std::vector<std::string>&, const std::string&, unsigned, unsigned) {
    return Outcome{};
}
Outcome dumpPagesOnDos(const std::vector<std::string>&, const std::string&, const std::string&, uint32_t) {
    return Outcome{};
}

void expectDosRun(const RunCase&) { GTEST_SKIP() << "built without SONDREL.COM"; }
void expectDosFirstPage(const PageCase&) { GTEST_SKIP() << "built without SONDREL.COM"; }

#endif

}  // namespace sondrel_test
