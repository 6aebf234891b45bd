#include "SampleIO.h"

#include <cerrno>
#include <cstdlib>

void* SampleCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

// A read that a signal interrupts is no failure: it goes on for the rest, so
// that every block but the last stays whole (and 16-bit samples stay on their
// byte pairs).
std::size_t SampleRead(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (true) {
        errno = 0;
        done += std::fread(bytes + done * size, size, count - done, stream);
        if (done == count || std::feof(stream) || !std::ferror(stream) || errno != EINTR) return done;
        std::clearerr(stream);
    }
}

int SampleClose(std::FILE* stream) { return std::fclose(stream); }
