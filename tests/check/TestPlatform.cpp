/*
 * Answers the check's calls from one shared struct that the tests set and read, so time moves only
 * when a test moves it: a wait goes to the bus and leaves the clock as it is.
 */
#include "TestPlatform.h"

#include <utility>

#include "CardBus.h"
#include "Platform.h"

namespace {

struct Platform {
    std::string errors;
    uint32_t now = 0;
    uint32_t longerPercent = 0;
    unsigned breaks = 0;
};

Platform platform;

}  // namespace

namespace check_test {

std::string takeErrors() { return std::exchange(platform.errors, {}); }
void setClockMilliseconds(uint32_t now) { platform.now = now; }
void advanceClock(uint32_t milliseconds) { platform.now += milliseconds; }
void setWaitsReportedLonger(uint32_t percent) { platform.longerPercent = percent; }
unsigned breakPoints() { return platform.breaks; }
void resetPlatform() {
    platform = Platform{};
    takeOutput();
}

}  // namespace check_test

namespace check {

bool outputIsTerminal() { return false; }
void flushOutput() {}
void writeError(std::string_view text) { platform.errors += text; }
uint32_t clockMilliseconds() { return platform.now; }
uint32_t timedDelay(uint32_t milliseconds) {
    check_test::waitOnTheBus(milliseconds);
    // The result is in thousandths of the unit passed in: 20 milliseconds with longerPercent at 5
    // give 20 * 1050 = 21000 instead of 20000.
    return milliseconds * (1000 + 10 * platform.longerPercent);
}
void breakPoint() { platform.breaks++; }

}  // namespace check
