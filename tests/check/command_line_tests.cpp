// gus-check's command line, output forms and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CheckRun.h"
#include "ScratchDir.h"

namespace check_test {
namespace {

using test_support::describe;

// Keeps the order of the document's checks, so comparing the result with a list tests both which
// checks ran and in what order.
std::vector<std::string> names(const Json& doc) {
    std::vector<std::string> all;
    for (const Json& check : doc["checks"]) all.push_back(check["name"]);
    return all;
}

TEST(CommandLine, HelpVersionAndListTouchNoCard) {
    // With no card on the bus at all, each still answers and ends with 0.
    const Outcome help = run({"--help"}, "base=none");
    EXPECT_EQ(help.status, 0) << describe(help);
    // Searching backward from position 0 can match only at 0, so this is a prefix test: any output
    // before the usage line gives npos and fails.
    EXPECT_EQ(help.out.rfind("Usage: gus-check [OPTION]...\n", 0), 0u) << help.out;
    for (const char* option : {"--only=NAME", "--list", "--march", "--full", "--json", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    const Outcome version = run({"--version"}, "base=none");
    EXPECT_EQ(version.status, 0);
    // The macro is joined to its neighbours as adjacent string literals, so SONDREL_VERSION has to
    // be a string literal itself.
    EXPECT_EQ(version.out, "gus-check (SONDREL) " SONDREL_VERSION "\n");

    const Outcome list = run({"--list"}, "base=none");
    EXPECT_EQ(list.status, 0);
    std::vector<std::string> listed;
    // Takes the first word of each line. A last line without a newline is still read: end is then
    // npos and at moves to the end of the output, which ends the loop.
    for (std::size_t at = 0; at < list.out.size();) {
        const std::size_t end = list.out.find('\n', at);
        // The space is searched for from the start of the line, not within it. A line without one
        // would give a name that runs on into the next line, and the comparison below would fail.
        listed.push_back(list.out.substr(at, list.out.find(' ', at) - at));
        at = end == std::string::npos ? list.out.size() : end + 1;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"detect", "banks", "databus", "address", "registers", "voices", "irq",
                                                "rate", "march"}));
    EXPECT_NE(list.out.find("(with --march)\n"), std::string::npos);
}

struct BadLine {
    std::string name;
    std::vector<std::string> args;
    // The text between "gus-check: " and the end of the first line; the test adds the program's
    // name and the hint.
    std::string complaint;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside BadLine. Without
// it, a failure would show the parameter as raw bytes.
void PrintTo(const BadLine& b, std::ostream* os) { *os << b.name; }

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, OneLineAndTheHintThenStatus1) {
    const BadLine& b = GetParam();
    const Outcome outcome = run(b.args);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    // The whole of stderr is compared, so a second complaint or any other extra line fails the
    // case.
    EXPECT_EQ(outcome.err, "gus-check: " + b.complaint + "\nTry 'gus-check --help' for more information.\n");
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The complaint names an unknown option without its value (--bogus=3 gives
// '--bogus'), and a known one by its full name even when it was abbreviated (--fu=1 gives
// '--full').
const BadLine kBadLines[] = {
    {"unknown_option", {"--bogus"}, "unrecognized or ambiguous option '--bogus'"},
    {"unknown_option_with_value", {"--bogus=3"}, "unrecognized or ambiguous option '--bogus'"},
    {"short_option", {"-x"}, "invalid option '-x'"},
    {"only_without_names", {"--only"}, "option '--only' needs an argument"},
    {"only_empty", {"--only="}, "--only needs the names of one or more checks"},
    {"only_commas", {"--only", ",,"}, "--only needs the names of one or more checks"},
    {"only_unknown_check", {"--only", "banks,bogus"}, "unknown check 'bogus' (--list names them)"},
    {"value_for_a_flag", {"--json=yes"}, "option '--json' takes no value"},
    {"value_for_the_march", {"--march=1"}, "option '--march' takes no value"},
    {"value_for_an_abbreviated_flag", {"--fu=1"}, "option '--full' takes no value"},
    {"stray_word", {"--json", "banks"}, "unexpected argument 'banks'"},
};

INSTANTIATE_TEST_SUITE_P(Words, BadCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const ::testing::TestParamInfo<BadLine>& info) { return info.param.name; });

TEST(CommandLine, OnlyRunsTheNamedChecksInTheirOrder) {
    using Words = std::vector<std::string>;
    // Repeated lists add up; an unambiguous prefix of an option is the option.
    for (const Words& args :
         {Words{"--json", "--only=address,banks"}, Words{"--js", "--only", "address", "--only=banks"}}) {
        // Both command lines ask for address before banks, yet banks must come first: the checks'
        // own order decides, not the order of the names. "--js" works as long as no other option
        // starts with it.
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << describe(outcome);
        EXPECT_EQ(names(document(outcome)), (std::vector<std::string>{"banks", "address"}));
    }
}

TEST(CommandLine, MarchAndFullAddTheMarchToTheChecksAsked) {
    const Outcome marched = run({"--json", "--only=databus", "--march"});
    EXPECT_EQ(names(document(marched)), (std::vector<std::string>{"databus", "march"}));
    const Outcome full = run({"--json", "--full", "--only=rate"});
    EXPECT_EQ(names(document(full)), (std::vector<std::string>{"rate", "march"}));
    // Naming march in --only is enough to run it, without --march or --full.
    const Outcome plain = run({"--json", "--only=rate,march"});
    EXPECT_EQ(names(document(plain)), (std::vector<std::string>{"rate", "march"}));
    // --full is --march: alone, that makes every check.
    const Outcome everything = run({"--json", "--full"});
    EXPECT_EQ(names(document(everything)), (std::vector<std::string>{"detect", "banks", "databus", "address",
                                                                     "registers", "voices", "irq", "rate", "march"}));
    // Without options the list is the same but for march, which has to be asked for.
    const Outcome byDefault = run({"--json"});
    EXPECT_EQ(names(document(byDefault)), (std::vector<std::string>{"detect", "banks", "databus", "address",
                                                                    "registers", "voices", "irq", "rate"}));
}

TEST(Output, TextReportOfAHealthyCard) {
    // 768 KB fill banks 0 to 2, so bank 3 is reported absent, and that is a remark under PASS, not
    // a failure. The rate check is left out here because its measured figures can't be compared as
    // fixed text; it gets a pattern below.
    const Outcome outcome = run({"--only", "detect,banks,databus,address,registers,voices,irq"}, "dram=768");
    EXPECT_EQ(outcome.status, 0) << describe(outcome);
    EXPECT_EQ(outcome.out,
              "GUS card at 0x220, 768 KB of DRAM\n"
              "detect     PASS\n"
              "banks      PASS  bank 3 (768-1023 KB) absent\n"
              "databus    PASS\n"
              "address    PASS\n"
              "registers  PASS\n"
              "voices     PASS\n"
              "irq        PASS\n"
              "Every check passed.\n");
    EXPECT_EQ(outcome.err, "");

    // The measured rates come to within a frame of the interval.
    const Outcome rate = run({"--only=rate"});
    EXPECT_EQ(rate.status, 0) << describe(rate);
    // The expected figures are 617400 divided by the voices: 44100 for 14, and 19293.75, rounded
    // to 19294, for 32. The pattern takes 44100 to 44199 and 19200 to 19399 as measured values.
    // The parentheses are escaped because they are literal text.
    const std::regex rates(
        "GUS card at 0x220, 1024 KB of DRAM\n"
        "rate       PASS  441[0-9][0-9] Hz at 14 voices \\(expected 44100\\)\n"
        "                 19[23][0-9][0-9] Hz at 32 voices \\(expected 19294\\)\n"
        "Every check passed.\n");
    EXPECT_TRUE(std::regex_match(rate.out, rates)) << rate.out;
}

TEST(Output, TextReportOfACardWithSeveralFaults) {
    // Each fault has its own line in the report. Data bit 6 stuck at 1 also fails detect, since
    // 0xaa has that bit clear and would read 0xea. alias=512 folds banks 2 and 3 onto 0 and 1,
    // which leaves 512 KB. With A3 and A9 shorted, 0x00008 and 0x00200 each set one of the two
    // lines and land on 0, while 0x00208 sets both and stays apart. Failing are detect, banks,
    // databus, address and voices: 5 of 7.
    const Outcome outcome = run({"--only=detect,banks,databus,address,registers,voices,irq"},
                                "addr_short=3:9,data_stuck1=6,dead_voice=3,alias=512");
    EXPECT_EQ(outcome.status, 2) << describe(outcome);
    EXPECT_EQ(outcome.out,
              "GUS card at 0x220, 512 KB of DRAM\n"
              "detect     FAIL  the card at 0x220 fails the detection probe (0xaa at DRAM 0, 0x55 at 1)\n"
              "banks      FAIL  bank 2 (512-767 KB) mirrors bank 0: as if address line A19 were stuck or not decoded\n"
              "                 bank 3 (768-1023 KB) mirrors bank 1: as if address line A19 were stuck or not decoded\n"
              "databus    FAIL  data bit 6 stuck at 1\n"
              "address    FAIL  address lines A3 and A9 shorted: 0x00008 reads as 0x00000 and 0x00200 reads as "
              "0x00000, 0x00208 does not\n"
              "registers  PASS\n"
              "voices     FAIL  voice 3 is dead: its position never moves\n"
              "irq        PASS\n"
              "5 of 7 checks failed.\n");
}

TEST(Output, SkippedChecksAreCountedNotPassed) {
    // The address check needs bank 0, so without that bank it is skipped. A skip alone leaves the
    // status at 0, but the closing line must not claim that every check passed.
    const Outcome skipped = run({"--only=address"}, "bank_absent=0");
    EXPECT_EQ(skipped.status, 0) << describe(skipped);
    EXPECT_EQ(skipped.out,
              "GUS card at 0x220, 768 KB of DRAM\n"
              "address    SKIP  bank 0 is not present\n"
              "No check failed: 0 tested, 1 skipped.\n");
    // banks fails on the missing bank 0, databus still passes on the others, and address is
    // skipped. The total of 3 includes the skipped check.
    const Outcome mixed = run({"--only=banks,databus,address"}, "bank_absent=0");
    EXPECT_EQ(mixed.status, 2) << describe(mixed);
    // Starting at size - 2 steps over the final newline, so the search finds the one before the
    // last line. If there is none, npos + 1 wraps to 0 and the whole output is taken.
    const std::string last = mixed.out.substr(mixed.out.rfind('\n', mixed.out.size() - 2) + 1);
    EXPECT_EQ(last, "1 of 3 checks failed, 1 skipped.\n") << mixed.out;
}

TEST(Output, TextReportOfAFailedMarch) {
    // The key gives an address and a mask of bits stuck at 0. Bit 3 is set in 0xff and 0xaa, which
    // read 0xf7 and 0xa2; it is clear in 0x00 and 0x55, so those read back right and give no
    // error. 0x12345 lies below 0x40000, hence all four errors count for bank 0.
    const Outcome outcome = run({"--only=march"}, "stuck0=0x12345:0x08");
    EXPECT_EQ(outcome.status, 2) << describe(outcome);
    EXPECT_EQ(outcome.out,
              "GUS card at 0x220, 1024 KB of DRAM\n"
              "march      FAIL  4 errors\n"
              "                 errors per bank: 4 0 0 0\n"
              "                 errors per bit (0-7): 0 0 0 4 0 0 0 0\n"
              "                 0x12345: expected 0xff, read 0xf7 (xor 0x08)\n"
              "                 0x12345: expected 0xff, read 0xf7 (xor 0x08)\n"
              "                 0x12345: expected 0xaa, read 0xa2 (xor 0x08)\n"
              "                 0x12345: expected 0xaa, read 0xa2 (xor 0x08)\n"
              "1 of 1 checks failed.\n");
}

// The report's lines for one check, between the card's line and the last.
struct CheckLines {
    std::string name;
    std::string keys;
    std::string check;
    // Complete lines, each with its newline, since they are compared with a slice of the output
    // that ends in one.
    std::string lines;
};

void PrintTo(const CheckLines& c, std::ostream* os) { *os << c.name << " {" << c.keys << "}"; }

class TextOfACheck : public ::testing::TestWithParam<CheckLines> {};

TEST_P(TextOfACheck, SaysWhatTheFindingsMean) {
    const CheckLines& c = GetParam();
    const Outcome outcome = run({"--only=" + c.check}, c.keys);
    const std::size_t first = outcome.out.find('\n') + 1;
    const std::size_t last = outcome.out.rfind('\n', outcome.out.size() - 2) + 1;
    // Must stop the test here: after a one-line output, first is the output's size and last is 0,
    // so last - first would wrap around. Equal values mean that the check printed nothing.
    ASSERT_LT(first, last) << describe(outcome);
    EXPECT_EQ(outcome.out.substr(first, last - first), c.lines) << describe(outcome);
}

// With A18 and A19 shorted, 0x40000 and 0x80000 fold onto 0 but 0xC0000 stays apart, so banks 1
// and 2 are mirrors and no line is named. Crossed bits 2 and 5 turn 0x04 into 0x20 and back, and
// likewise their complements 0xfb and 0xdf. A bit 7 stuck high in one byte shows only in patterns
// that have it clear: 0x00, the seven walking ones below 0x80, and 0x7f, nine lines in all.
const CheckLines kCheckLines[] = {
    // A bank line is named only when every pair of banks apart in it shows the fold.
    {"a19_stuck", "addr_stuck0=19", "banks",
     "banks      FAIL  bank 2 (512-767 KB) mirrors bank 0: as if address line A19 were stuck or not decoded\n"
     "                 bank 3 (768-1023 KB) mirrors bank 1: as if address line A19 were stuck or not decoded\n"},
    {"bank2_mirrors_bank0_bank3_absent", "dram=768,alias=512", "banks",
     "banks      FAIL  bank 2 (512-767 KB) mirrors bank 0\n"
     "                 bank 3 (768-1023 KB) absent\n"},
    {"a18_a19_shorted", "addr_short=18:19", "banks",
     "banks      FAIL  bank 1 (256-511 KB) mirrors bank 0\n"
     "                 bank 2 (512-767 KB) mirrors bank 0\n"},
    {"mirror_in_part", "alias=256,bank_partial=2:64", "banks",
     "banks      FAIL  bank 1 (256-511 KB) mirrors bank 0: as if address line A18 were stuck or not decoded\n"
     "                 bank 2 (512-767 KB) mirrors bank 0: as if address line A19 were stuck or not decoded\n"
     "                 bank 2 (512-767 KB) answers only in part: 64 KB answer\n"
     "                 bank 3 (768-1023 KB) mirrors bank 0\n"},
    {"dead_byte", "stuck0=0x10000:0xFF", "banks", "banks      FAIL  0x10000: expected 0xff, read 0x00 (xor 0xff)\n"},
    {"wrong_values_on_the_bus", "data_cross=2:5", "databus",
     "databus    FAIL  0x04 written, 0x20 read: bits 2, 5 wrong\n"
     "                 0xfb written, 0xdf read: bits 2, 5 wrong\n"
     "                 0x20 written, 0x04 read: bits 2, 5 wrong\n"
     "                 0xdf written, 0xfb read: bits 2, 5 wrong\n"},
    {"wrong_values_in_one_bank", "stuck1=0x40000:0x80", "databus",
     "databus    FAIL  0x00 written, 0x80 read in bank 1: bit 7 wrong\n"
     "                 0x01 written, 0x81 read in bank 1: bit 7 wrong\n"
     "                 0x02 written, 0x82 read in bank 1: bit 7 wrong\n"
     "                 0x04 written, 0x84 read in bank 1: bit 7 wrong\n"
     "                 0x08 written, 0x88 read in bank 1: bit 7 wrong\n"
     "                 0x10 written, 0x90 read in bank 1: bit 7 wrong\n"
     "                 0x20 written, 0xa0 read in bank 1: bit 7 wrong\n"
     "                 0x40 written, 0xc0 read in bank 1: bit 7 wrong\n"
     "                 0x7f written, 0xff read in bank 1: bit 7 wrong\n"},
};

INSTANTIATE_TEST_SUITE_P(Findings, TextOfACheck, ::testing::ValuesIn(kCheckLines),
                         [](const ::testing::TestParamInfo<CheckLines>& info) { return info.param.name; });

TEST(Output, NoCardIsStatus3InBothForms) {
    const Outcome text = run({}, "base=none");
    // No card has a status of its own, apart from the 2 of failed checks, although detect is
    // reported as failed in the JSON form.
    EXPECT_EQ(text.status, 3) << describe(text);
    EXPECT_EQ(text.out, "No GUS card found at 0x210-0x260.\n");
    const Outcome json = run({"--json"}, "base=none");
    EXPECT_EQ(json.status, 3) << describe(json);
    const Json doc = document(json);
    EXPECT_TRUE(doc["card"].is_null());
    EXPECT_EQ(doc["checks"][0]["name"], "detect");
    EXPECT_EQ(doc["checks"][0]["result"], "fail");
}

TEST(Output, APlatformFailureIsStatus8) {
    // The setting is passed whole here, not as card keys added to a working one. Nothing may reach
    // stdout, and the message on stderr has to exist but its wording is left open.
    const Outcome outcome = runWithSetting("emulated:dram=100", {});
    EXPECT_EQ(outcome.status, 8) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err, "");
}

TEST(Output, ProgressOnATerminalOnly) {
    // The third argument makes the run's output a terminal; the same march without it, further
    // down, must leave no trace of progress.
    const Outcome terminal = run({"--only=march"}, "", true);
    EXPECT_EQ(terminal.status, 0) << describe(terminal);
    // The card's line goes out first, then the check's progress line.
    EXPECT_EQ(terminal.out.rfind("GUS card at 0x220, 1024 KB of DRAM\n\rmarch:   0% done", 0), 0u) << terminal.out;
    EXPECT_NE(terminal.out.find(" left"), std::string::npos);
    // The line is wiped before the check's own lines.
    const std::size_t wiped = terminal.out.rfind('\r');
    // The searches below count from this position, so they mean nothing without a carriage return.
    ASSERT_NE(wiped, std::string::npos);
    // Between the last two carriage returns there may be only spaces: the first character that
    // isn't one must be the last return itself. That is the blank line written over the progress
    // text, after which the cursor is back at the left edge.
    EXPECT_EQ(terminal.out.find_first_not_of(' ', terminal.out.rfind('\r', wiped - 1) + 1), wiped);
    EXPECT_EQ(terminal.out.substr(wiped + 1), "march      PASS  0 errors\nEvery check passed.\n");

    const Outcome piped = run({"--only=march"});
    EXPECT_EQ(piped.status, 0) << describe(piped);
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.find("done"), std::string::npos);
}

}  // namespace
}  // namespace check_test

