// The program's port functions and console services, and the start of the
// platform.
//
// Both sets of free functions live in this one file so that a program that
// uses either (every program that links libgus uses the port functions) also
// gets the start-up object below: it reads SONDREL_CARD, builds the back end
// and sets up the keyboard before main runs, and ends them after main, on a
// return from main and on exit with any status alike.
//
// The port path is one load, one test and one call into the card when the
// emulated card runs without a trace; the trace and the ports back end go
// through the Backend interface.

#include "PortLayer.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Console.h"
#include "GUSPorts.h"
#include "Settings.h"

namespace {

enum class Stage { NotStarted, Running, Ended };

Stage stage = Stage::NotStarted;
platform::Runtime* runtime = nullptr;

[[noreturn]] void failStart(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(message.size()),
                 message.data());
    std::exit(platform::kPlatformFailureStatus);
}

platform::Runtime& start() {
    const char* setting = std::getenv("SONDREL_CARD");
    auto parsed = platform::parseSettings(setting ? setting : "");
    if (auto* complaint = std::get_if<platform::SettingsError>(&parsed)) failStart(complaint->message);
    try {
        runtime = new platform::Runtime(std::get<platform::Settings>(parsed));
    } catch (const std::exception& failure) {
        failStart(failure.what());
    }
    stage = Stage::Running;
    return *runtime;
}

// Stands in for the back end until the platform has started, so that a port
// access made before (from another file's static initializer) starts it
// instead of finding nothing there.
class NotStarted final : public platform::Backend {
public:
    constexpr NotStarted() = default;
    uint8_t inb(uint16_t port) override { return platform::running().backend().inb(port); }
    void outb(uint16_t port, uint8_t value) override { platform::running().backend().outb(port, value); }
    uint16_t inw(uint16_t port) override { return platform::running().backend().inw(port); }
    void outw(uint16_t port, uint16_t value) override { platform::running().backend().outw(port, value); }
    void delay(uint32_t milliseconds) override { platform::running().backend().delay(milliseconds); }
};

// After the end (another file's static destructor): an empty bus, and no wait.
class Ended final : public platform::Backend {
public:
    constexpr Ended() = default;
    uint8_t inb(uint16_t) override { return 0xFF; }
    void outb(uint16_t, uint8_t) override {}
    uint16_t inw(uint16_t) override { return 0xFFFF; }
    void outw(uint16_t, uint16_t) override {}
    void delay(uint32_t) override {}
};

constinit NotStarted notStarted;
constinit Ended ended;
constinit card::Card* directCard = nullptr;
constinit platform::Backend* backend = &notStarted;

// Output the program printed that never arrived (a full disk, a closed
// terminal) makes a run fail like any other platform failure.
std::optional<std::string> lostOutput() {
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
        platform::Runtime& started = platform::running();
        directCard = started.directCard();
        backend = &started.backend();
    }

    // Output, a capture or a trace that could not be written turns the run's
    // status into the platform's.
    ~Startup() {
        directCard = nullptr;
        backend = &ended;
        if (stage != Stage::Running) return;
        stage = Stage::Ended;
        const auto lost = lostOutput();
        auto failures = runtime->finish();
        if (lost) failures.insert(failures.begin(), *lost);
        delete runtime;
        runtime = nullptr;
        if (failures.empty()) return;
        for (const auto& failure : failures) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure.c_str());
        }
        std::fflush(nullptr);
        _exit(platform::kPlatformFailureStatus);
    }
};

Startup startup;

// The platform for a console call; null once the run has ended.
platform::Runtime* console() { return stage == Stage::Ended ? nullptr : &platform::running(); }

}  // namespace

platform::Runtime& platform::running() {
    if (stage == Stage::NotStarted) return start();
    if (stage == Stage::Ended) {
        std::fprintf(stderr, "%s: the platform was used after the end of the run\n", program_invocation_short_name);
        std::abort();
    }
    return *runtime;
}

uint8_t inportb(uint16_t port) {
    if (directCard) [[likely]] return directCard->inb(port);
    return backend->inb(port);
}

void outportb(uint16_t port, uint8_t value) {
    if (directCard) [[likely]] return directCard->outb(port, value);
    backend->outb(port, value);
}

uint16_t inport(uint16_t port) {
    if (directCard) [[likely]] return directCard->inw(port);
    return backend->inw(port);
}

void outport(uint16_t port, uint16_t value) {
    if (directCard) [[likely]] return directCard->outw(port, value);
    backend->outw(port, value);
}

// After the end of the run no key can come: one is always "waiting", and
// taking it returns at once.
int kbhit() {
    platform::Runtime* run = console();
    return !run || run->keyboard().hit() ? 1 : 0;
}

int getch() {
    std::fflush(stdout);
    platform::Runtime* run = console();
    return run ? run->keyboard().get() : platform::Keyboard::kEndOfInput;
}

void delay(uint32_t milliseconds) {
    std::fflush(stdout);
    backend->delay(milliseconds);
}
