// gus-check's command line in this process: each command line and what it
// comes to (the options, or the one line of the error), in the spelling of
// Linux and in that of DOS, where the DOS words are accepted as well, in any
// case; then the checks the options select, the help and the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Checks.h"
#include "CommandLine.h"
#include "ParsePlatform.h"

namespace check_test {
namespace {

using Words = std::vector<std::string>;

// Where a row holds: on one platform's command line or on both.
enum class On { Linux, Dos, Both };

// Runs the parser on words as main() would get them. The strings behind argv die when this
// returns, so callers read only what Parsed holds itself: the option values and error, an array
// inside it.
check::Parsed parse(const Words& words) {
    // The program name takes argv[0], so the words under test start at argv[1].
    std::vector<std::string> storage = {"gus-check"};
    storage.insert(storage.end(), words.begin(), words.end());
    // The pointers are taken once storage has its final size: a later insert could move the
    // strings, and short ones keep their characters inside the string object, so argv would
    // dangle.
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    // argv[argc] is a null pointer, as the C and C++ standards promise main(). It is not counted,
    // because argc comes from storage and not from argv.
    argv.push_back(nullptr);
    return check::parseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// The names of the checks whose bits are set, in running order.
Words named(uint32_t only) {
    // Bit i stands for allChecks()[i], so the names come out in table order, whatever order they
    // were typed in. With banks at index 1 and address at index 3, a mask of 0x0A gives banks,
    // then address. A mask of 0, as without --only, gives an empty list.
    Words names;
    for (std::size_t i = 0; i < check::allChecks().size(); i++)
        if (only >> i & 1u) names.emplace_back(check::allChecks()[i].name);
    return names;
}

// A row marked Both is run once for each platform inside a single test, Linux first.
std::vector<CommandLinePlatform> platforms(On on) {
    switch (on) {
        case On::Linux: return {CommandLinePlatform::Linux};
        case On::Dos: return {CommandLinePlatform::Dos};
        // Both leaves the switch for the return below. With no default label, a compiler can warn
        // when an enumerator is added to On and not handled here.
        case On::Both: break;
    }
    return {CommandLinePlatform::Linux, CommandLinePlatform::Dos};
}

// Goes into SCOPED_TRACE, so that a failure inside a platform loop tells which pass it came from.
const char* nameOf(CommandLinePlatform platform) { return platform == CommandLinePlatform::Dos ? "DOS" : "Linux"; }

// Base of all the fixtures here. The chosen platform is global state that outlives a test, so it
// is put back after each one.
class CommandLineParse : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early in its DOS pass. Tests that choose no
    // platform, such as SelectedChecks, rely on finding Linux here.
    void TearDown() override { useCommandLineOf(CommandLinePlatform::Linux); }
};

// A command line that parses, and the options it gives.
struct Accepted {
    // Becomes part of the test's name through the generator below, so it may hold only letters,
    // digits and underscores and must be unique within its table.
    std::string name;
    On on;
    Words words;
    // Listed in running order, not in the order typed, because it is compared with what named()
    // returns. Empty means that no --only was given.
    Words only = {};  // the checks named by --only
    // The rows fill these by position: {}, false, true after the words means no names, no march,
    // json. All five are bool, so a field inserted or moved here would shift the meaning of the
    // rows without a compile error.
    bool march = false, json = false, list = false, help = false, version = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Accepted. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const Accepted& a, std::ostream* os) { *os << a.name; }

class AcceptedLine : public CommandLineParse, public ::testing::WithParamInterface<Accepted> {};

// Compares every option with the row, including those the row leaves at their defaults, so an
// option that also switches on another one fails too.
TEST_P(AcceptedLine, GivesItsOptions) {
    const Accepted& a = GetParam();
    for (CommandLinePlatform platform : platforms(a.on)) {
        SCOPED_TRACE(nameOf(platform));
        // Must come before parse(), which takes no platform of its own and works under the one set
        // last.
        useCommandLineOf(platform);
        const check::Parsed parsed = parse(a.words);
        // Ends the whole test, so a row that fails on Linux is not tried on DOS. The parser's own
        // message is printed as the reason.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_STREQ(parsed.error, "");
        EXPECT_EQ(named(parsed.options.only), a.only);
        EXPECT_EQ(parsed.options.march, a.march);
        EXPECT_EQ(parsed.options.json, a.json);
        EXPECT_EQ(parsed.options.list, a.list);
        EXPECT_EQ(parsed.options.help, a.help);
        EXPECT_EQ(parsed.options.version, a.version);
    }
}

// The rows pin down the grammar. A long option may be cut to a prefix that fits no other option,
// as --j for --json. Repeated --only lists are joined, and empty names between commas are dropped
// as long as one name is left: "--only=,voices,,detect," gives detect and voices. --full sets the
// same flag as --march. On DOS a slash option takes its value after '=', after ':' or as the next
// word.
const Accepted kAccepted[] = {
    {"nothing", On::Both, {}},
    {"end_of_options_alone", On::Both, {"--"}},
    {"json", On::Both, {"--json"}, {}, false, true},
    {"json_abbreviated", On::Both, {"--js"}, {}, false, true},
    {"json_by_its_first_letter", On::Both, {"--j"}, {}, false, true},
    {"march", On::Both, {"--march"}, {}, true},
    {"march_by_its_first_letter", On::Both, {"--m"}, {}, true},
    {"full_is_the_march", On::Both, {"--full"}, {}, true},
    {"full_abbreviated", On::Both, {"--fu"}, {}, true},
    {"list", On::Both, {"--list"}, {}, false, false, true},
    {"list_abbreviated", On::Both, {"--l"}, {}, false, false, true},
    {"help", On::Both, {"--help"}, {}, false, false, false, true},
    {"help_abbreviated", On::Both, {"--he"}, {}, false, false, false, true},
    {"version", On::Both, {"--version"}, {}, false, false, false, false, true},
    {"version_abbreviated", On::Both, {"--v"}, {}, false, false, false, false, true},
    {"every_flag", On::Both, {"--json", "--march", "--list", "--help", "--version"}, {}, true, true, true, true, true},
    {"only_with_its_value", On::Both, {"--only=address,banks"}, {"banks", "address"}},
    {"only_then_its_value", On::Both, {"--only", "banks"}, {"banks"}},
    {"only_abbreviated", On::Both, {"--o=irq"}, {"irq"}},
    {"only_abbreviated_then_its_value", On::Both, {"--on", "rate"}, {"rate"}},
    {"only_lists_add_up", On::Both, {"--only", "address", "--only=banks"}, {"banks", "address"}},
    {"only_empty_names_skipped", On::Both, {"--only=,voices,,detect,"}, {"detect", "voices"}},
    {"only_a_name_twice", On::Both, {"--only=march,march"}, {"march"}},
    {"only_every_check",
     On::Both,
     {"--only=detect,banks,databus,address,registers,voices,irq,rate,march"},
     {"detect", "banks", "databus", "address", "registers", "voices", "irq", "rate", "march"}},
    {"only_value_after_the_end_of_options_word", On::Both, {"--only=banks", "--"}, {"banks"}},
    {"options_then_the_end_of_options", On::Both, {"--json", "--"}, {}, false, true},
    // On DOS, both spellings, in any case, and the check names too.
    {"long_option_in_capitals", On::Dos, {"--ONLY=banks", "--Json"}, {"banks"}, false, true},
    {"check_names_in_any_case", On::Dos, {"--only=BANKS,Address"}, {"banks", "address"}},
    {"slash_only_with_its_value", On::Dos, {"/ONLY=BANKS,MARCH"}, {"banks", "march"}},
    {"slash_only_colon", On::Dos, {"/ONLY:irq"}, {"irq"}},
    {"slash_only_then_its_value", On::Dos, {"/ONLY", "DataBus"}, {"databus"}},
    {"slash_only_lower_case_abbreviated", On::Dos, {"/o=rate"}, {"rate"}},
    {"slash_list", On::Dos, {"/LIST"}, {}, false, false, true},
    {"slash_list_abbreviated", On::Dos, {"/l"}, {}, false, false, true},
    {"slash_march", On::Dos, {"/MARCH"}, {}, true},
    {"slash_march_abbreviated", On::Dos, {"/Ma"}, {}, true},
    {"slash_full", On::Dos, {"/full"}, {}, true},
    {"slash_json", On::Dos, {"/JSON"}, {}, false, true},
    {"slash_json_abbreviated", On::Dos, {"/J"}, {}, false, true},
    {"slash_help", On::Dos, {"/HELP"}, {}, false, false, false, true},
    {"slash_question_mark", On::Dos, {"/?"}, {}, false, false, false, true},
    {"slash_version", On::Dos, {"/VERSION"}, {}, false, false, false, false, true},
    {"slash_version_abbreviated", On::Dos, {"/ver"}, {}, false, false, false, false, true},
    {"both_spellings_mixed", On::Dos, {"/JSON", "--only", "voices", "/ONLY=detect"}, {"detect", "voices"}, false, true},
};

// Names each test after its row instead of its index, so inserting a row does not rename the tests
// after it.
INSTANTIATE_TEST_SUITE_P(Table, AcceptedLine, ::testing::ValuesIn(kAccepted),
                         [](const ::testing::TestParamInfo<Accepted>& info) { return info.param.name; });

// A command line that cannot run, and the one line that says why.
struct Refused {
    std::string name;
    On on;
    Words words;
    // The complete message, compared character by character, so a change of wording in the parser
    // has to be made here too.
    std::string error;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class RefusedLine : public CommandLineParse, public ::testing::WithParamInterface<Refused> {};

// Checks the message as well as the refusal, since a command line refused for the wrong reason
// would otherwise pass.
TEST_P(RefusedLine, SaysWhy) {
    const Refused& r = GetParam();
    for (CommandLinePlatform platform : platforms(r.on)) {
        SCOPED_TRACE(nameOf(platform));
        useCommandLineOf(platform);
        const check::Parsed parsed = parse(r.words);
        // Not fatal, so that the message is still compared and shown when a bad line is accepted.
        EXPECT_FALSE(parsed.ok);
        // The last byte of the array has to be zero before the next line builds a string from it.
        // Without a terminator that would read past the array, hence ASSERT.
        ASSERT_EQ(parsed.error[sizeof parsed.error - 1], '\0');
        EXPECT_EQ(std::string(parsed.error), r.error);
    }
}

const Refused kRefused[] = {
    {"unknown_option", On::Both, {"--bogus"}, "unrecognized or ambiguous option '--bogus'"},
    {"unknown_option_with_value", On::Both, {"--bogus=3"}, "unrecognized or ambiguous option '--bogus'"},
    {"unknown_option_empty_value", On::Both, {"--xyz="}, "unrecognized or ambiguous option '--xyz'"},
    {"no_name_prefixes_every_option", On::Both, {"--=x"}, "unrecognized or ambiguous option '--'"},
    {"three_dashes", On::Both, {"---json"}, "unrecognized or ambiguous option '---json'"},
    {"longer_than_the_option", On::Both, {"--jsonx"}, "unrecognized or ambiguous option '--jsonx'"},
    {"question_mark_is_no_long_option", On::Both, {"--?"}, "unrecognized or ambiguous option '--?'"},
    {"colon_is_no_long_separator", On::Both, {"--only:banks"}, "unrecognized or ambiguous option '--only:banks'"},
    {"short_option", On::Both, {"-x"}, "invalid option '-x'"},
    {"short_options_together", On::Both, {"-ab"}, "invalid option '-ab'"},
    {"short_equals", On::Both, {"-="}, "invalid option '-='"},
    {"only_without_names", On::Both, {"--only"}, "option '--only' needs an argument"},
    {"only_abbreviated_without_names", On::Both, {"--o"}, "option '--o' needs an argument"},
    {"only_empty", On::Both, {"--only="}, "--only needs the names of one or more checks"},
    {"only_empty_word", On::Both, {"--only", ""}, "--only needs the names of one or more checks"},
    {"only_commas", On::Both, {"--only", ",,"}, "--only needs the names of one or more checks"},
    {"only_empty_after_names", On::Both, {"--only=banks", "--only="}, "--only needs the names of one or more checks"},
    {"only_unknown_check", On::Both, {"--only", "banks,bogus"}, "unknown check 'bogus' (--list names them)"},
    {"only_first_unknown_check", On::Both, {"--only=bogus,alsobad"}, "unknown check 'bogus' (--list names them)"},
    {"only_prefix_of_a_check", On::Both, {"--only=ban"}, "unknown check 'ban' (--list names them)"},
    {"only_name_with_a_space", On::Both, {"--only= banks"}, "unknown check ' banks' (--list names them)"},
    {"only_second_equals", On::Both, {"--only==banks"}, "unknown check '=banks' (--list names them)"},
    {"only_takes_an_option_word", On::Both, {"--only", "--json"}, "unknown check '--json' (--list names them)"},
    {"only_takes_the_end_of_options", On::Both, {"--only", "--", "banks"}, "unknown check '--' (--list names them)"},
    {"value_for_a_flag", On::Both, {"--json=yes"}, "option '--json' takes no value"},
    {"empty_value_for_a_flag", On::Both, {"--json="}, "option '--json' takes no value"},
    {"value_for_the_march", On::Both, {"--march=1"}, "option '--march' takes no value"},
    {"value_for_an_abbreviated_flag", On::Both, {"--fu=1"}, "option '--full' takes no value"},
    {"value_for_help", On::Both, {"--help=1"}, "option '--help' takes no value"},
    {"value_with_an_equals", On::Both, {"--json=x=y"}, "option '--json' takes no value"},
    {"stray_word", On::Both, {"--json", "banks"}, "unexpected argument 'banks'"},
    {"word_before_an_option", On::Both, {"x", "--json"}, "unexpected argument 'x'"},
    {"dash_alone_is_a_word", On::Both, {"--json", "-"}, "unexpected argument '-'"},
    {"option_after_the_end_of_options", On::Both, {"--", "--json"}, "unexpected argument '--json'"},
    {"short_after_the_end_of_options", On::Both, {"--", "-x"}, "unexpected argument '-x'"},
    {"word_after_the_end_of_options", On::Both, {"--json", "--", "x"}, "unexpected argument 'x'"},
    {"help_does_not_hide_a_later_error", On::Both, {"--help", "--bogus"}, "unrecognized or ambiguous option '--bogus'"},
    {"the_first_error_is_told", On::Both, {"--bogus", "-x"}, "unrecognized or ambiguous option '--bogus'"},
    // Linux keeps the case and knows no slash.
    {"long_option_in_capitals", On::Linux, {"--ONLY=banks"}, "unrecognized or ambiguous option '--ONLY'"},
    {"check_name_in_capitals", On::Linux, {"--only=BANKS"}, "unknown check 'BANKS' (--list names them)"},
    {"slash_is_a_word", On::Linux, {"/LIST"}, "unexpected argument '/LIST'"},
    // DOS names the word as it was typed, in its spelling.
    {"slash_unknown", On::Dos, {"/X"}, "invalid option '/X'"},
    {"slash_unknown_with_value", On::Dos, {"/Bogus=3"}, "invalid option '/Bogus'"},
    {"slash_alone", On::Dos, {"/"}, "invalid option '/'"},
    {"slash_no_name", On::Dos, {"/=banks"}, "invalid option '/'"},
    {"slash_twice", On::Dos, {"//json"}, "invalid option '//json'"},
    {"slash_options_together", On::Dos, {"/J/M"}, "invalid option '/J/M'"},
    {"slash_question_marks",
     On::Dos,
     {"/?"
      "?"},
     "invalid option '/?"
     "?'"},
    {"slash_value_for_a_flag", On::Dos, {"/json=1"}, "option '/JSON' takes no value"},
    {"slash_colon_value_for_a_flag", On::Dos, {"/M:1"}, "option '/MARCH' takes no value"},
    {"slash_value_for_the_question_mark", On::Dos, {"/?=1"}, "option '/?' takes no value"},
    {"slash_only_without_names", On::Dos, {"/ONLY"}, "option '/ONLY' needs an argument"},
    {"slash_only_abbreviated_without_names", On::Dos, {"/o"}, "option '/o' needs an argument"},
    {"slash_only_empty", On::Dos, {"/ONLY="}, "/ONLY needs the names of one or more checks"},
    {"slash_only_commas", On::Dos, {"/ONLY:,"}, "/ONLY needs the names of one or more checks"},
    {"slash_only_unknown_check", On::Dos, {"/ONLY=BANKS,Bogus"}, "unknown check 'Bogus' (/LIST names them)"},
    {"long_only_unknown_check", On::Dos, {"--ONLY=Bogus"}, "unknown check 'Bogus' (--list names them)"},
    {"slash_stray_word", On::Dos, {"/JSON", "banks"}, "unexpected argument 'banks'"},
    {"slash_after_a_word", On::Dos, {"banks", "/JSON"}, "unexpected argument 'banks'"},
    {"slash_after_the_end_of_options", On::Dos, {"--", "/JSON"}, "unexpected argument '/JSON'"},
    {"long_option_value_in_capitals", On::Dos, {"--JSON=1"}, "option '--json' takes no value"},
    {"long_unknown_in_capitals", On::Dos, {"--BOGUS"}, "unrecognized or ambiguous option '--BOGUS'"},
};

INSTANTIATE_TEST_SUITE_P(Table, RefusedLine, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

// The word is far longer than the messages of the table, so the parser has to shorten it to fit
// its fixed array.
TEST_F(CommandLineParse, AWordTooLongForTheLineIsCutAndMarked) {
    const std::string word(1000, 'z');
    // One word for each of three messages that quote user text: a stray argument, an unknown
    // option and an unknown check.
    for (const Words& words : {Words{word}, Words{"--" + word}, Words{"--only=" + word}}) {
        const check::Parsed parsed = parse(words);
        ASSERT_FALSE(parsed.ok);
        ASSERT_EQ(parsed.error[sizeof parsed.error - 1], '\0');
        const std::string error = parsed.error;
        // The whole message is kept around the cut word: its start, then
        // a part of the word, "..." and the quote that closes it.
        EXPECT_NE(error.find("zzz...'"), std::string::npos) << error;
        // Strictly less, since the array also holds the terminating zero.
        EXPECT_LT(error.size(), sizeof parsed.error);
        // A lower bound, so that cutting the word down to a few letters, or dropping nearly all of
        // it, does not pass.
        EXPECT_GT(error.size(), 100u);
    }
    const check::Parsed parsed = parse({"--only=" + word});
    // The 21 characters are the closing quote and the hint after it, which must survive the cut:
    // the word gives way, not the text behind it. The subtraction needs a message of at least 21
    // characters; for a shorter one it would wrap and substr would throw.
    EXPECT_EQ(std::string(parsed.error).substr(std::string(parsed.error).size() - 21), "' (--list names them)");
}

// The checks a command line selects, as main() runs them.
struct Selection {
    std::string name;
    Words words;
    // Expected in running order, since the test walks the table of checks from its start.
    Words checks;
};

void PrintTo(const Selection& s, std::ostream* os) { *os << s.name; }

// Its test sets no platform, so the rows are written in the Linux spelling.
class SelectedChecks : public CommandLineParse, public ::testing::WithParamInterface<Selection> {};

// Joins parsing and selection: the parsed options go straight into selected(), together with each
// check's index and its default.
TEST_P(SelectedChecks, AreTheOnesAsked) {
    const Selection& s = GetParam();
    const check::Parsed parsed = parse(s.words);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    Words checks;
    for (std::size_t i = 0; i < check::allChecks().size(); i++)
        if (check::selected(parsed.options, i, check::allChecks()[i].byDefault))
            checks.emplace_back(check::allChecks()[i].name);
    EXPECT_EQ(checks, s.checks);
}

// Without --only the default checks run. --only replaces that set, and --march or --full adds the
// march to whichever set applies: --only=databus --march gives databus and march. The order of the
// options makes no difference, and naming the march both ways does not list it twice.
const Selection kSelections[] = {
    {"by_default", {}, {"detect", "banks", "databus", "address", "registers", "voices", "irq", "rate"}},
    {"march_adds_the_march",
     {"--march"},
     {"detect", "banks", "databus", "address", "registers", "voices", "irq", "rate", "march"}},
    {"full_adds_the_march",
     {"--full"},
     {"detect", "banks", "databus", "address", "registers", "voices", "irq", "rate", "march"}},
    {"only_in_running_order", {"--only=rate,detect"}, {"detect", "rate"}},
    {"only_the_march", {"--only=march"}, {"march"}},
    {"only_and_the_march", {"--only=databus", "--march"}, {"databus", "march"}},
    {"march_before_only", {"--full", "--only=rate"}, {"rate", "march"}},
    {"only_names_the_march_too", {"--only=rate,march", "--march"}, {"rate", "march"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SelectedChecks, ::testing::ValuesIn(kSelections),
                         [](const ::testing::TestParamInfo<Selection>& info) { return info.param.name; });

// The mask has 32 bits, and shifting a 32-bit value by 32 or more is undefined in C++, so
// selected() has to refuse such an index by itself. 32 is the first one out of range and 1000 lies
// far beyond it.
TEST_F(CommandLineParse, ACheckBeyondTheTableIsNeverSelectedByOnly) {
    check::Options options;
    // All bits set, march on and the default true: everything that could speak for selecting a
    // check does, so a false can come only from the index.
    options.only = ~uint32_t{0};
    options.march = true;
    EXPECT_FALSE(check::selected(options, 32, true));
    EXPECT_FALSE(check::selected(options, 1000, true));
}

// Splits at newlines and drops them. Empty lines are kept and empty text gives no lines: "a\n\nb"
// becomes "a", "" and "b<no newline>".
Words linesOf(const std::string& text) {
    Words lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            // The mark makes a missing final newline visible: the line no longer equals the
            // expected text, where plain splitting would hide the difference.
            lines.push_back(text.substr(at) + "<no newline>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        // Steps over the newline. When it was the last character, at equals the size and the loop
        // ends without adding an empty line.
        at = end + 1;
    }
    return lines;
}

TEST_F(CommandLineParse, TheHelpOfEachPlatform) {
    for (CommandLinePlatform platform : platforms(On::Both)) {
        SCOPED_TRACE(nameOf(platform));
        useCommandLineOf(platform);
        // The result is dropped on purpose: this clears what was written earlier, so the next call
        // returns the help alone.
        takeOutput();
        check::printHelp();
        const std::string help = takeOutput();
        const Words lines = linesOf(help);
        // Fatal, because lines[0] below must not be read from an empty list.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], platform == CommandLinePlatform::Dos ? "Usage: GUSCHECK [OPTION]..."
                                                                 : "Usage: gus-check [OPTION]...");
        // At most 79 characters, so that a line does not reach the last column of an 80-column
        // text screen, where it could wrap.
        for (const std::string& line : lines) EXPECT_LT(line.size(), 80u) << line;
        for (const char* option : {"--only=NAME", "--list", "--march", "--full", "--json", "--help", "--version"})
            EXPECT_NE(help.find(option), std::string::npos) << option;
        // Searched in the whole text and not in lines, because the passage runs over a line break
        // and its newlines are part of what is checked.
        EXPECT_NE(help.find("Exit status: 0 no check failed, 1 bad command line, 2 a check failed,\n"
                            "3 no card found, 8 the platform failed.\n"),
                  std::string::npos);
        // Only Linux has SONDREL_CARD; only DOS the other spelling.
        const bool dos = platform == CommandLinePlatform::Dos;
        // Comparing with dos checks both directions at once: the name must be absent on DOS and
        // present on Linux. The checks below work the other way round, wanting their words on DOS
        // and nowhere in the Linux help.
        EXPECT_EQ(help.find("SONDREL_CARD") == std::string::npos, dos);
        for (const char* word : {"/ONLY=NAME,...", "/ONLY:NAME", "/ONLY NAME", "/LIST", "/MARCH", "/FULL", "/JSON",
                                 "/HELP", "/VERSION", "/? for this help", "in any case"})
            EXPECT_EQ(help.find(word) != std::string::npos, dos) << word;
        EXPECT_EQ(dos, help.find("ports") != std::string::npos);
    }
}

// Builds each expected line from the table of checks itself, so a new check needs no change here
// as long as its name fits the column.
TEST_F(CommandLineParse, TheListOfEachPlatform) {
    for (CommandLinePlatform platform : platforms(On::Both)) {
        SCOPED_TRACE(nameOf(platform));
        useCommandLineOf(platform);
        takeOutput();
        check::printList();
        const Words lines = linesOf(takeOutput());
        // Fatal, because the loop uses one index for both lists. It also catches a heading or a
        // blank line in the output, which would make the counts differ.
        ASSERT_EQ(lines.size(), check::allChecks().size());
        for (std::size_t i = 0; i < lines.size(); i++) {
            // The padding is 11 less the length of the name: "detect" has 6 letters and gets 5
            // spaces. A name of more than 11 characters would make that unsigned subtraction wrap.
            const check::CheckInfo& c = check::allChecks()[i];
            // The name, padded to ten columns, a space, the summary.
            std::string expected = std::string(c.name) + std::string(11 - c.name.size(), ' ') + std::string(c.summary);
            // Checks that do not run by default carry a hint, in the platform's own spelling,
            // naming the option that adds them.
            if (!c.byDefault) expected += platform == CommandLinePlatform::Dos ? " (with /MARCH)" : " (with --march)";
            EXPECT_EQ(lines[i], expected);
        }
    }
}

}  // namespace
}  // namespace check_test
