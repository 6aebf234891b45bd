// gus-check: grades the GUS card check by check.
//
// detect and banks run first whatever is asked, since every other check
// needs the card's base and the memory that answers; each check then runs
// to its end (a failed one does not stop the others) and the report is
// written once everything has run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "Checks.h"
#include "CommandLine.h"
#include "GUS.h"
#include "Platform.h"
#include "Progress.h"
#include "Report.h"

namespace {

enum Status { Passed = 0, BadCommandLine = 1, CheckFailed = 2, NoCard = 3 };

// In pieces far smaller than the stream's buffer, and flushed only at the
// end of the run: output that cannot be written then fails the run with the
// system's reason (a write that bypassed the buffer, or a flush here, would
// leave it none to give).
void write(const std::string& text) {
    constexpr std::size_t kPiece = 512;
    for (std::size_t at = 0; at < text.size(); at += kPiece)
        std::fwrite(text.data() + at, 1, std::min(kPiece, text.size() - at), stdout);
}

}  // namespace

// The Linux side of the platform seam that the command line needs.
namespace check {
std::string_view programName() { return "gus-check"; }
bool dosCommandLine() { return false; }
void writeOutput(std::string_view text) { write(std::string(text)); }
}  // namespace check

int main(int argc, char* argv[]) {
    using namespace check;
    const Parsed parsed = parseCommandLine(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "gus-check: %s\nTry 'gus-check --help' for more information.\n", parsed.error);
        return BadCommandLine;
    }
    const Options& options = parsed.options;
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
    for (std::size_t i = 0; i < allChecks().size(); i++) {
        const CheckInfo& c = allChecks()[i];
        if (!selected(options, i, c.byDefault)) continue;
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
