// gus-check: grades the GUS card check by check.
//
// detect and banks run first whatever is asked, since every other check
// needs the card's base and the memory that answers; the card's line then
// goes out, and each check runs to its end (a failed one does not stop the
// others) and has its lines written as soon as it has run, then the last
// line. On a terminal the lines thus appear as the checks end, a check's
// progress line wiped before its own lines. The same source for Linux and
// for DOS: everything goes through the platform's seam (Platform.h).
#include "Checks.h"
#include "CommandLine.h"
#include "GUS.h"
#include "Line.h"
#include "Platform.h"
#include "Progress.h"
#include "Report.h"

namespace {

enum Status { Passed = 0, BadCommandLine = 1, CheckFailed = 2, NoCard = 3 };

// Static: the DOS stack is a few KB. detect's and banks' results wait for
// the card's line; every later check writes into detect's in turn, which
// is written (or not asked for) by then: detect is the first check.
check::CheckResult detected, sized;

}  // namespace

int main(int argc, char* argv[]) {
    using namespace check;
    const Parsed parsed = parseCommandLine(argc, argv);
    if (!parsed.ok) {
        // One Line holds both: a name of a few letters, the error's 191 at most and the hint.
        Line message;
        message.text(programName()).text(": ").text(parsed.error).text("\n");
        message.text("Try '").text(programName()).text(dosCommandLine() ? " /?" : " --help");
        writeError(message.text("' for more information.\n").view());
        return BadCommandLine;
    }
    const Options& options = parsed.options;
    if (options.help) {
        printHelp();
        return Passed;
    }
    if (options.version) {
        writeOutput(Line().text(programName()).text(" (SONDREL) " SONDREL_VERSION "\n").view());
        return Passed;
    }
    if (options.list) {
        printList();
        return Passed;
    }

    Progress progress(outputIsTerminal());
    Bench bench(progress);
    Report report;
    detect(bench, detected);
    if (bench.base == 0) {
        beginReport(report, options.json, std::nullopt);
        reportCheck(report, detected);
        endReport(report);
        return NoCard;
    }
    GUSReset();
    banks(bench, sized);
    beginReport(report, options.json, CardFound{bench.base, bench.installedKB()});

    bool failed = false;
    const auto checks = allChecks();
    for (std::size_t i = 0; i < checks.size(); i++) {
        const CheckInfo& c = checks[i];
        if (!selected(options, i, c.byDefault)) continue;
        const CheckResult* result = &detected;
        if (c.run == banks)
            result = &sized;
        else if (c.run != detect)
            c.run(bench, detected);
        if (result->result == Result::Fail) failed = true;
        reportCheck(report, *result);
    }
    GUSReset();  // leave the card silent
    endReport(report);
    return failed ? CheckFailed : Passed;
}
