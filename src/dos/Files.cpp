// The sample files: opened for reading only (int 21h AH=3Dh), read through
// AH=3Fh, closed through AH=3Eh. Reading has no buffer of its own: fread
// goes straight to DOS into the caller's block.
#include <cstdio>

#include "DosCalls.h"

namespace {

constexpr int kMaxStreams = 4;
constexpr int kInUse = 1;
constexpr int kAtEnd = 2;   // a read ran into the end of the file
constexpr int kFailed = 4;  // a read failed

// Of the C library's FILE, only the handle and the flags are used here.
FILE streams[kMaxStreams];

}  // namespace

FILE* fopen(const char* path, const char* mode) {
    if (mode[0] != 'r' || (mode[1] != '\0' && (mode[1] != 'b' || mode[2] != '\0'))) return nullptr;
    for (FILE& stream : streams) {
        if (stream._flags & kInUse) continue;
        const dos::Answer opened = dos::callDos(0x3D00, 0, 0, dos::offsetOf(path));
        if (opened.failed) return nullptr;
        stream._fileno = opened.ax;
        stream._flags = kInUse;
        return &stream;
    }
    return nullptr;
}

// Reads on until the count is whole, the file ends (a read that returns
// nothing) or a read fails.
size_t fread(void* data, size_t size, size_t count, FILE* stream) {
    if (size == 0 || count == 0) return 0;
    if (count > 0xFFFFu / size) return 0;
    uint8_t* at = static_cast<uint8_t*>(data);
    uint16_t wanted = static_cast<uint16_t>(size * count);
    uint16_t got = 0;
    while (got < wanted) {
        const dos::Answer read = dos::readHandle(static_cast<uint16_t>(stream->_fileno), at + got, wanted - got);
        if (read.failed) {
            stream->_flags |= kFailed;
            break;
        }
        if (read.ax == 0) {
            stream->_flags |= kAtEnd;
            break;
        }
        got = static_cast<uint16_t>(got + read.ax);
    }
    return got / size;
}

int feof(FILE* stream) noexcept { return (stream->_flags & kAtEnd) != 0; }

int fclose(FILE* stream) {
    const dos::Answer closed = dos::callDos(0x3E00, static_cast<uint16_t>(stream->_fileno));
    stream->_flags = 0;
    return closed.failed ? EOF : 0;
}
