/*
 * Two variables join the test's side to the check's: the chosen platform decides how the check's
 * questions about its command line are answered, and written output gathers in one string until a
 * test takes it.
 */
#include "ParsePlatform.h"

#include "Platform.h"

namespace check_test {
namespace {

CommandLinePlatform platform = CommandLinePlatform::Linux;
std::string output;

}  // namespace

void useCommandLineOf(CommandLinePlatform chosen) { platform = chosen; }

std::string takeOutput() {
    std::string taken;
    taken.swap(output);
    return taken;
}

}  // namespace check_test

namespace check {

bool dosCommandLine() { return check_test::platform == check_test::CommandLinePlatform::Dos; }

std::string_view programName() {
    return check_test::platform == check_test::CommandLinePlatform::Dos ? "GUSCHECK" : "gus-check";
}

void writeOutput(std::string_view text) { check_test::output.append(text); }

}  // namespace check
