#include "Trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

char* putHex(char* out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out++ = kDigits[(value >> shift) & 0xF];
    return out;
}

// Writes all of it, through interrupted and partial writes; false with errno
// set when the file takes no more.
bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::size_t formatTraceLine(char* line, TraceOp op, uint16_t port, uint16_t value) {
    static constexpr const char* kNames[] = {"inb  ", "outb ", "inw  ", "outw "};
    const bool word = op == TraceOp::InWord || op == TraceOp::OutWord;
    std::memcpy(line, kNames[static_cast<int>(op)], 5);
    char* out = putHex(line + 5, port, port > 0xFFF ? 4 : 3);
    *out++ = ' ';
    out = word ? putHex(out, value, 4) : putHex(out, value & 0xFFu, 2);
    *out++ = '\n';
    return static_cast<std::size_t>(out - line);
}

TraceFile::TraceFile(const std::string& path)
    : path_(path),
      fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      rescue_(&TraceFile::rescue, this) {
    if (fd_ < 0) throw std::runtime_error("cannot write the trace file " + path + ": " + std::strerror(errno));
}

TraceFile::~TraceFile() { close(); }

void TraceFile::record(TraceOp op, uint16_t port, uint16_t value) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    if (kBufferBytes - used < kTraceLineMax) {
        drain();
        used = used_.load(std::memory_order_relaxed);
    }
    used += formatTraceLine(buffer_ + used, op, port, value);
    // The line is in the buffer before a signal handler can see it counted.
    std::atomic_signal_fence(std::memory_order_release);
    used_.store(used, std::memory_order_relaxed);
}

void TraceFile::drain() {
    SignalRescue::Hold hold;
    const std::size_t used = used_.load(std::memory_order_relaxed);
    if (fd_ >= 0 && !failed_ && !writeAll(fd_, buffer_, used)) fail(errno);
    used_.store(0, std::memory_order_relaxed);
}

void TraceFile::fail(int errorNumber) {
    if (failed_) return;
    error_ = "cannot write the trace file " + path_ + ": " + std::strerror(errorNumber);
    failed_ = true;
}

bool TraceFile::close() {
    if (fd_ >= 0) {
        drain();
        SignalRescue::Hold hold;
        if (::close(fd_) != 0) fail(errno);
        fd_ = -1;
    }
    return error_.empty();
}

void TraceFile::rescue(void* self) noexcept {
    auto* trace = static_cast<TraceFile*>(self);
    const std::size_t used = trace->used_.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (trace->fd_ >= 0 && !trace->failed_) writeAll(trace->fd_, trace->buffer_, used);
    trace->used_.store(0, std::memory_order_relaxed);
}

uint8_t TracingBackend::inb(uint16_t port) {
    const uint8_t value = inner_.inb(port);
    trace_.record(TraceOp::InByte, port, value);
    return value;
}

void TracingBackend::outb(uint16_t port, uint8_t value) {
    trace_.record(TraceOp::OutByte, port, value);
    inner_.outb(port, value);
}

uint16_t TracingBackend::inw(uint16_t port) {
    const uint16_t value = inner_.inw(port);
    trace_.record(TraceOp::InWord, port, value);
    return value;
}

void TracingBackend::outw(uint16_t port, uint16_t value) {
    trace_.record(TraceOp::OutWord, port, value);
    inner_.outw(port, value);
}

}  // namespace platform
