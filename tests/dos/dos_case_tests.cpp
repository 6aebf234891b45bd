// SONDREL.COM where DOS differs from Linux by nature: 8.3 names, "\" in
// paths, a command tail instead of words, the console as a device, the
// memory of one segment; and the DOS machine's own guarantee that a run
// which never ends is stopped and named.
#include <gtest/gtest.h>

#include <regex>

#include "DosMachine.h"
#include "DosMemory.h"
#include "Expected.h"
#include "ScratchDir.h"

namespace dos_test {
namespace {

using test_support::banner;
using test_support::cleared;
using test_support::loaded;
using test_support::playing;
using test_support::ScratchDir;
using test_support::setUp;
using test_support::stopped;

std::vector<uint8_t> bytes(std::size_t count) {
    std::vector<uint8_t> data(count);
    for (std::size_t i = 0; i < count; i++) data[i] = static_cast<uint8_t>(i * 5 + 3);
    return data;
}

// A disk with a folder WORK, the current directory of every run.
const ScratchDir& disk() {
    static const ScratchDir dir;
    static const bool written = [] {
        dir.write("PIANO", bytes(300));  // no extension: reached as ..\piano only
        dir.write("bass.sam", bytes(200));
        dir.write("WORK/LONGNAME.SAM", bytes(100));
        dir.write("WORK/SAMPLES/DRUM.SAM", bytes(50));
        dir.write("WORK/GUITAR.SAM", bytes(20000));
        return true;
    }();
    (void)written;
    return dir;
}

dos_harness::Run dosRun(std::vector<std::string> words, std::string input = "") {
    dos_harness::Run run;
    run.image = SONDREL_COM_IMAGE;
    run.words = std::move(words);
    run.directory = disk().path() + "/WORK";
    run.inputFile = std::move(input);
    return run;
}

std::string played(const std::string& name, uint32_t fileBytes, uint32_t bufferBytes = 16384) {
    return loaded(name, fileBytes, bufferBytes) + playing(name) + stopped(name);
}

void expectEnding(const dos_harness::Ending& ending, const std::string& expected, int status) {
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(dos_harness::unixText(ending.out), banner() + expected);
    EXPECT_EQ(ending.status, status);
    EXPECT_EQ(ending.err, "");
}

struct DosCase {
    std::string title;
    std::vector<std::string> words;
    std::string expected;
    int status;
};

void PrintTo(const DosCase& row, std::ostream* os) { *os << row.title; }

class DosNames : public testing::TestWithParam<DosCase> {};

TEST_P(DosNames, Run) {
    const DosCase& row = GetParam();
    expectEnding(dos_harness::runProgram(dosRun(row.words)), row.expected, row.status);
}

// Names as typed in every message; DOS finds the file by its 8.3 name.
INSTANTIATE_TEST_SUITE_P(
    Paths, DosNames,
    testing::ValuesIn(std::vector<DosCase>{
        {"LowerCaseFindsUpperCase", {"longname"}, setUp() + played("longname", 100), 0},
        {"LongerNameCutTo8Dot3", {"longnames.sample"}, setUp() + played("longnames.sample", 100), 0},
        {"BackslashInAPath", {"samples\\drum"}, setUp() + played("samples\\drum", 50), 0},
        {"SlashInAPath", {"samples/drum.sam"}, setUp() + played("samples/drum.sam", 50), 0},
        // The dot of ".." is the name's only dot: no extension is added.
        {"DotOnlyInTheParentFolder", {"..\\piano"}, setUp() + played("..\\piano", 300), 0},
        {"ParentFolderGetsNoExtension", {"..\\bass"}, setUp() + "Error opening sample file ..\\bass.\n", 3},
        {"ParentFolderWithExtension", {"..\\bass.sam"}, setUp() + played("..\\bass.sam", 200), 0},
        {"MissingFolder", {"none\\drum"}, setUp() + "Error opening sample file none\\drum.\n", 3},
        {"TwoDotsIsNoDosName", {"drum.s.sam"}, setUp() + "Error opening sample file drum.s.sam.\n", 3},
    }),
    [](const testing::TestParamInfo<DosCase>& info) { return info.param.title; });

// The command tail is split at blanks and tabs, runs of them included.
TEST(DosCommandTail, BlanksAndTabsSeparateWords) {
    dos_harness::Run run = dosRun({});
    run.tail = " \t-b16\t \t-z  -p-  ";
    expectEnding(dos_harness::runProgram(run), setUp() + cleared(), 0);
    run.tail = "\t-x7 ";
    expectEnding(dos_harness::runProgram(run), "Invalid argument -x7\n", 1);
}

// The tail ends at its carriage return or after 126 characters, whatever
// length DOS writes before it; nothing after that is a word.
TEST(DosCommandTail, EndsAtItsCarriageReturnOrItsRoom) {
    dos_harness::Run run = dosRun({});
    run.tail = "-p";
    const dos_harness::Ending asWritten = dos_harness::runProgram(run);
    ASSERT_EQ(asWritten.status, 0);
    for (const auto& [tail, length] : std::vector<std::pair<std::string, uint8_t>>{
             {"-p \r-x7", 7},                      // a length that counts past the carriage return
             {"-p" + std::string(125, ' '), 255},  // 127 bytes and no carriage return: the image follows
         }) {
        run.tail = tail;
        run.tailLength = length;
        const dos_harness::Ending ending = dos_harness::runProgram(run);
        EXPECT_EQ(ending.failure, "");
        EXPECT_EQ(ending.out, asWritten.out) << "length " << unsigned{length};
        EXPECT_EQ(ending.status, 0) << "length " << unsigned{length};
    }
}

// ---- The console ----

// On the console the same bytes come out, and each progress line goes out in
// a write of its own as soon as it is printed, as on a terminal; there is no
// terminal mode to restore. Keys typed at the console stop the playback.
TEST(DosConsole, ProgressLinesGoOutAsPrinted) {
    dos_harness::Run run = dosRun({"guitar"});
    run.inputFile.reset();
    run.outputToConsole = true;
    run.keys = {{"; press any key to stop.\n", "k"}};
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    expectEnding(ending, setUp() + played("guitar", 20000), 0);
    for (const std::string& progress : {std::string("Checking GUS DRAM at c0000."),
                                        std::string("Read 3616 bytes from sample file guitar (20000 total).")}) {
        const std::size_t end = ending.out.find(progress) + progress.size();
        EXPECT_NE(std::find(ending.outputWrites.begin(), ending.outputWrites.end(), end), ending.outputWrites.end())
            << "no write ends with " << progress;
    }
}

// Into a file on a full disk: what fits is written, and the errorlevel says
// the rest was lost.
TEST(DosOutput, AFullDiskEndsWithStatus8) {
    dos_harness::Run run = dosRun({"-p"});
    run.outputRoom = 100;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.out.size(), 100u);
    EXPECT_EQ(ending.err, "SONDREL: cannot write standard output\r\n");
    EXPECT_EQ(ending.status, 8);
}

// trace= of the card keys writes the accesses in the trace format of every
// build, line for line as the processor makes them.
TEST(DosTrace, TheFileHoldsEveryAccessInOrder) {
    const ScratchDir traceDir;
    const std::string path = traceDir.file("dos.trace");
    dos_harness::Run run = dosRun({"-p"});
    run.cardKeys = "dram=256,trace=" + path;
    std::string accesses;
    run.onPortAccess = [&accesses](platform::TraceOp op, uint16_t port, uint16_t value) {
        char line[platform::kTraceLineMax];
        accesses.append(line, platform::formatTraceLine(line, op, port, value));
    };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.status, 0);
    const std::string trace = test_support::readFile(path);
    EXPECT_EQ(trace, accesses);
    // The first probe, at 0x210: the reset register selected, the card held in reset.
    EXPECT_EQ(trace.substr(0, 32), "outb 0x313 0x4c\noutb 0x315 0x00\n");
}

