// The stand-in parser (CommandLine.h): getopt_long, as gus-check has always
// parsed its command line on Linux.
#include "CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Checks.h"
#include "Line.h"
#include "Platform.h"

namespace check {

namespace {

enum Option { Only = 1, List, March, Full, Json, Help, Version };

constexpr option kOptions[] = {
    {"only", required_argument, nullptr, Only}, {"list", no_argument, nullptr, List},
    {"march", no_argument, nullptr, March},     {"full", no_argument, nullptr, Full},
    {"json", no_argument, nullptr, Json},       {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version}, {nullptr, 0, nullptr, 0},
};

// The check's index in allChecks(), or none.
int indexOf(const std::string& name) {
    const auto checks = allChecks();
    for (std::size_t i = 0; i < checks.size(); i++)
        if (checks[i].name == name) return static_cast<int>(i);
    return -1;
}

Parsed failed(const std::string& message) {
    Parsed parsed;
    parsed.ok = false;
    std::strncpy(parsed.error, message.c_str(), sizeof parsed.error - 1);
    return parsed;
}

}  // namespace

Parsed parseCommandLine(int argc, char* argv[]) {
    Parsed parsed;
    Options& options = parsed.options;
    optind = 0;  // a fresh scan, also for a second call
    opterr = 0;  // our own messages, in one form
    for (;;) {
        const int previous = optind ? optind : 1;
        const int o = getopt_long(argc, argv, "+:", kOptions, nullptr);
        if (o == -1) break;
        switch (o) {
            case Only: {
                std::stringstream names(optarg);
                std::string name;
                bool any = false;
                while (std::getline(names, name, ',')) {
                    if (name.empty()) continue;
                    const int index = indexOf(name);
                    if (index < 0) return failed("unknown check '" + name + "' (--list names them)");
                    options.only |= 1u << index;
                    any = true;
                }
                if (!any) return failed("--only needs the names of one or more checks");
                break;
            }
            case List: options.list = true; break;
            case March:
            case Full: options.march = true; break;
            case Json: options.json = true; break;
            case Help: options.help = true; break;
            case Version: options.version = true; break;
            case ':': return failed(std::string("option '") + argv[previous] + "' needs an argument");
            default: {
                const std::string word = previous < argc ? argv[previous] : "";
                // getopt_long names the flag it found when a value came with it.
                for (const option& known : kOptions)
                    if (known.name != nullptr && known.val == optopt && known.has_arg == no_argument)
                        return failed(std::string("option '--") + known.name + "' takes no value");
                if (word.rfind("--", 0) == 0) {
                    const std::string name = word.substr(0, word.find('='));
                    // getopt_long takes a prefix that fits several options as unknown, too.
                    return failed("unrecognized or ambiguous option '" + name + "'");
                }
                return failed("invalid option '" + word + "'");
            }
        }
    }
    if (optind < argc) return failed(std::string("unexpected argument '") + argv[optind] + "'");
    return parsed;
}

bool selected(const Options& options, std::size_t checkIndex, bool byDefault) {
    if (options.march && allChecks()[checkIndex].name == "march") return true;
    if (options.only != 0) return (options.only >> checkIndex) & 1;
    return byDefault;
}

void printHelp() {
    writeOutput(
        "Usage: gus-check [OPTION]...\n"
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
        "\n"
        "The card is the one SONDREL_CARD names, as for sondrel (the emulated card by\n"
        "default).\n"
        "\n"
        "Exit status: 0 no check failed, 1 bad command line, 2 a check failed,\n"
        "3 no card found, 8 the platform failed.\n");
}

void printList() {
    for (const CheckInfo& c : allChecks()) {
        Line line;
        line.text(c.name).padTo(10).text(" ").text(c.summary).text(c.byDefault ? "" : " (with --march)").text("\n");
        writeOutput(line.view());
    }
}

}  // namespace check
