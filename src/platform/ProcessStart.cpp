#include "ProcessStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool outputClosed = false;
int wordCount = 0;
char** words = nullptr;

bool isClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// The lowest free descriptor is the one taken, so the closed ones are filled
// in order.
void fillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!isClosed(fd)) continue;
        if (fd == STDOUT_FILENO) outputClosed = true;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The C library passes the command line to its constructors as to main.
// Priority 101 runs before every constructor without one (static objects
// included).
__attribute__((constructor(101))) void atProcessStart(int argc, char** argv, char**) {
    fillClosedStandardDescriptors();
    if (argc > 0 && argv != nullptr) {
        wordCount = argc - 1;
        words = argv + 1;
    }
}

}  // namespace

bool standardOutputWasClosed() { return outputClosed; }

// A program may take words out of argv before it looks at them (as test
// frameworks do with their own options), leaving a null where the list now ends.
std::span<char* const> commandLineWords() {
    if (!words) return {};
    std::size_t count = 0;
    while (count < static_cast<std::size_t>(wordCount) && words[count] != nullptr) ++count;
    return std::span<char* const>(words, count);
}

}  // namespace platform
