// The port trace: one line per port access, in the order of the accesses.
//
//   outb 0x323 0x43
//   outw 0x324 0x0000
//   inb  0x327 0xaa
//
// The operation padded to four characters, the port as 0x and three
// hexadecimal digits (four for ports above 0xfff), the value as 0x and two
// (byte) or four (word) digits, all lower case. The emulated card and the
// ports back end write the same lines, so two traces compare with diff.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Backend.h"
#include "SignalRescue.h"

namespace platform {

enum class TraceOp { InByte, OutByte, InWord, OutWord };

// Formats one trace line, newline included, into line (at least
// kTraceLineMax bytes); returns its length.
inline constexpr std::size_t kTraceLineMax = 20;
std::size_t formatTraceLine(char* line, TraceOp op, uint16_t port, uint16_t value);

// The trace file. Lines gather in a buffer that goes to the file whenever it
// fills, when the file is closed, and when a signal ends the process.
//
// The file only ever holds whole lines from the start of the trace, even
// when it is a FIFO or a terminal: into anything but a regular file the lines
// go in writes of at most PIPE_BUF bytes, which a pipe takes whole or not at
// all; a regular file that takes only part of a line before it fails (a size
// limit, a full disk) is cut back to the last whole line. While the reader of
// a FIFO lags behind, the program waits with the
// signals that end it let through, so that Ctrl-C and the like end it at
// once; the rescue then adds what the reader still has room for. A reader
// that has gone (EPIPE) fails the trace like a full disk instead of ending
// the process by SIGPIPE.
class TraceFile {
public:
    // Creates or truncates the file; throws std::runtime_error with one line
    // naming the path when it cannot be opened for writing.
    explicit TraceFile(const std::string& path);
    // Takes over fd, open for writing where the trace is to start; path names
    // the file in messages.
    TraceFile(int fd, const std::string& path);
    ~TraceFile();  // closes (see close)
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void record(TraceOp op, uint16_t port, uint16_t value);

    // Writes out the buffer and closes the file. Returns false, with one line
    // in error(), when any part of the trace could not be written. Lines
    // recorded after a failure or after close are dropped.
    bool close();
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    void drain();
    int writeOut(std::size_t used) noexcept;  // 0, or the errno that stopped it
    void fail(int errorNumber);               // keeps the first failure only
    void cutToWholeLines() noexcept;
    static void rescue(void* self) noexcept;

    std::string path_;
    int fd_ = -1;
    bool regularFile_ = true;
    std::string error_;
    volatile bool failed_ = false;  // error_ is set; for the rescue, which cannot look at a string
    // Lines up to used_ are whole; those before written_ are in the file.
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> written_{0};
    char buffer_[kBufferBytes];
    SignalRescue rescue_;
};

// A back end that writes a trace line for every access it passes on.
class TracingBackend final : public Backend {
public:
    TracingBackend(Backend& inner, TraceFile& trace) : inner_(inner), trace_(trace) {}

    uint8_t inb(uint16_t port) override;
    void outb(uint16_t port, uint8_t value) override;
    uint16_t inw(uint16_t port) override;
    void outw(uint16_t port, uint16_t value) override;
    void delay(uint32_t milliseconds) override { inner_.delay(milliseconds); }

private:
    Backend& inner_;
    TraceFile& trace_;
};

}  // namespace platform