// From a file, the byte 3 is a key like any other, not a Ctrl-C.
TEST(DosConsole, TheByte3FromAFileIsAKey) {
    expectEnding(dos_harness::runProgram(dosRun({"longname"}, "\x03")), setUp() + played("longname", 100), 0);
}

// A function key comes from DOS as two codes, 0 and its scan code: the
// first stops one playback, the second is already waiting for the next.
TEST(DosConsole, AFunctionKeyIsTwoKeys) {
    dos_harness::Run run = dosRun({"longname", "samples\\drum"});
    run.inputFile.reset();
    run.outputToConsole = true;
    run.keys = {{"; press any key to stop.\n", std::string("\0;", 2)}};
    expectEnding(dos_harness::runProgram(run), setUp() + played("longname", 100) + played("samples\\drum", 50), 0);
}

// ---- Files ----

// A read may return fewer bytes than asked before the end of a file, as a
// device may: fread reads on, each piece after the one before, so the card
// gets the same bytes in the same accesses as from whole reads.
TEST(DosFiles, ShortReadsFillTheBlockInOrder) {
    auto accessesOf = [](uint16_t readBytesAtMost, std::string& out) {
        dos_harness::Run run = dosRun({"guitar"});
        run.readBytesAtMost = readBytesAtMost;
        std::string accesses;
        run.onPortAccess = [&accesses](platform::TraceOp op, uint16_t port, uint16_t value) {
            char line[platform::kTraceLineMax];
            accesses.append(line, platform::formatTraceLine(line, op, port, value));
        };
        const dos_harness::Ending ending = dos_harness::runProgram(run);
        EXPECT_EQ(ending.failure, "");
        EXPECT_EQ(ending.status, 0);
        out = dos_harness::unixText(ending.out);
        return accesses;
    };
    std::string wholeOut;
    const std::string whole = accessesOf(0, wholeOut);
    EXPECT_EQ(wholeOut, banner() + setUp() + played("guitar", 20000));
    for (uint16_t most : {1, 777, 16383}) {
        std::string out;
        EXPECT_TRUE(accessesOf(most, out) == whole) << "reads of at most " << most << " bytes";
        EXPECT_EQ(out, wholeOut) << "reads of at most " << most << " bytes";
    }
}

