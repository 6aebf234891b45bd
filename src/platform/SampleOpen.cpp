// Opening a sample file on Linux: never waits for a writer.
#include <fcntl.h>
#include <unistd.h>

#include "SampleOpen.h"

std::FILE* SampleOpen(const char* path) {
    // Opened without blocking, then switched back to blocking reads: the open
    // of a FIFO does not wait for a writer, and its reads then end at once.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) close(fd);
    return stream;
}
