// A tiny program on the platform, for the end-to-end tests: it runs the
// commands given as its arguments, in order, through the real port functions
// and console services.
//
//   detect            DetectGUS, prints "base 0x..."
//   reset             GUSReset
//   outb=PORT,VALUE   outw=PORT,VALUE   port writes
//   inb=PORT          inw=PORT          port reads, print "in 0x.."
//   poke=ADDR,VALUE   GUSPoke, then GUSPeek, prints "peek 0x.."
//   say=TEXT          prints TEXT, no newline, no flush
//   ready             prints "ready" and flushes
//   kbhit             prints "hit N"
//   getch             prints "key N"
//   keys              takes keys until the end of input, then prints "end hit N"
//   delay=MS          delay
//   playing           explainPlayback, as the player calls it before a sample plays
//   block             reads one byte of stdin itself (no flush first)
//   await             waits (in real time) until kbhit sees a key, prints "hit"
//   byte              reads one byte of stdin itself, prints "byte N" (-1 at the end)
//   termstate         prints "raw 1" when stdin is a terminal without line editing and echo
//   exit=N            exit(N)
//   raise=SIGNAL      raise(SEGV, ABRT, INT, TERM or HUP)
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Console.h"
#include "GUS.h"
#include "Help.h"

namespace {

unsigned long number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

int signalNamed(const std::string& name) {
    if (name == "SEGV") return SIGSEGV;
    if (name == "ABRT") return SIGABRT;
    if (name == "INT") return SIGINT;
    if (name == "TERM") return SIGTERM;
    if (name == "HUP") return SIGHUP;
    return 0;
}

void run(const std::string& command) {
    const auto equals = command.find('=');
    const std::string name = command.substr(0, equals);
    const std::string argument = equals == std::string::npos ? "" : command.substr(equals + 1);
    const auto comma = argument.find(',');
    const auto first = static_cast<uint32_t>(number(argument.substr(0, comma)));
    const auto second = comma == std::string::npos ? 0u : static_cast<uint32_t>(number(argument.substr(comma + 1)));
    const auto port = static_cast<uint16_t>(first);

    if (name == "detect") {
        std::printf("base 0x%03x\n", DetectGUS());
    } else if (name == "reset") {
        GUSReset();
    } else if (name == "outb") {
        outportb(port, static_cast<uint8_t>(second));
    } else if (name == "outw") {
        outport(port, static_cast<uint16_t>(second));
    } else if (name == "inb") {
        std::printf("in 0x%02x\n", inportb(port));
    } else if (name == "inw") {
        std::printf("in 0x%04x\n", inport(port));
    } else if (name == "poke") {
        GUSPoke(first, static_cast<uint8_t>(second));
        std::printf("peek 0x%02x\n", GUSPeek(first));
    } else if (name == "say") {
        std::printf("%s", argument.c_str());
    } else if (name == "ready") {
        std::printf("ready\n");
        std::fflush(stdout);
    } else if (name == "kbhit") {
        std::printf("hit %d\n", kbhit());
        std::fflush(stdout);
    } else if (name == "getch") {
        std::printf("key %d\n", getch());
        std::fflush(stdout);
    } else if (name == "keys") {
        for (int key = getch(), n = 0; key >= 0 && n < 4096; key = getch(), ++n) std::printf("key %d\n", key);
        std::printf("end hit %d\n", kbhit());
    } else if (name == "delay") {
        delay(first);
    } else if (name == "playing") {
        explainPlayback();
    } else if (name == "block") {
        char byte;
        (void)!read(STDIN_FILENO, &byte, 1);
    } else if (name == "await") {
        while (!kbhit()) usleep(1000);
        std::printf("hit\n");
        std::fflush(stdout);
    } else if (name == "byte") {
        unsigned char byte;
        const bool got = read(STDIN_FILENO, &byte, 1) == 1;
        std::printf("byte %d\n", got ? byte : -1);
        std::fflush(stdout);
    } else if (name == "termstate") {
        termios now{};
        const bool raw = tcgetattr(STDIN_FILENO, &now) == 0 && !(now.c_lflag & (ICANON | ECHO));
        std::printf("raw %d\n", raw ? 1 : 0);
        std::fflush(stdout);
    } else if (name == "exit") {
        std::exit(static_cast<int>(first));
    } else if (name == "raise") {
        std::raise(signalNamed(argument));
    } else {
        std::fprintf(stderr, "platform_probe: unknown command %s\n", command.c_str());
        std::exit(100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) run(argv[i]);
    return 0;
}
