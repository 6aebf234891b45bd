#include "Trace.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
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

// SIGPIPE held while the trace is written, so that a reader that has gone
// is an error (EPIPE) rather than the end of the process.
class BrokenPipeHeld {
public:
    BrokenPipeHeld() {
        sigset_t pipe = brokenPipe();
        pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
    }
    ~BrokenPipeHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

    // Takes the SIGPIPE that a write to a reader that has gone left pending.
    static void takePending() {
        sigset_t pipe = brokenPipe();
        const timespec none{};
        sigtimedwait(&pipe, nullptr, &none);
    }

private:
    static sigset_t brokenPipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        return pipe;
    }

    sigset_t previous_;
};

int openForWriting(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot write the trace file " + path + ": " + std::strerror(errno));
    return fd;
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

TraceFile::TraceFile(const std::string& path) : TraceFile(openForWriting(path), path) {}

TraceFile::TraceFile(int fd, const std::string& path) : path_(path), fd_(fd), rescue_(&TraceFile::rescue, this) {
    struct stat st {};
    regularFile_ = fstat(fd_, &st) != 0 || S_ISREG(st.st_mode);
    // A reader that lags behind makes a write fail at once (EAGAIN) instead
    // of holding the program where no signal can end it.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

TraceFile::~TraceFile() { close(); }

void TraceFile::record(TraceOp op, uint16_t port, uint16_t value) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    if (kBufferBytes - used < kTraceLineMax) {
        // The last accesses of a run that a signal ends go in only while
        // there is room: the handler never waits for a reader.
        if (SignalRescue::ending()) return;
        drain();
        used = used_.load(std::memory_order_relaxed);
    }
    used += formatTraceLine(buffer_ + used, op, port, value);
    // The line is in the buffer before a signal handler can see it counted.
    std::atomic_signal_fence(std::memory_order_release);
    used_.store(used, std::memory_order_relaxed);
}

// Writes the lines from written_ to used, in writes that end at line ends,
// and counts each as it goes in; stops when the file takes no more.
int TraceFile::writeOut(std::size_t used) noexcept {
    std::size_t written = written_.load(std::memory_order_relaxed);
    while (written < used) {
        std::size_t chunk = used - written;
        if (!regularFile_ && chunk > PIPE_BUF) {
            chunk = PIPE_BUF;
            while (buffer_[written + chunk - 1] != '\n') --chunk;  // a line is far shorter than PIPE_BUF
        }
        const ssize_t n = write(fd_, buffer_ + written, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
        written_.store(written, std::memory_order_relaxed);
    }
    return 0;
}

// Nothing that ends the process may come between a write and its count;
// only while it waits for the reader are those signals let through.
void TraceFile::drain() {
    SignalRescue::Hold hold;
    BrokenPipeHeld pipeHeld;
    const std::size_t used = used_.load(std::memory_order_relaxed);
    while (fd_ >= 0 && !failed_) {
        const int error = writeOut(used);
        if (error == 0) break;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            pollfd ready{fd_, POLLOUT, 0};
            ppoll(&ready, 1, nullptr, &hold.before());
            continue;
        }
        if (error == EPIPE) BrokenPipeHeld::takePending();
        cutToWholeLines();
        fail(error);
    }
    written_.store(0, std::memory_order_relaxed);
    used_.store(0, std::memory_order_relaxed);
}

// A regular file that took only part of a line before it failed (a size
// limit, a full disk) is cut back to the last whole line. The lines before
// the buffer's are whole already: every drain writes out to a line end.
void TraceFile::cutToWholeLines() noexcept {
    if (!regularFile_) return;
    const std::size_t written = written_.load(std::memory_order_relaxed);
    std::size_t whole = written;
    while (whole > 0 && buffer_[whole - 1] != '\n') --whole;
    if (whole == written) return;
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end >= 0 && ftruncate(fd_, end - static_cast<off_t>(written - whole)) == 0)
        written_.store(whole, std::memory_order_relaxed);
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

// Adds what the file takes now, without waiting: a FIFO whose reader has
// stalled keeps the whole lines it already holds.
void TraceFile::rescue(void* self) noexcept {
    auto* trace = static_cast<TraceFile*>(self);
    if (trace->fd_ < 0 || trace->failed_) return;
    const std::size_t used = trace->used_.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    // A reader that has gone must not raise SIGPIPE in the middle of a handler.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    if (trace->writeOut(used) != 0) trace->cutToWholeLines();
    sigaction(SIGPIPE, &previous, nullptr);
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
