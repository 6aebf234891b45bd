// The keyboard of the diagnostic: one key at a time from an input file
// descriptor, standard input in the program.
//
// On a terminal the keyboard is raw (no line editing) and silent (no echo)
// for the life of the object (see RawTerminal). Any other input (a pipe, a
// file, /dev/null) is a stream of keys, one per byte, in order. At the end of
// the input a key is always waiting and get() returns kEndOfInput at once, so
// that no run waits for a key that cannot come.
#pragma once

#include <chrono>
#include <memory>

#include "RawTerminal.h"

namespace platform {

class Keyboard {
public:
    static constexpr int kEndOfInput = -1;

    explicit Keyboard(int fd);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool hit();  // a key waiting, or the input at its end; takes no key, so it stays in the input
    int get();   // takes exactly one key, waiting for it; kEndOfInput after the last one

    bool rawMode() const { return terminal_ != nullptr; }  // this object holds the terminal raw

    // The program has looked at the keyboard: hit() or get() was called at
    // least once. awaitKey() does not count.
    bool lookedAt() const { return lookedAt_; }

    // Waits, up to the limit, while a key may still come: on a terminal, or
    // on a pipe that is still open and empty. Returns as soon as a key is
    // waiting or the input has ended, and at once when either is so already
    // (a regular file, /dev/null, a closed pipe). Takes no key.
    void awaitKey(std::chrono::milliseconds limit);

private:
    bool keyWaiting();  // hit() without counting as a look

    int fd_;
    std::unique_ptr<RawTerminal> terminal_;
    bool ended_ = false;
    bool lookedAt_ = false;
};

}  // namespace platform
