/*
 * Gathers the card's frames in memory and passes them in larger blocks to libsndfile, which
 * encodes them and does its file access through callbacks on a descriptor held here. A failed
 * system call leaves its errno in the shared File state, and the first failure becomes the error
 * line that stops further writing. Closing flushes the held frames, lets libsndfile finish the
 * header, and only then closes the descriptor, because the callbacks need it until the end.
 */
#include "WavSink.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

namespace {

// Frames held back before they go to the file: each write to the file also
// rewrites the header, so small blocks from the card are gathered first.
constexpr std::size_t kHeldFrames = 2048;

}  // namespace

// The file is driven through our own descriptor so that the reason of a
// failed system call (errno) reaches the error line unchanged.
struct WavSink::File {
    std::string path;
    int fd = -1;
    SNDFILE* sound = nullptr;
    int ioErrno = 0;  // errno of the first failed system call
    std::vector<int16_t> held;
    std::string error;
    bool closed = false;

    // Keeps the earliest errno, since later failures are often just consequences of it.
    void noteErrno() {
        if (ioErrno == 0) ioErrno = errno;
    }

    // Prefers the system's reason to libsndfile's own text. After a failed open sound is null, and
    // sf_strerror then describes that open.
    std::string reason() const {
        if (ioErrno != 0) return std::strerror(ioErrno);
        return sf_strerror(sound);
    }

    // Only the first failure is kept. A non-empty error also acts as the flag that makes write()
    // and flushHeld() drop frames.
    void fail(const char* what, const std::string& why) {
        if (error.empty()) error = std::string(what) + " WAV file " + path + ": " + why;
    }

    void put(const int16_t* frames, std::size_t frameCount) {
        const auto count = static_cast<sf_count_t>(frameCount);
        if (sf_writef_short(sound, frames, count) != count) fail("cannot write", reason());
    }

    // The buffer is emptied even after a failure, so held frames are dropped rather than tried
    // again.
    void flushHeld() {
        if (!held.empty() && error.empty()) put(held.data(), held.size() / kChannels);
        held.clear();
    }

    static File& of(void* user) { return *static_cast<File*>(user); }

    static sf_count_t length(void* user) {
        struct stat st {};
        if (fstat(of(user).fd, &st) != 0) {
            of(user).noteErrno();
            return -1;
        }
        return st.st_size;
    }

    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        const off_t at = lseek(of(user).fd, offset, whence);
        if (at < 0) of(user).noteErrno();
        return at;
    }

    static sf_count_t tell(void* user) { return seek(0, SEEK_CUR, user); }

    static sf_count_t read(void* data, sf_count_t count, void* user) {
        auto* bytes = static_cast<char*>(data);
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(of(user).fd, bytes + done, static_cast<std::size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) of(user).noteErrno();
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    static sf_count_t writeBytes(const void* data, sf_count_t count, void* user) {
        const auto* bytes = static_cast<const char*>(data);
        sf_count_t done = 0;
        // A system call may take only part of the block, so the loop goes on from done; an
        // interrupted call is simply repeated.
        while (done < count) {
            const ssize_t n = ::write(of(user).fd, bytes + done, static_cast<std::size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            // A return of 0 sets no errno; the short count alone tells libsndfile that the write
            // failed.
            if (n <= 0) {
                if (n < 0) of(user).noteErrno();
                break;
            }
            done += n;
        }
        return done;
    }
};

namespace {

int createFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create WAV file " + path + ": " + std::strerror(errno));
    return fd;
}

}  // namespace

WavSink::WavSink(const std::string& path) : WavSink(createFile(path), path) {}

WavSink::WavSink(int fd, const std::string& path) : file_(std::make_unique<File>()) {
    File& f = *file_;
    f.path = path;
    f.fd = fd;

    SF_VIRTUAL_IO io{&File::length, &File::seek, &File::read, &File::writeBytes, &File::tell};
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // libsndfile keeps the address of f for its callbacks. The File lives on the heap behind
    // file_, so that address holds until close().
    f.sound = sf_open_virtual(&io, SFM_WRITE, &info, &f);
    // The header is written here; a device that takes nothing (a full disk)
    // fails now, before the run begins.
    if (f.sound == nullptr || f.ioErrno != 0) {
        // Copied before sf_close, which frees the handle that reason() may have to ask.
        const std::string why = f.reason();
        if (f.sound != nullptr) sf_close(f.sound);
        ::close(f.fd);
        throw std::runtime_error("cannot create WAV file " + path + ": " + why);
    }
    sf_command(f.sound, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // This capacity is the threshold that write() tests; clear() leaves it unchanged, so the
    // buffer is not reallocated later.
    f.held.reserve(kHeldFrames * kChannels);
}

WavSink::~WavSink() { close(); }

void WavSink::write(const int16_t* frames, std::size_t frameCount) {
    File& f = *file_;
    if (f.closed || !f.error.empty() || frameCount == 0) return;
    const std::size_t samples = frameCount * kChannels;
    // Flushes when the block would not fit. With stereo and room for 4096 values, 3000 held and
    // 600 new frames make 4200, so the 3000 go out first and the new 1200 are held.
    if (f.held.size() + samples > f.held.capacity()) {
        f.flushHeld();
        // A block as large as the buffer skips it; the flush just before keeps the frames in
        // order.
        if (samples >= f.held.capacity()) {
            f.put(frames, frameCount);
            return;
        }
    }
    f.held.insert(f.held.end(), frames, frames + samples);
}

bool WavSink::close() {
    File& f = *file_;
    if (f.closed) return f.error.empty();
    // Set before the work, so that a second call, such as the destructor's after an explicit
    // close, only repeats the result.
    f.closed = true;
    f.flushHeld();
    // Closing rewrites the header with the final length.
    if (sf_close(f.sound) != 0 || f.ioErrno != 0) f.fail("cannot finish", f.reason());
    f.sound = nullptr;
    // Runs even after an earlier failure, so the descriptor is released either way.
    if (::close(f.fd) != 0) f.fail("cannot close", std::strerror(errno));
    f.fd = -1;
    return f.error.empty();
}

const std::string& WavSink::error() const { return file_->error; }

}  // namespace audio