// ---- Memory ----

uint32_t imageEnd() { return test_support::imageEnd(); }
uint32_t memoryFor(uint32_t largestBlock) { return test_support::memoryForLargestBlock(largestBlock); }

TEST(DosMemory, ShortMemoryHalvesTheBuffer) {
    ASSERT_NE(imageEnd(), 0u);
    dos_harness::Run run = dosRun({"guitar"});
    run.memoryBytes = memoryFor(12000);
    expectEnding(dos_harness::runProgram(run), setUp() + played("guitar", 20000, 8192), 0);
    run.memoryBytes = memoryFor(3000);
    expectEnding(dos_harness::runProgram(run), setUp() + played("guitar", 20000, 2048), 0);
}

TEST(DosMemory, NoHeapLeftRefusesTheBuffer) {
    dos_harness::Run run = dosRun({"guitar"});
    run.memoryBytes = memoryFor(0);
    expectEnding(dos_harness::runProgram(run), setUp() + "Unable to allocate data buffer.\n", 4);
}

TEST(DosMemory, TooLittleForTheStackStopsAtOnce) {
    dos_harness::Run run = dosRun({"guitar"});
    run.memoryBytes = (imageEnd() + 1024) & ~15u;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(ending.err, "Not enough memory.\r\n");
    EXPECT_EQ(ending.status, 8);
}

// ---- Runs that never end ----

TEST(DosRunaway, PlaybackWithoutAKeyIsStoppedAtItsBound) {
    dos_harness::Run run = dosRun({"longname"});
    run.inputFile.reset();
    run.instructionLimit = 5'000'000;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.status, -1);
    EXPECT_TRUE(
        std::regex_match(ending.failure, std::regex("no end after 5000000 instructions; the last at 1000:[0-9a-f]{4}")))
        << ending.failure;
    EXPECT_NE(ending.out.find("pos 0x"), std::string::npos) << "the monitor ran";
}

TEST(DosRunaway, AWaitForAKeyThatCannotComeIsNamed) {
    dos_harness::Run run = dosRun({"-d"});
    run.inputFile.reset();
    run.cardKeys = "dram=256";
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.status, -1);
    EXPECT_TRUE(
        std::regex_match(ending.failure, std::regex("a wait for a key that no step will type at 1000:[0-9a-f]{4}")))
        << ending.failure;
}

}  // namespace
}  // namespace dos_test
