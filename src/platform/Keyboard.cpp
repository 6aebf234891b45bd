#include "Keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(RawTerminal::enter(fd)) {}

Keyboard::~Keyboard() = default;

// Only looks: the key stays in the input, for get() or for whatever reads the
// input after this program. Readable means a key or the end of the input (a
// pipe whose writer has gone, a file read to its end, a terminal hung up);
// either way get() returns at once.
bool Keyboard::hit() {
    lookedAt_ = true;
    return keyWaiting();
}

bool Keyboard::keyWaiting() {
    if (ended_) return true;
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

void Keyboard::awaitKey(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!keyWaiting()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // Readable covers a key and the end alike; the look above tells them apart.
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    }
}

int Keyboard::get() {
    lookedAt_ = true;
    while (!ended_) {
        unsigned char key;
        const ssize_t got = read(fd_, &key, 1);
        if (got == 1) return key;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input left non-blocking by another program: wait here.
            pollfd ready{fd_, POLLIN, 0};
            poll(&ready, 1, -1);
            continue;
        }
        // The end of the input, or input that cannot be read at all: either
        // way no key will come.
        ended_ = true;
    }
    return kEndOfInput;
}

}  // namespace platform
