// Standard output, standard error and the keyboard of the DOS programs.
//
// Standard output is handle 1 in text mode, as a DOS C runtime writes it:
// every "\n" goes out as "\r\n". It gathers in a buffer. Into a file the
// buffer goes when it fills, at fflush and at the end; on the console (a
// device) also at the end of every printf or fwrite that ends a line and at
// every showProgress, so that each progress line shows as it is printed, in
// one write.
//
// Keys are int 21h AH=0Bh (is one waiting) and AH=07h (take it, no echo),
// so they come from the keyboard or from redirected input alike. Redirected
// from a file, the input's end counts as a key always waiting, and taking
// it returns -1 at once: no run waits for a key that cannot come.
//
// A Ctrl-C or Ctrl-Break ends the run (DosRuntime.h) at the end of printf,
// fwrite and showProgress, after kbhit's look at the keyboard and after
// delay's wait: in every pass of the test's progress, the dump and the player. DOS
// hands a Ctrl-C typed at the keyboard to the handler when it checks the
// keyboard (AH=0Bh) or writes to the screen; a key read through AH=07h
// comes as the key code 3, which counts the same from the next of those
// points on.
#include <cstdarg>
#include <cstdio>

#include "Console.h"
#include "DosCalls.h"
#include "DosRuntime.h"
#include "Format.h"

namespace {

constexpr uint16_t kInputHandle = 0;
constexpr uint16_t kOutputHandle = 1;
constexpr uint16_t kErrorHandle = 2;
constexpr uint16_t kBufferBytes = 512;
constexpr uint16_t kErrorBufferBytes = 256;
constexpr int kCtrlC = 3;

char buffer[kBufferBytes];
uint16_t used;
bool outputToDevice;
bool inputFromFile;
bool outputLost;
bool lineInPrintf;

void drain() {
    if (used == 0) return;
    const dos::Answer wrote = dos::writeHandle(kOutputHandle, buffer, used);
    if (wrote.failed || wrote.ax != used) outputLost = true;
    used = 0;
}

void putRaw(char c) {
    if (used == kBufferBytes) drain();
    buffer[used++] = c;
}

void put(char c) {
    if (c == '\n') {
        putRaw('\r');
        lineInPrintf = true;
    }
    putRaw(c);
}

bool keyWaiting() { return static_cast<uint8_t>(dos::callDos(0x0B00).ax) != 0; }

}  // namespace

namespace {
FILE outputStream;  // only its address counts: the program writes no other stream
}  // namespace

FILE* stdout = &outputStream;

void dos::startConsole() {
    outputToDevice = dos::isDevice(kOutputHandle);
    inputFromFile = !dos::isDevice(kInputHandle);
}

bool dos::drainConsole() {
    drain();
    return !outputLost;
}

bool dos::outputIsDevice() { return outputToDevice; }

void dos::writeError(const char* line) {
    uint16_t length = 0;
    while (line[length] != '\0') length++;
    dos::writeHandle(kErrorHandle, line, length);
}

void dos::writeProgramError(const char* line) {
    char text[kErrorBufferBytes];
    uint16_t length = 0;
    const auto append = [&](const char* from) {
        for (; *from != '\0' && length < kErrorBufferBytes; from++) text[length++] = *from;
    };
    append(dos::programName);
    append(": ");
    append(line);
    dos::writeHandle(kErrorHandle, text, length);
}

void dos::writeErrorText(const char* text, size_t length) {
    char piece[kErrorBufferBytes];
    uint16_t used = 0;
    for (size_t i = 0; i < length; i++) {
        if (used + 2 > kErrorBufferBytes) {
            dos::writeHandle(kErrorHandle, piece, used);
            used = 0;
        }
        if (text[i] == '\n') piece[used++] = '\r';
        piece[used++] = text[i];
    }
    if (used > 0) dos::writeHandle(kErrorHandle, piece, used);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    lineInPrintf = false;
    const int written = dos::formatText(put, format, args);
    va_end(args);
    if (outputToDevice && lineInPrintf) drain();
    dos::endIfBroken();
    return written;
}

// Only standard output is written; another stream takes nothing.
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (stream != stdout) return 0;
    lineInPrintf = false;
    const char* bytes = static_cast<const char*>(data);
    for (size_t i = 0; i < size * count; i++) put(bytes[i]);
    if (outputToDevice && lineInPrintf) drain();
    dos::endIfBroken();
    return count;
}

// Only standard output is ever written; every other stream has nothing to flush.
int fflush(FILE* stream) {
    if (stream == stdout || stream == nullptr) drain();
    return outputLost ? EOF : 0;
}

void showProgress() {
    if (outputToDevice) drain();
    dos::endIfBroken();
}

int kbhit() {
    const bool waiting = keyWaiting();
    dos::endIfBroken();
    return waiting || inputFromFile ? 1 : 0;
}

int getch() {
    drain();
    if (inputFromFile && !keyWaiting()) return -1;
    const int key = static_cast<uint8_t>(dos::callDos(0x0700).ax);
    if (key == kCtrlC && !inputFromFile) dos::noteBreak();
    return key;
}

// SONDREL.COM's wait: one BIOS wait of the whole length; a BIOS without the
// wait (before the AT) makes no pause at all. Weak: GUSCHECK.COM, whose
// checks measure their waits, has its own (CheckPlatform.cpp).
[[gnu::weak]] void delay(uint32_t milliseconds) {
    drain();
    dos::biosWait(milliseconds * 1000);
    dos::endIfBroken();
}
