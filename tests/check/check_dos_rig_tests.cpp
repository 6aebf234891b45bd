// The rig that runs each gus-check row on GUSCHECK.COM too: the comparison
// of two endings on canned ones, and the whole rig on a program that has
// both builds already, the diagnostic (SONDREL.COM), where a DOS run on
// another card must be caught in its output and its trace.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckDosRig.h"

namespace check_test {
namespace {

// The last member pairs a phrase of the Linux output with the one DOS prints in its place; the
// version cases below rest on it.
const TwoBuilds kCheck = {
    "gus-check", "GUSCHECK.COM", "gus-check", "GUSCHECK", {{"gus-check (SONDREL) ", "GUSCHECK (SONDREL) "}}};

Outcome linuxEnding(const std::string& out, const std::string& err, int status) {
    Outcome outcome;
    outcome.out = out;
    outcome.err = err;
    outcome.exited = true;
    outcome.status = status;
    return outcome;
}

// Leaves failure at its default, so these endings count as runs that came to their own end; the
// case of a stopped machine sets it afterwards.
dos_harness::Ending dosEnding(const std::string& out, const std::string& err, int status) {
    dos_harness::Ending ending;
    ending.out = out;
    ending.err = err;
    ending.status = status;
    return ending;
}

// One pair of endings with the exact messages the comparison must give for it, in order. An empty
// list means that the two must count as equal.
struct EndingCase {
    const char* name;
    Outcome linux;
    dos_harness::Ending dos;
    bool onTerminal;
    std::vector<std::string> differences;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the bytes of
// the struct.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, DifferOnlyWhereTheBuildsPart) {
    const EndingCase& c = GetParam();
    // Whole lists are compared, so a message too many fails the case just as a missing or
    // differently worded one does.
    EXPECT_EQ(dosDifferences(kCheck, c.linux, c.dos, c.onTerminal), c.differences);
}

// This text and the next hold the same three lines and differ only in their line ends, so a case
// that changes one line of the DOS text tests that line alone.
const std::string kReport = "GUS card at 0x220, 1024 KB of DRAM\ndetect     PASS\nEvery check passed.\n";
const std::string kDosReport = "GUS card at 0x220, 1024 KB of DRAM\r\ndetect     PASS\r\nEvery check passed.\r\n";
const std::string kHint = "Try 'gus-check --help' for more information.\n";
// The hint differs from the Linux one in the option as well as in the name, so replacing the name
// alone would not make the two match.
const std::string kDosHint = "Try 'GUSCHECK /?' for more information.\r\n";

// The messages quote the Linux text after it has been put into DOS terms. That is why a line can
// read GUSCHECK "on Linux" although the Linux ending of the same case says gus-check. Line ends
// are quoted as a bare \n on both sides, since the carriage returns of DOS are judged by a message
// of their own.
const EndingCase kEndings[] = {
    {"same", linuxEnding(kReport, "", 0), dosEnding(kDosReport, "", 0), false, {}},
    {"output_differs",
     linuxEnding(kReport, "", 0),
     dosEnding("GUS card at 0x220, 1024 KB of DRAM\r\ndetect     FAIL\r\nEvery check passed.\r\n", "", 0),
     false,
     {"standard output differs at line 2: \"detect     FAIL\\n\" on DOS, \"detect     PASS\\n\" on Linux"}},
    {"output_shorter_on_dos",
     linuxEnding(kReport, "", 0),
     dosEnding("GUS card at 0x220, 1024 KB of DRAM\r\n", "", 0),
     false,
     {"standard output differs at line 2: nothing more on DOS, \"detect     PASS\\n\" on Linux"}},
    {"status_differs",
     linuxEnding(kReport, "", 2),
     dosEnding(kDosReport, "", 0),
     false,
     {"status 0 on DOS, 2 on Linux"}},
    {"bare_line_end_on_dos",
     linuxEnding(kReport, "", 0),
     dosEnding("GUS card at 0x220, 1024 KB of DRAM\r\ndetect     PASS\nEvery check passed.\r\n", "", 0),
     false,
     {"1 line ends of standard output without a carriage return on DOS"}},
    {"the_machine_stopped_the_run",
     linuxEnding(kReport, "", 0),
     [] {
         // Output and status differ from the Linux ending here too, yet one message is expected:
         // the stop stands in for the other comparisons, which would only repeat its consequences.
         dos_harness::Ending stopped = dosEnding("GUS card", "", -1);
         stopped.failure = "int 21h AH=48h at 1000:0123";
         return stopped;
     }(),
     false,
     {"the DOS machine stopped the run: int 21h AH=48h at 1000:0123"}},
    // A usage error names the program as each build does.
    {"error_with_the_dos_name",
     linuxEnding("", "gus-check: invalid option '-x'\n" + kHint, 1),
     dosEnding("", "GUSCHECK: invalid option '-x'\r\n" + kDosHint, 1),
     false,
     {}},
    {"error_with_the_linux_name_on_dos",
     linuxEnding("", "gus-check: invalid option '-x'\n" + kHint, 1),
     dosEnding("", "gus-check: invalid option '-x'\r\n" + kDosHint, 1),
     false,
     {"standard error differs at line 1: \"gus-check: invalid option '-x'\\n\" on DOS, \"GUSCHECK: invalid option "
      "'-x'\\n\" on Linux"}},
    {"error_with_the_linux_hint_on_dos",
     linuxEnding("", "gus-check: invalid option '-x'\n" + kHint, 1),
     dosEnding("", "GUSCHECK: invalid option '-x'\r\nTry 'GUSCHECK --help' for more information.\r\n", 1),
     false,
     {"standard error differs at line 2: \"Try 'GUSCHECK --help' for more information.\\n\" on DOS, \"Try "
      "'GUSCHECK /?' for more information.\\n\" on Linux"}},
    // The help is each build's own below its usage line.
    {"help_of_its_own",
     linuxEnding("Usage: gus-check [OPTION]...\nCheck the card.\n  --json\n", "", 0),
     dosEnding("Usage: GUSCHECK [OPTION]...\r\nCheck the card.\r\n  --json, /JSON\r\n", "", 0),
     false,
     {}},
    {"help_with_the_linux_name_on_dos",
     linuxEnding("Usage: gus-check [OPTION]...\nCheck the card.\n", "", 0),
     dosEnding("Usage: gus-check [OPTION]...\r\nCheck the card.\r\n", "", 0),
     false,
     {"standard output differs at line 1: \"Usage: gus-check [OPTION]...\\n\" on DOS, \"Usage: GUSCHECK "
      "[OPTION]...\\n\" on Linux"}},
    {"version_with_the_dos_name",
     linuxEnding("gus-check (SONDREL) 1.0\n", "", 0),
     dosEnding("GUSCHECK (SONDREL) 1.0\r\n", "", 0),
     false,
     {}},
    {"version_with_the_linux_name_on_dos",
     linuxEnding("gus-check (SONDREL) 1.0\n", "", 0),
     dosEnding("gus-check (SONDREL) 1.0\r\n", "", 0),
     false,
     {"standard output differs at line 1: \"gus-check (SONDREL) 1.0\\n\" on DOS, \"GUSCHECK (SONDREL) 1.0\\n\" on "
      "Linux"}},
    // On a terminal the progress lines are each clock's own; what stays on
    // the screen is the same.
    {"progress_of_its_own",
     linuxEnding("GUS card\n\rmarch:   0% done\rmarch:  50% done, 1 s left\r                          \rmarch  PASS\n",
                 "", 0),
     dosEnding("GUS card\r\n\rmarch:   0% done\r          \rmarch  PASS\r\n", "", 0),
     true,
     {}},
    {"no_progress_on_the_console",
     linuxEnding("GUS card\n\rmarch:   0% done\r                \rmarch  PASS\n", "", 0),
     dosEnding("GUS card\r\nmarch  PASS\r\n", "", 0),
     true,
     {"a progress line on Linux, none on DOS"}},
    {"progress_left_on_the_screen",
     linuxEnding("GUS card\n\rmarch:   0% done\r                \rmarch  PASS\n", "", 0),
     dosEnding("GUS card\r\n\rmarch:   0% done\r\n\rmarch  PASS\r\n", "", 0),
     true,
     {"standard output differs at line 2: \"march:   0% done\\n\" on DOS, \"march  PASS\\n\" on Linux"}},
};

// The case names become part of the test names, so each must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Canned, Endings, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(DosName, OnlyTheProgramsOwnNameAtALineStart) {
    // The name inside the quoted argument has to stay, because it is the user's text and both
    // builds repeat it as given. The hint is changed although its name is not at the start of the
    // line.
    EXPECT_EQ(withDosName(kCheck, "gus-check: unexpected argument 'gus-check: x'\n" + kHint),
              "GUSCHECK: unexpected argument 'gus-check: x'\nTry 'GUSCHECK /?' for more information.\n");
    EXPECT_EQ(withDosName(kCheck, ""), "");
}

TEST(Terminal, ACarriageReturnStartsTheLineOver) {
    // The carriage return drops "progress", the next one drops the blanks that wiped it, and only
    // "b" is left of that line.
    EXPECT_EQ(shownOnTerminal("a\n\rprogress\r        \rb\n"), "a\nb\n");
    // What follows the last carriage return replaces the line as a whole. Overwriting column by
    // column would leave "overine end" here, not "over".
    EXPECT_EQ(shownOnTerminal("no line end\rover"), "over");
}

// The rig on both builds of the diagnostic: its port report, a run short
// enough for a test of the rig.
const TwoBuilds kDiagnostic = {SONDREL_EXECUTABLE, SONDREL_COM_IMAGE, "sondrel", "SONDREL"};

// Runs the row on both builds and returns the messages of the failures it raised, instead of
// letting them fail the calling test. The Linux ending comes back through the reference, so that a
// test can judge it apart from the comparison.
std::vector<std::string> failuresOf(const BothRuns& row, Outcome& linux) {
    ::testing::TestPartResultArray results;
    {
        // While this object lives, results reported on this thread go to the array. The inner
        // block ends its life right after the run; otherwise the caller's own expectations could
        // be caught as well.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        linux = runOnBoth(kDiagnostic, row);
    }
    // Every result is taken whatever its type, so a note that is not a failure would be listed
    // too.
    std::vector<std::string> failures;
    for (int i = 0; i < results.size(); i++) failures.push_back(results.GetTestPartResult(i).message());
    return failures;
}

// Looks for a part of a message, since line numbers, port accesses and quoted text vary with the
// run.
bool anyHas(const std::vector<std::string>& failures, const std::string& text) {
    for (const std::string& failure : failures)
        if (failure.find(text) != std::string::npos) return true;
    return false;
}

TEST(BothBuilds, AgreeOnTheSameCard) {
    Outcome linux;
    const std::vector<std::string> failures = failuresOf({.args = {"-p"}, .cardKeys = "dram=512"}, linux);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    // Two runs that went wrong in the same way would also agree. The status and the DRAM size show
    // that the report was really made, and on the card that was asked for.
    EXPECT_EQ(linux.status, 0);
    EXPECT_NE(linux.out.find("512 Kbytes of DRAM installed."), std::string::npos) << linux.out;
}

TEST(BothBuilds, ADosRunOnAnotherCardIsCaught) {
    // Another DRAM size: the sizing reads part where the top bank is tried.
    Outcome linux;
    std::vector<std::string> failures =
        failuresOf({.args = {"-p"}, .cardKeys = "dram=512", .dosCardKeys = "dram=1024"}, linux);
    // The Linux run has to succeed, so that the differences below come from the DOS side's other
    // card and not from a run that broke off.
    EXPECT_EQ(linux.status, 0);
    EXPECT_TRUE(anyHas(failures, "standard output differs at line ")) << ::testing::PrintToString(failures);
    // Output and trace are expected to report separately: a difference in the port accesses must
    // be caught even where the printed text would agree.
    EXPECT_TRUE(anyHas(failures, "the port traces part: access ")) << ::testing::PrintToString(failures);
    // Another base: where the scan of the bases comes to the Linux card's.
    failures = failuresOf({.args = {"-p"}, .cardKeys = "", .dosCardKeys = "base=0x240"}, linux);
    EXPECT_TRUE(anyHas(failures, "standard output differs at line 2: ")) << ::testing::PrintToString(failures);
    EXPECT_TRUE(anyHas(failures, "the port traces part: access ")) << ::testing::PrintToString(failures);
}

TEST(BothBuilds, ADosRunThatStopsIsCaught) {
    // A card key the DOS machine does not know: it stops before the program
    // runs, and before it opens the trace.
    Outcome linux;
    const std::vector<std::string> failures = failuresOf({.args = {"-p"}, .dosCardKeys = "bogus=1"}, linux);
    // Only the stop is asked for, so other messages may stand beside it without failing this test.
    EXPECT_TRUE(anyHas(failures, "the DOS machine stopped the run: ")) << ::testing::PrintToString(failures);
}

TEST(BothBuilds, WordsThatNoTailHoldsRunOnLinuxAlone) {
    Outcome linux;
    // The second argument is one word with a blank in it. A DOS command tail is a single string,
    // in which it could not be told from two arguments.
    const std::vector<std::string> failures = failuresOf({.args = {"-p", "two words"}}, linux);
    // Exactly one message means that no comparison was reported besides the note. The assertion
    // also ends the test before failures[0] is read from an empty list.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("on Linux only: no DOS command tail holds these words"), std::string::npos)
        << failures[0];
}

}  // namespace
}  // namespace check_test
