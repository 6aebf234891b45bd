// The scan follows getopt_long in "+" mode, as gus-check had it: a word of
// "--" and a name (with "=value" where it takes one) is a long option, an
// unambiguous prefix of a name stands for it, a value-taking option without
// "=" takes the next word whatever it is, "--" ends the options and so does
// the first word that is no option; what is left is an unexpected argument.
// The messages are the ones gus-check printed on getopt_long's findings.
//
// The text is compared byte by byte here rather than with std::string_view's
// operators, which may call memcmp and memchr: the DOS image links no C
// library, and the compiler may bring in only memcpy, memset and strlen.
#include "CommandLine.h"

#include <string_view>

#include "Checks.h"
#include "Platform.h"

namespace check {

namespace {

enum class OptionId { Only, List, March, Full, Json, Help, Version };

// How a word spells an option: "--only" everywhere, "/ONLY" on DOS.
enum class Spelling { Long, Dos };

struct OptionName {
    std::string_view name;     // after "--"; empty: no such long option
    std::string_view dosName;  // after "/", as the messages write it
    OptionId id;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {"only", "ONLY", OptionId::Only, true},           {"list", "LIST", OptionId::List, false},
    {"march", "MARCH", OptionId::March, false},       {"full", "FULL", OptionId::Full, false},
    {"json", "JSON", OptionId::Json, false},          {"help", "HELP", OptionId::Help, false},
    {"version", "VERSION", OptionId::Version, false}, {"", "?", OptionId::Help, false},  // /? only
};

// Options::only has a bit for each check.
constexpr std::size_t kMostChecks = 32;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with prefix (all of it, when whole), in any ASCII case
// when anyCase.
bool begins(std::string_view text, std::string_view prefix, bool anyCase, bool whole = false) {
    if (prefix.size() > text.size() || (whole && prefix.size() != text.size())) return false;
    for (std::size_t i = 0; i < prefix.size(); i++)
        if (anyCase ? folded(text[i]) != folded(prefix[i]) : text[i] != prefix[i]) return false;
    return true;
}

bool same(std::string_view a, std::string_view b, bool anyCase) { return begins(a, b, anyCase, true); }

std::string_view spelled(const OptionName& option, Spelling spelling) {
    return spelling == Spelling::Long ? option.name : option.dosName;
}

// The option a name stands for: the one it is, else the one it is a prefix
// of; none when it is a prefix of several (or of every one, when empty).
const OptionName* optionNamed(std::string_view name, Spelling spelling, bool anyCase) {
    const OptionName* found = nullptr;
    for (const OptionName& option : kOptions) {
        const std::string_view full = spelled(option, spelling);
        if (full.empty()) continue;
        if (same(full, name, anyCase)) return &option;
        if (begins(full, name, anyCase)) {
            if (found != nullptr) return nullptr;
            found = &option;
        }
    }
    return found;
}

// The first of separators in text, or text.size().
std::size_t firstOf(std::string_view text, std::string_view separators) {
    for (std::size_t i = 0; i < text.size(); i++)
        for (char s : separators)
            if (text[i] == s) return i;
    return text.size();
}

// A word of the command line in a message, cut to leave room for the rest.
constexpr std::size_t kLongestWord = 120;

void append(Parsed& parsed, std::size_t& used, std::string_view text) {
    for (char c : text)
        if (used + 1 < sizeof parsed.error) parsed.error[used++] = c;
}

Parsed failed(std::string_view before, std::string_view word, std::string_view after) {
    Parsed parsed;
    parsed.ok = false;
    std::size_t used = 0;
    append(parsed, used, before);
    if (word.size() <= kLongestWord) {
        append(parsed, used, word);
    } else {
        append(parsed, used, std::string_view(word.data(), kLongestWord - 3));
        append(parsed, used, "...");
    }
    append(parsed, used, after);
    return parsed;
}

// Adds the checks a comma-separated list names (empty names skipped) to
// parsed.options.only. False, with the error, for a name no check has or a
// list of no names.
bool addChecks(std::string_view list, Spelling spelling, bool anyCase, Parsed& parsed) {
    const bool dos = spelling == Spelling::Dos;
    bool any = false;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = at + firstOf(std::string_view(list.data() + at, list.size() - at), ",");
        const std::string_view name(list.data() + at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        const std::span<const CheckInfo> checks = allChecks();
        std::size_t i = 0;
        while (i < checks.size() && i < kMostChecks && !same(checks[i].name, name, anyCase)) i++;
        if (i == checks.size() || i == kMostChecks) {
            parsed = failed("unknown check '", name, dos ? "' (/LIST names them)" : "' (--list names them)");
            return false;
        }
        parsed.options.only |= uint32_t{1} << i;
        any = true;
    }
    if (!any) parsed = failed(dos ? "/ONLY" : "--only", "", " needs the names of one or more checks");
    return any;
}

void set(Options& options, OptionId id) {
    switch (id) {
        case OptionId::List: options.list = true; break;
        case OptionId::March:
        case OptionId::Full: options.march = true; break;
        case OptionId::Json: options.json = true; break;
        case OptionId::Help: options.help = true; break;
        case OptionId::Version: options.version = true; break;
        case OptionId::Only: break;
    }
}

}  // namespace

Parsed parseCommandLine(int argc, char* argv[]) {
    const bool dos = dosCommandLine();
    Parsed parsed;
    int at = 1;
    while (at < argc) {
        const std::string_view word = argv[at];
        if (same(word, "--", false)) {
            at++;
            break;
        }
        Spelling spelling = Spelling::Long;
        std::size_t lead = 2;  // the "--" or "/" before the name
        if (begins(word, "--", false)) {
        } else if (dos && begins(word, "/", false)) {
            spelling = Spelling::Dos;
            lead = 1;
        } else if (word.size() > 1 && word[0] == '-') {
            return failed("invalid option '", word, "'");
        } else {
            break;  // the first word that is no option ("-" is none)
        }
        at++;

        const std::string_view rest(word.data() + lead, word.size() - lead);
        const std::size_t nameEnd = firstOf(rest, spelling == Spelling::Dos ? "=:" : "=");
        const std::string_view name(rest.data(), nameEnd);
        const std::string_view typed(word.data(), lead + nameEnd);  // the word without its value
        const bool hasValue = nameEnd < rest.size();
        const OptionName* option = optionNamed(name, spelling, dos);
        if (option == nullptr)
            return spelling == Spelling::Dos ? failed("invalid option '", typed, "'")
                                             : failed("unrecognized or ambiguous option '", typed, "'");
        if (!option->takesValue) {
            if (hasValue)
                return failed(spelling == Spelling::Dos ? "option '/" : "option '--", spelled(*option, spelling),
                              "' takes no value");
            set(parsed.options, option->id);
            continue;
        }
        std::string_view value(rest.data() + nameEnd + 1, hasValue ? rest.size() - nameEnd - 1 : 0);
        if (!hasValue) {
            if (at == argc) return failed("option '", word, "' needs an argument");
            value = argv[at++];
        }
        if (!addChecks(value, spelling, dos, parsed)) return parsed;
    }
    if (at < argc) return failed("unexpected argument '", argv[at], "'");
    return parsed;
}

bool selected(const Options& options, std::size_t checkIndex, bool byDefault) {
    if (options.march && checkIndex < allChecks().size() && same(allChecks()[checkIndex].name, "march", false))
        return true;
    if (options.only != 0) return checkIndex < kMostChecks && (options.only >> checkIndex & 1u) != 0;
    return byDefault;
}

void printHelp() {
    writeOutput("Usage: ");
    writeOutput(programName());
    writeOutput(
        " [OPTION]...\n"
        "Check the GUS card check by check: detection, memory banks, data and address\n"
        "lines, registers, voices, interrupt pending bits, output rate, and (on request)\n"
        "a March C- memory test.\n"
        "\n"
        "  --only=NAME,...  run only the named checks (see --list)\n"
        "  --list           list the checks and exit\n"
        "  --march          add the march memory test to the checks\n"
        "  --full           the march as well; with no --only, every check\n"
        "  --json           write one JSON document instead of the text report\n"
        "  --help           show this help and exit\n"
        "  --version        show the version and exit\n"
        "\n");
    if (dosCommandLine())
        writeOutput(
            "Each option may also be written /ONLY=NAME,... /LIST /MARCH /FULL /JSON\n"
            "/HELP /VERSION, /? for this help, in any case, and cut short while it names\n"
            "one option only (/J is /JSON); /ONLY:NAME,... and /ONLY NAME,... are /ONLY=.\n"
            "The names of the checks may be written in any case too.\n"
            "\n"
            "The card is the one found on its ports, at a base of 0x210-0x260 (the first\n"
            "that answers the card's probe); any other card found there is a finding.\n");
    else
        writeOutput(
            "The card is the one SONDREL_CARD names, as for sondrel (the emulated card by\n"
            "default).\n");
    writeOutput(
        "\n"
        "Exit status: 0 no check failed, 1 bad command line, 2 a check failed,\n"
        "3 no card found, 8 the platform failed.\n");
}

void printList() {
    constexpr std::string_view kColumn = "           ";  // the names' column and the space after it
    const std::string_view marchNote = dosCommandLine() ? " (with /MARCH)" : " (with --march)";
    for (const CheckInfo& c : allChecks()) {
        writeOutput(c.name);
        writeOutput(c.name.size() < kColumn.size() ? std::string_view(kColumn.data(), kColumn.size() - c.name.size())
                                                   : std::string_view(" "));
        writeOutput(c.summary);
        if (!c.byDefault) writeOutput(marchNote);
        writeOutput("\n");
    }
}

}  // namespace check
