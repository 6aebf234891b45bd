// The match of two port traces: what a rig that runs a row on both builds
// reports when the DOS run's accesses part from the Linux run's.
#include "TraceMatch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::TraceMatch;

struct MatchCase {
    const char* name;
    std::string linuxTrace;
    std::vector<std::string> dosLines;
    std::string difference;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class TraceMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TraceMatches, NameTheFirstAccessWhereTheRunsPart) {
    const MatchCase& c = GetParam();
    std::istringstream linuxTrace(c.linuxTrace);
    TraceMatch match(linuxTrace);
    for (const std::string& line : c.dosLines) match.access(line);
    EXPECT_EQ(match.difference(), c.difference);
    EXPECT_EQ(match.accesses(), c.dosLines.size());
}

const MatchCase kMatches[] = {
    {"same", "outb 0x226 0x00\ninb  0x226 0xff\n", {"outb 0x226 0x00", "inb  0x226 0xff"}, ""},
    {"both_empty", "", {}, ""},
    {"value_differs",
     "outb 0x226 0x00\ninb  0x226 0xff\ninb  0x226 0xff\n",
     {"outb 0x226 0x00", "inb  0x226 0xfe", "inb  0x226 0xff"},
     "access 2: \"inb  0x226 0xfe\" on DOS, \"inb  0x226 0xff\" on Linux"},
    // Only the first difference: the runs may part for good after it.
    {"later_differences_not_named",
     "outb 0x226 0x00\noutb 0x226 0x01\noutb 0x226 0x02\n",
     {"outb 0x226 0x00", "outb 0x227 0x01", "outb 0x228 0x02"},
     "access 2: \"outb 0x227 0x01\" on DOS, \"outb 0x226 0x01\" on Linux"},
    {"dos_trace_shorter",
     "outb 0x226 0x00\ninb  0x226 0xff\noutw 0x323 0x1234\n",
     {"outb 0x226 0x00"},
     "the DOS run ended after 1 accesses; Linux goes on with \"inb  0x226 0xff\""},
    {"dos_run_made_no_access",
     "outb 0x226 0x00\n",
     {},
     "the DOS run ended after 0 accesses; Linux goes on with \"outb 0x226 0x00\""},
    {"dos_trace_longer",
     "outb 0x226 0x00\n",
     {"outb 0x226 0x00", "inw  0x324 0xbeef", "inb  0x226 0xff"},
     "access 2: \"inw  0x324 0xbeef\" on DOS, the Linux trace has ended"},
    // The Linux trace's last line without its line end is still a line.
    {"no_line_end_at_the_end", "outb 0x226 0x00\ninb  0x226 0xff", {"outb 0x226 0x00", "inb  0x226 0xff"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Traces, TraceMatches, ::testing::ValuesIn(kMatches),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

}  // namespace
