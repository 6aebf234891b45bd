// WAITS.COM: GUSCHECK.COM's platform on its own, for the tests. Each word
// of its command line is one call:
//   N        timedDelay(N), printed as "N ms: M us" with what the timer measured
//   dN       delay(N), printed as "delay N"
//   pN       N reads of port 80h, no card's: N microseconds of the machine's time
//   clock    clockMilliseconds()
//   terminal outputIsTerminal()
//   error    writeError() of two lines
//   break    breakPoint(), then "on"
//   name     programName()
#include <cstdio>

#include "GUSConsole.h"
#include "GUSPorts.h"
#include "Platform.h"

namespace {

uint32_t number(const char* word) {
    uint32_t value = 0;
    for (; *word >= '0' && *word <= '9'; word++) value = value * 10 + static_cast<uint32_t>(*word - '0');
    return value;
}

bool is(const char* word, const char* name) {
    for (; *word != '\0' && *word == *name; word++, name++) {
    }
    return *word == *name;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (*word >= '0' && *word <= '9') {
            const uint32_t ms = number(word);
            const uint32_t us = check::timedDelay(ms);
            std::printf("%lu ms: %lu us\n", static_cast<unsigned long>(ms), static_cast<unsigned long>(us));
        } else if (*word == 'd') {
            delay(number(word + 1));
            std::printf("delay %lu\n", static_cast<unsigned long>(number(word + 1)));
        } else if (*word == 'p') {
            for (uint32_t n = number(word + 1); n > 0; n--) (void)inportb(0x80);
        } else if (is(word, "clock")) {
            std::printf("clock %lu\n", static_cast<unsigned long>(check::clockMilliseconds()));
        } else if (is(word, "terminal")) {
            std::printf("terminal %d\n", check::outputIsTerminal() ? 1 : 0);
        } else if (is(word, "error")) {
            check::writeError("one\ntwo\n");
        } else if (is(word, "break")) {
            check::breakPoint();
            std::printf("on\n");
        } else if (is(word, "name")) {
            const std::string_view name = check::programName();
            check::writeOutput(name);
            check::writeOutput("\n");
        }
    }
    return 0;
}
