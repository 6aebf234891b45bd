// The start and the end of the run (see Start.h).
//
// A setting that cannot be had ends the run when it first needs the card (a
// port function, delay, the keyboard), so that a run that never does (help,
// a version, a refused command line) is not stopped by it.
//
// Nothing touches a port or a console service from another file's static
// initializer or destructor: the programs that link the platform (the
// diagnostic, gus-check, the platform probe of the tests, the port
// benchmarks) make every access between the start of main and its end. So
// the port path needs no stand-in before the start or after the end: it
// reaches the run's own back end, which the start-up object sets from its
// constructor to its destructor.

#include "Start.h"

#include <errno.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "PlatformStatus.h"
#include "PrivilegeDrop.h"
#include "ProcessStart.h"
#include "Settings.h"

constinit card::Card* platform::directCard = nullptr;
constinit card::Renderer* platform::renderedCard = nullptr;
constinit platform::Backend* platform::backend = nullptr;

namespace {

using platform::backend;
using platform::directCard;
using platform::renderedCard;

platform::Runtime* runtime = nullptr;
std::string badSetting;  // why SONDREL_CARD cannot be had; empty when it can

// One line, whatever a setting or a path holds: control characters shown
// escaped.
std::string printable(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kDigits[] = "0123456789abcdef";
            line += "\\x";
            line += kDigits[byte >> 4];
            line += kDigits[byte & 0xF];
        } else {
            line += c;
        }
    }
    return line;
}

[[noreturn]] void failStart(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, printable(message).c_str());
    std::exit(platform::kPlatformFailureStatus);
}

// The run's platform, for a service that needs the card's settings: a bad
// setting ends the run here.
platform::Runtime& run() {
    if (!runtime) failStart(badSetting);
    return *runtime;
}

// What the port functions reach until the card is first touched.
class FirstTouch final : public platform::Backend {
public:
    uint8_t inb(uint16_t port) override { return reach().inb(port); }
    void outb(uint16_t port, uint8_t value) override { reach().outb(port, value); }
    uint16_t inw(uint16_t port) override { return reach().inw(port); }
    void outw(uint16_t port, uint16_t value) override { reach().outw(port, value); }
    void delay(uint32_t milliseconds) override { reach().delay(milliseconds); }

    // The run's own back end, once the card has been touched; a file that
    // cannot be had then ends the run.
    static platform::Backend& reach() {
        platform::Runtime& platform = run();
        if (!platform.touched()) {
            std::string failure;
            try {
                platform.touch();
            } catch (const std::exception& thrown) {
                failure = thrown.what();
            }
            if (!failure.empty()) failStart(failure);
        }
        directCard = platform.directCard();
        renderedCard = platform.renderedCard();
        backend = &platform.backend();
        return *backend;
    }
};
constinit FirstTouch firstTouch;

// Output the program printed that never arrived (a full disk, a closed
// terminal, no standard output at all) makes a run fail like any other
// platform failure.
std::optional<std::string> lostOutput() {
    if (platform::standardOutputWasClosed()) {
        std::fflush(stdout);  // into /dev/null, which stood in for it
        return std::string("cannot write standard output: ") + std::strerror(EBADF);
    }
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return std::nullopt;
    std::string line = "cannot write standard output";
    if (errno != 0) line += std::string(": ") + std::strerror(errno);
    return line;
}

class Startup {
public:
    Startup() {
        // A file that reaches the size limit fails its write (EFBIG) and the
        // run ends as on a full disk, with one line, instead of being killed
        // without a word.
        std::signal(SIGXFSZ, SIG_IGN);
        const char* setting = std::getenv("SONDREL_CARD");
        auto parsed = platform::parseSettings(setting ? setting : "");
        backend = &firstTouch;
        // The run ends outside the handler, so that exit leaves no exception
        // object behind.
        std::string failure;
        try {
            if (auto* complaint = std::get_if<platform::SettingsError>(&parsed)) {
                badSetting = complaint->message;
                // Whatever the setting meant, this run will reach no card:
                // it needs no privilege either.
                platform::dropCapabilitiesForTheEmulatedCard();
                return;
            }
            runtime = new platform::Runtime(std::get<platform::Settings>(parsed));
        } catch (const std::exception& thrown) {
            failure = thrown.what();
        }
        if (!runtime && badSetting.empty()) failStart(failure);
    }

    // Output, a capture or a trace that could not be written turns the run's
    // status into the platform's.
    ~Startup() {
        directCard = nullptr;
        renderedCard = nullptr;
        backend = nullptr;
        const auto lost = lostOutput();
        std::vector<std::string> failures;
        if (runtime) failures = runtime->finish();
        if (lost) failures.insert(failures.begin(), *lost);
        delete runtime;
        runtime = nullptr;
        if (failures.empty()) return;
        for (const auto& failure : failures) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, printable(failure).c_str());
        }
        std::fflush(nullptr);
        _exit(platform::kPlatformFailureStatus);
    }
};

Startup startup;

}  // namespace

platform::Runtime& platform::running() {
    if (!runtime && !badSetting.empty()) failStart(badSetting);
    if (!runtime) {
        std::fprintf(stderr, "%s: the platform was used outside the run\n", program_invocation_short_name);
        std::abort();
    }
    return *runtime;
}

platform::Runtime& platform::runOrEnd() { return run(); }

platform::Runtime& platform::touchCard() {
    FirstTouch::reach();
    return *runtime;
}
