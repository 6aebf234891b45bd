// Opening a sample file on Linux: never waits for a writer, and reads on
// through signals.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "OutputFiles.h"
#include "PlatformStatus.h"
#include "SampleOpen.h"

namespace {

// The player's own message names the file as typed; this line on stderr adds
// the name that was tried and why it failed.
std::FILE* refused(const char* path) {
    const int reason = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program_invocation_short_name, path, std::strerror(reason));
    errno = reason;
    return nullptr;
}

// A sample that is one of the run's own outputs (a link made after the
// start, say) would read back what the run writes into it: the run ends
// there, as at the start, and the file is left as it is.
void refuseIfAnOutput(int fd, const char* path) {
    struct stat file {};
    const char* output = fstat(fd, &file) == 0 ? platform::outputSettingOf(file) : nullptr;
    if (output == nullptr) return;
    close(fd);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the sample file %s is the output %s; refused, nothing was read\n",
                 program_invocation_short_name, path, output);
    std::exit(platform::kPlatformFailureStatus);
}

int descriptorOf(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

// The stream's own reads: one that a signal interrupts goes on, so that the
// player's fread never comes back short before the end of the file.
ssize_t readOn(void* cookie, char* buffer, size_t size) {
    while (true) {
        const ssize_t got = read(descriptorOf(cookie), buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

int closeFile(void* cookie) { return close(descriptorOf(cookie)); }

}  // namespace

std::FILE* SampleOpen(const char* path) {
    // Opened without blocking, then switched back to blocking reads: the open
    // of a FIFO does not wait for a writer, and its reads then end at once.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(path);
    refuseIfAnOutput(fd, path);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return refused(path);
    }
    cookie_io_functions_t io{};
    io.read = readOn;
    io.close = closeFile;
    std::FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "rb", io);
    if (stream == nullptr) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return refused(path);
    }
    return stream;
}
