// Keys the diagnostic only looked at belong to whoever reads the input next,
// as on the console it was written for.
#include <gtest/gtest.h>

#include <string>

#include "Diagnostic.h"

namespace robustness_test {
namespace {

// The dump sees a key waiting before its first line and stops, status 2; the
// key and all after it are still there for the next program.
TEST(KeyThatStopsTheDump, StaysForTheNextReader) {
    ChildOptions launch = diagnostic();
    launch.program = "/bin/sh";
    launch.underTest = false;  // the shell is no program under test
    launch.args = {"-c", "\"$0\" -d >/dev/null; echo \"status $?\"; cat", SONDREL_EXECUTABLE};
    launch.inputBytes = "xyz";
    ChildProcess child(launch);
    const Ending end = child.finish();
    ASSERT_FALSE(end.hung);
    EXPECT_EQ(end.out, "status 2\nxyz");
    EXPECT_EQ(end.err, "");
}

}  // namespace
}  // namespace robustness_test
