// The command line, observed through what each setting does to a run.
#include "Cases.h"
#include "DosRig.h"

namespace sondrel_test {
namespace {

// A bad value does not end the run. The message comes out while the words are read, so the rows
// put it in front of setUp(), once for each bad word.
const std::string BadBits = "Sample bits must be 8 or 16\n";
// 256 KB in bytes, as testPassed takes it; setUp takes the size in KB.
constexpr uint32_t Dram256 = 0x40000;

// A run whose test flag ended up on. Rows with the flag off expect setUp(256) alone, so the test's
// own lines tell the two apart.
std::string tested256() { return setUp(256) + testPassed(Dram256); }

// names(3) gives m0, m1 and m2. The row with sixteen names counts on there being no file m0: its
// run gets as far as the open and fails there with status 3.
std::vector<std::string> names(unsigned count) {
    std::vector<std::string> list;
    for (unsigned i = 0; i < count; i++) {
        // Appended rather than "m" + ..., which GCC 12 at -O3 reads as an
        // overlapping copy (a false -Wrestrict).
        list.emplace_back("m");
        list.back() += std::to_string(i);
    }
    return list;
}

// The head is taken by value, so the caller's list stays as it was. The fold appends the tail from
// left to right: concat(names(17), "-a") has 18 words, the last one "-a".
template <typename... Tail>
std::vector<std::string> concat(std::vector<std::string> head, Tail... tail) {
    (head.push_back(tail), ...);
    return head;
}

class CommandLine : public testing::TestWithParam<RunCase> {};

TEST_P(CommandLine, Run) { expectRun(GetParam()); }
// Rows with a blank inside a word, such as "-t 3", are skipped here, since a DOS command line
// cannot carry them as one word.
TEST_P(CommandLine, RunOnDos) { expectDosRun(GetParam()); }

// Words that end the run at once: nothing after them is looked at and the
// card is never touched, so no detection line appears.
INSTANTIATE_TEST_SUITE_P(Refused, CommandLine,
                         testing::ValuesIn(std::vector<RunCase>{
                             {"DashAlone", {"-"}, "", "Invalid argument -\n", 1},
                             {"SlashAlone", {"/"}, "", "Invalid argument /\n", 1},
                             {"UpperCaseLetter", {"-B16"}, "", "Invalid argument -B16\n", 1},
                             {"UpperCaseOfEveryOption", {"-T"}, "", "Invalid argument -T\n", 1},
                             {"LetterOutsideTable", {"-a"}, "", "Invalid argument -a\n", 1},
                             {"DigitAsLetter", {"/1"}, "", "Invalid argument /1\n", 1},
                             {"AfterASampleName", {"piano", "-x"}, "", "Invalid argument -x\n", 1},
                             {"OnlyTheFirstIsReported", {"-t", "-q", "-r"}, "", "Invalid argument -q\n", 1},
                             {"AfterABadBitsValue", {"-b12", "-a5"}, "", BadBits + "Invalid argument -a5\n", 1},
                             {"NoCardIsNotLookedFor", {"-k"}, "base=none", "Invalid argument -k\n", 1},
                             // Where a user looks for help: the same message and status, the help on stderr.
                             {"HelpShort", {"-h"}, "", "Invalid argument -h\n", 1},
                             {"HelpLong", {"--help"}, "", "Invalid argument --help\n", 1},
                             {"Version", {"--version"}, "", "Invalid argument --version\n", 1},
                             {"SeventeenNames", names(17), "", "Too many sample files (at most 16).\n", 1},
                             {"WordsAfterTheSeventeenthName", concat(names(17), "-a"), "",
                              "Too many sample files (at most 16).\n", 1},
                             {"SixteenNamesAreTaken", names(16), "", setUp() + "Error opening sample file m0.\n", 3},
                         }),
                         caseTitle);

// A letter alone or followed by "+" counts as 1, and one followed by "-" as 0, whatever comes
// after. Otherwise the leading number is taken modulo 65536, and text without digits gives 0. So
// -t65536 is off, -t65537 is 1 and on, "-t -1" is 65535 and on, and -b65544 and -b65552 are the
// valid 8 and 16. "-dump" is the letter d with the text "ump", hence off. The dumps stop with
// status 2 because the end of input counts as a waiting key.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandLine,
    testing::ValuesIn(std::vector<RunCase>{
        {"NoArguments", {}, "", setUp(), 0},
        {"LetterAlone", {"-t"}, "dram=256", tested256(), 0},
        {"SlashActsAsDash", {"/t"}, "dram=256", tested256(), 0},
        {"Digits", {"-t5"}, "dram=256", tested256(), 0},
        {"Zero", {"-t0"}, "dram=256", setUp(256), 0},
        {"MinusIgnoresWhatFollows", {"-t-7"}, "dram=256", setUp(256), 0},
        {"PlusIgnoresWhatFollows", {"-t+0"}, "dram=256", tested256(), 0},
        {"TextReadsAsZero", {"-test"}, "dram=256", setUp(256), 0},
        {"WrapsToZeroAt65536", {"-t65536"}, "dram=256", setUp(256), 0},
        {"WrapsPast65536", {"-t65537"}, "dram=256", tested256(), 0},
        {"LeadingBlankBeforeDigits", {"-t 3"}, "dram=256", tested256(), 0},
        {"NegativeAfterBlankIsNonzero", {"-t -1"}, "dram=256", tested256(), 0},
        {"LaterWordOverridesOff", {"-t", "-t0"}, "dram=256", setUp(256), 0},
        {"LaterWordOverridesOn", {"-t0", "/t"}, "dram=256", tested256(), 0},
        {"ValueInItsOwnWordIsAName", {"-t", "0"}, "dram=256", tested256() + "Error opening sample file 0.\n", 3},
        {"Clear", {"-z"}, "dram=256", setUp(256) + cleared(), 0},
        {"ClearOff", {"-z0"}, "dram=256", setUp(256), 0},
        {"DumpStoppedByWaitingKey", {"-d"}, "dram=256", setUp(256) + "Dumping DRAM.\n" + dumpStopped(0), 2},
        {"DumpWordIsDumpOff", {"-dump"}, "dram=256", setUp(256), 0},
        {"BitsAlone", {"-b"}, "", BadBits + setUp(), 0},
        {"EveryBadBitsWordOnce", {"-b12", "-b3", "/b0"}, "", BadBits + BadBits + BadBits + setUp(), 0},
        {"BitsJudgedModulo65536", {"-b65544", "-b65552"}, "", setUp(), 0},
        {"GoodBits", {"-b8", "-b16"}, "", setUp(), 0},
        {"RunOrder", {"-d", "-z", "-t"}, "dram=256", tested256() + cleared() + "Dumping DRAM.\n" + dumpStopped(0), 2},
    }),
    caseTitle);

// The unsigned, swap and sample bits settings, seen in the player's notices:
// "Converting unsigned data." when the unsigned flag is on, "Swapping data
// bytes." when the swap flag is on and the samples are 16-bit.
const std::string Unsigned = "Converting unsigned data.\n";
const std::string Swapping = "Swapping data bytes.\n";

// Builds a row that plays the 4 bytes of quad.sam after the given words. shown is what the player
// prints about the data; before is what the command line prints ahead of the card's lines.
RunCase notices(const std::string& title, const std::vector<std::string>& words, const std::string& shown,
                const std::string& before = "") {
    return {title, concat(words, "quad.sam"), "", before + setUp() + played("quad.sam", 4, shown), 0};
}

// -s and -u set the same flag, so the later word wins, and -s with a value of 0 means unsigned:
// -s65536 wraps to 0 and shows the unsigned notice. A refused -b leaves the earlier size in force,
// so -b16 -b12 still swaps. With both flags on, the unsigned notice comes first even when -w is
// given before -u. The last row shows that the whole command line is read before the first file
// plays.
INSTANTIATE_TEST_SUITE_P(SampleSettings, CommandLine,
                         testing::ValuesIn(std::vector<RunCase>{
                             notices("SignedByDefault", {}, ""),
                             notices("UnsignedAlone", {"-u"}, Unsigned),
                             notices("UnsignedOff", {"-u0"}, ""),
                             notices("UnsignedWrapsOff", {"-u65536"}, ""),
                             notices("UnsignedPlus", {"/u+0"}, Unsigned),
                             notices("SignedAlone", {"-s"}, ""),
                             notices("SignedMinusIsUnsigned", {"-s-"}, Unsigned),
                             notices("SignedZeroIsUnsigned", {"-s0"}, Unsigned),
                             notices("SignedWrapsToUnsigned", {"-s65536"}, Unsigned),
                             notices("SignedNumberIsSigned", {"-s7"}, ""),
                             notices("SignedAfterUnsigned", {"-u", "-s"}, ""),
                             notices("UnsignedAfterSigned", {"-s", "-u"}, Unsigned),
                             notices("SwapWith8BitData", {"-w"}, ""),
                             notices("SwapWith16BitData", {"-w", "-b16"}, Swapping),
                             notices("SwapOff", {"-b16", "-w-"}, ""),
                             notices("BitsBack8", {"-w", "-b16", "-b8"}, ""),
                             notices("BadBitsKeepTheEarlier", {"-w", "-b16", "-b12"}, Swapping, BadBits),
                             notices("BadBitsThenGood", {"-w", "-b12", "-b16"}, Swapping, BadBits),
                             notices("BitsModulo65536", {"-w", "-b65552"}, Swapping),
                             notices("BothFlagsUnsignedFirst", {"-b16", "-w", "-u"}, Unsigned + Swapping),
                             {"SettingsAfterANameApplyToEveryFile",
                              {"quad.sam", "-u", "signs.sam"},
                              "",
                              setUp() + played("quad.sam", 4, Unsigned) + played("signs.sam", 4, Unsigned),
                              0},
                         }),
                         caseTitle);

// The frequency setting, seen in the frq field of the monitor: the card holds
// it in units of 43 Hz (14 active voices), so the field shows the value
// rounded down to a multiple of 43.
struct FrequencyCase {
    std::string title;
    std::vector<std::string> words;
    // The field's value in Hz after the rounding, not the number typed.
    unsigned shown;
};

// GoogleTest finds this through the row's namespace and prints the title in its messages instead
// of the bytes of the struct.
void PrintTo(const FrequencyCase& row, std::ostream* os) { *os << row.title; }

class Frequency : public testing::TestWithParam<FrequencyCase> {};

void expectShown(const FrequencyCase& row, const Outcome& outcome) {
    // The two texts are what must stand before and after the status lines. With one file there is
    // one gap between them, hence one block.
    const auto blocks = monitored(
        outcome.out, {banner() + setUp() + loaded("elevens.sam", 30) + playing("elevens.sam"), stopped("elevens.sam")});
    ASSERT_EQ(blocks.size(), 1u);
    // Without this check a run that printed no status line would pass, as the loop below would
    // compare nothing.
    ASSERT_FALSE(blocks[0].empty());
    for (const StatusLine& line : blocks[0]) EXPECT_EQ(line.frequency, row.shown) << formatStatus(line);
    EXPECT_EQ(outcome.status, 0);
}

TEST_P(Frequency, ShownWhilePlaying) {
    const FrequencyCase& row = GetParam();
    // One file, with the key sent after two status lines, so the field is seen while the sample
    // plays.
    expectShown(row, watchPlayback(inSampleDir(concat(row.words, "elevens.sam")), 1, 2));
}

TEST_P(Frequency, ShownWhilePlayingOnDos) {
    const FrequencyCase& row = GetParam();
    // The skip leaves the test before the DOS run starts. Besides a missing build it catches the
    // rows with blanks, such as "-f  86".
    if (!dosBuilt() || !dosCanPass(row.words)) GTEST_SKIP() << "no DOS build, or no DOS command line";
    expectShown(row, watchPlaybackOnDos(concat(row.words, "elevens.sam"), "", 1, 2));
}

// The value is first taken modulo 65536, then rounded down to a multiple of 43. 44100 / 43 is
// 1025.6, so 1025 * 43 = 44075 is shown; 99 gives 86, and 1 gives 0. -65493 wraps to 43. The two
// longest numbers lie just beyond 64 bits or just short of them: 18446744073709573616 is 2^64 +
// 22000, which leaves 22000 and shows 511 * 43, and the negative one is 43 - 2^64, which leaves
// 43. A conversion that stopped at the largest long would fail both.
INSTANTIATE_TEST_SUITE_P(Values, Frequency,
                         testing::ValuesIn(std::vector<FrequencyCase>{
                             {"Default", {}, 511 * 43},
                             {"Digits", {"-f44100"}, 1025 * 43},
                             {"SlashActsAsDash", {"/f99"}, 2 * 43},
                             {"LetterAloneIsOne", {"-f"}, 0},
                             {"PlusIsOne", {"-f+99"}, 0},
                             {"MinusIsZero", {"-f-99"}, 0},
                             {"TextIsZero", {"-fast"}, 0},
                             {"DigitsAfterBlanks", {"-f  86"}, 86},
                             {"DigitsUpToANonDigit", {"-f129Hz"}, 129},
                             {"Largest", {"-f65535"}, 1524 * 43},
                             {"WrapsTo0", {"-f65536"}, 0},
                             {"WrapsPast65536", {"-f65579"}, 43},
                             {"NegativeAfterABlankWraps", {"-f -65493"}, 43},
                             // Too long for a long: the number still counts modulo 65536.
                             {"TooLongForALongWraps", {"-f18446744073709573616"}, 511 * 43},
                             {"TooLongNegativeWraps", {"-f -18446744073709551573"}, 43},
                             {"LaterWordOverrides", {"-f1000", "-f2000"}, 46 * 43},
                         }),
                         [](const testing::TestParamInfo<FrequencyCase>& info) { return info.param.title; });

}  // namespace
}  // namespace sondrel_test