namespace check_test {
namespace {

// Port accesses of a run, from its trace (one line per access).
std::size_t accesses(const std::string& keys, const std::vector<std::string>& args) {
    test_support::ScratchDir scratch;
    // The keys follow the trace's file name directly, so a list that isn't empty must begin with a
    // comma, as in ",dram=256"; otherwise it would become part of the name.
    const Outcome outcome = runWithSetting(test_support::kQuietCard + ",trace=" + scratch.file("trace") + keys, args);
    EXPECT_TRUE(outcome.exited) << describe(outcome);
    std::ifstream trace(scratch.file("trace"), std::ios::binary);
    std::size_t lines = 0;
    std::array<char, 1 << 16> chunk{};
    // The last read usually comes up short and fails, but gcount still tells how much it got. A
    // trace of 100000 bytes gives 65536, then 34464 from a failed read, then 0, which ends the
    // loop. Counting stops at gcount because the rest of the chunk holds bytes of the read before.
    while (trace.read(chunk.data(), chunk.size()) || trace.gcount() > 0)
        lines += static_cast<std::size_t>(std::count(chunk.begin(), chunk.begin() + trace.gcount(), '\n'));
    return lines;
}

TEST(BusEconomy, TheDefaultRunAndTheMarchStayWithinTheirAccesses) {
    // The default run on a 1 MB card: under 2 million port accesses.
    EXPECT_LT(accesses("", {}), 2'000'000u);
    // The march: at most 1.6 accesses per read or write, 24 of them a byte,
    // and at most 20 % more than the 31 a byte of March C- alone (on one
    // bank, to keep the trace small: the pages cost the same on each).
    const std::size_t setUp = accesses(",dram=256", {"--only=detect"});
    // The detect run stands for the cost of starting up and finding the card, which the march run
    // pays as well. Both need the same card size for the difference to be the march alone.
    const std::size_t march = accesses(",dram=256", {"--only=march"}) - setUp;
    // Both sides are multiplied by 10 to keep the factors 1.6 and 1.2 in whole numbers. For the
    // 0x40000 bytes of one bank, 1.6 x 24 allows 38.4 accesses a byte, about 10.07 million.
    EXPECT_LE(march * 10, 16u * 24 * 0x40000);
    // 1.2 x 31 allows 37.2 accesses a byte, about 9.75 million, so this is the tighter of the two
    // limits.
    EXPECT_LE(march * 10, 12u * 31 * 0x40000);
}

}  // namespace
}  // namespace check_test
