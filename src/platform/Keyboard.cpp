#include "Keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(RawTerminal::enter(fd)) {}

Keyboard::~Keyboard() = default;

bool Keyboard::hit() { return pending_ || ended_ || readOne(false); }

int Keyboard::get() {
    if (!pending_ && !ended_) readOne(true);
    if (!pending_) return kEndOfInput;
    const unsigned char key = *pending_;
    pending_.reset();
    return key;
}

// Reads one byte into pending_, or notes the end of the input. Without wait it
// reads only when a byte (or the end) is there already.
bool Keyboard::readOne(bool wait) {
    while (true) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, wait ? -1 : 0);
        if (polled < 0 && errno == EINTR) {
            if (wait) continue;
            return false;
        }
        if (polled == 0) return false;
        unsigned char key;
        const ssize_t got = polled > 0 ? read(fd_, &key, 1) : -1;
        if (got == 1) {
            pending_ = key;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (!wait) return false;
            continue;
        }
        // The end of the input, or input that cannot be read at all: either
        // way no key will come.
        ended_ = true;
        return true;
    }
}

}  // namespace platform
