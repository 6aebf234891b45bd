// gus-check: grades the GUS card check by check.
//
// detect and banks run first whatever is asked, since every other check
// needs the card's base and the memory that answers; each check then runs
// to its end (a failed one does not stop the others) and the report is
// written once everything has run.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>

#include "Checks.h"
#include "CommandLine.h"
#include "GUS.h"
#include "Progress.h"
#include "Report.h"

namespace {

enum Status { Passed = 0, BadCommandLine = 1, CheckFailed = 2, NoCard = 3 };

void write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace check;
    auto parsed = parseCommandLine(argc, argv);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "gus-check: %s\nTry 'gus-check --help' for more information.\n", error->message.c_str());
        return BadCommandLine;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        printHelp();
        return Passed;
    }
    if (options.version) {
        std::printf("gus-check (SONDREL) " SONDREL_VERSION "\n");
        return Passed;
    }
    if (options.list) {
        printList();
        return Passed;
    }

    Progress progress(isatty(STDOUT_FILENO) == 1);
    Bench bench(progress);
    Report report;
    CheckResult detected = detect(bench);
    if (bench.base == 0) {
        report.checks.push_back(std::move(detected));
        write(options.json ? formatJson(report) : formatText(report));
        return NoCard;
    }
    GUSReset();
    CheckResult sized = banks(bench);
    report.card = CardFound{bench.base, bench.installedKB()};

    bool failed = false;
    for (const CheckInfo& c : allChecks()) {
        if (!selected(options, std::string(c.name), c.byDefault)) continue;
        CheckResult result = c.name == "detect"  ? std::move(detected)
                             : c.name == "banks" ? std::move(sized)
                                                 : c.run(bench);
        if (result.result == Result::Fail) failed = true;
        report.checks.push_back(std::move(result));
    }
    GUSReset();  // leave the card silent
    write(options.json ? formatJson(report) : formatText(report));
    return failed ? CheckFailed : Passed;
}
