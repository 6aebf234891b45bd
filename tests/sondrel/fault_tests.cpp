// The player's failures that a healthy machine never shows, driven through
// the build whose calloc, fread and fclose fail on request.
#include "Cases.h"
#include "DosRig.h"

namespace sondrel_test {
namespace {

// Printed when even the smallest buffer size is refused; the run then ends with status 4 and later
// files are not played.
const std::string NoBuffer = "Unable to allocate data buffer.\n";

// The leading "\r" goes back to the start of the progress line, which has no newline of its own;
// this message ends the line.
std::string readError(const std::string& name) { return "\rError reading from sample file " + name + ".      \n"; }

// block is what one read returned and total the sum so far: reads of 16384 and 100 bytes show
// totals of 16384 and 16484.
std::string progress(uint32_t block, const std::string& name, uint32_t total) {
    return format("\rRead %u bytes from sample file %s (%u total).", block, name.c_str(), total);
}

// A whole playback with a buffer of bufferBytes, stopped by the key waiting.
std::string playedWith(const std::string& name, uint32_t fileBytes, uint32_t bufferBytes,
                       const std::string& notices = "") {
    return loaded(name, fileBytes, bufferBytes, notices) + playing(name) + stopped(name);
}

// The last field of a row is its SONDREL_FAULTS setting. "none" matches no item that readFaults
// knows, so with it the calls go straight to the C library.
class Faults : public testing::TestWithParam<RunCase> {};

TEST_P(Faults, Run) { expectRun(GetParam()); }
TEST_P(Faults, RunOnDos) { expectDosRun(GetParam()); }

// The player asks for 16384 bytes and halves the size until a block is granted. With a limit of
// 1000 the sizes down to 1024 are refused and 512 is taken; with 16383 it is 8192. 8-bit data may
// go down to one byte, but 16-bit data stops at two, a whole sample: a limit of 3 grants 2, and a
// limit of 1 ends the run. The file is opened before the buffer is requested, so a missing file
// gives status 3 even when no block can be had.
INSTANTIATE_TEST_SUITE_P(
    Allocation, Faults,
    testing::ValuesIn(std::vector<RunCase>{
        {"RefusedAtEverySize", {"short.sam"}, "", setUp() + NoBuffer, 4, "", "calloc=0"},
        {"RefusedAtEverySizeAfterTheOpen",
         {"missing.sam"},
         "",
         setUp() + "Error opening sample file missing.sam.\n",
         3,
         "",
         "calloc=0"},
        {"HalvedToTheLargestGranted",
         {"short.sam"},
         "",
         setUp() + playedWith("short.sam", 1000, 512),
         0,
         "",
         "calloc=1000"},
        {"JustBelowTheFirstSize",
         {"three.raw"},
         "",
         setUp() + playedWith("three.raw", 40000, 8192),
         0,
         "",
         "calloc=16383"},
        {"OneByteFor8BitData", {"five.sam"}, "", setUp() + playedWith("five.sam", 5, 1), 0, "", "calloc=1"},
        {"SixteenBitStopsAtTwoBytes", {"-b16", "five.sam"}, "", setUp() + NoBuffer, 4, "", "calloc=1"},
        {"TwoBytesFor16BitData",
         {"-b16", "-w", "five.sam"},
         "",
         setUp() + playedWith("five.sam", 5, 2, "Swapping data bytes.\n"),
         0,
         "",
         "calloc=3"},
        {"NoBufferEndsTheRun",
         {"-z", "short.sam", "elevens.sam"},
         "dram=256",
         setUp(256) + NoBuffer,
         4,
         "",
         "calloc=0"},
    }),
    caseTitle);

// With fread=2:100 the first read fills the buffer, the second returns 100 bytes and the third
// nothing. SampleRead returns that 0 without reading the stream, so its end-of-file mark stays
// unset, and this is how the player tells a failure from the normal end of a file. The run ends
// with status 5, and bytes already loaded are not played.
INSTANTIATE_TEST_SUITE_P(Reading, Faults,
                         testing::ValuesIn(std::vector<RunCase>{
                             // A short block without end of file is loaded; the read after it returns nothing.
                             {"FailsPartWay",
                              {"three.raw"},
                              "",
                              setUp() + "Allocated 16384 bytes for data buffer.\n" +
                                  progress(16384, "three.raw", 16384) + progress(100, "three.raw", 16484) +
                                  readError("three.raw"),
                              5,
                              "",
                              "fread=2:100"},
                             {"FirstReadReturnsNothing",
                              {"short.sam"},
                              "",
                              setUp() + "Allocated 16384 bytes for data buffer.\n" + readError("short.sam"),
                              5,
                              "",
                              "fread=1:0"},
                             // Nothing returned without end of file is a failure even when bytes are loaded.
                             {"NothingAfterAWholeBuffer",
                              {"one.raw"},
                              "",
                              setUp() + "Allocated 16384 bytes for data buffer.\n" + progress(16384, "one.raw", 16384) +
                                  readError("one.raw"),
                              5,
                              "",
                              "fread=2:0"},
                             {"ReadErrorEndsTheRun",
                              {"-z", "short.sam", "elevens.sam"},
                              "dram=256",
                              setUp(256) + "Allocated 16384 bytes for data buffer.\n" + readError("short.sam"),
                              5,
                              "",
                              "fread=1:0"},
                         }),
                         caseTitle);

// The file is closed after loading and before playback, so the load's lines appear in full but no
// playing line follows. Status 7 ends the run, and elevens.sam is not opened.
INSTANTIATE_TEST_SUITE_P(Closing, Faults,
                         testing::ValuesIn(std::vector<RunCase>{
                             {"CloseFails",
                              {"short.sam"},
                              "",
                              setUp() + loaded("short.sam", 1000) + "Error closing sample file short.sam.\n",
                              7,
                              "",
                              "fclose"},
                             {"CloseErrorEndsTheRun",
                              {"-z", "piano", "elevens.sam"},
                              "dram=256",
                              setUp(256) + loaded("piano", 3000) + "Error closing sample file piano.\n",
                              7,
                              "",
                              "fclose"},
                         }),
                         caseTitle);

// The fault build with no fault chosen plays like the plain one.
INSTANTIATE_TEST_SUITE_P(
    Seam, Faults,
    testing::ValuesIn(std::vector<RunCase>{
        {"NoFaultChosen", {"three.raw"}, "", setUp() + playedWith("three.raw", 40000, 16384), 0, "", "none"},
    }),
    caseTitle);

}  // namespace
}  // namespace sondrel_test
