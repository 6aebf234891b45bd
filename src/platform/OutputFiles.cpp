#include "OutputFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ProcessStart.h"
#include "SampleOpen.h"

// A program that plays no samples names none.
__attribute__((weak)) bool SampleFileNameOf(const char*, char*, std::size_t) { return false; }

namespace platform {
namespace {

// The outputs claimed in this process, for outputSettingOf; set once, before
// any sample is opened.
struct Claimed {
    struct stat identity;
    std::string setting;
};
std::vector<Claimed> claimed;

constexpr const char* kStandardNames[] = {"standard input", "standard output", "standard error"};

// A capture goes back to its start to finish the header, which only a file
// that can seek allows.
bool seeks(const struct stat& file) { return !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode); }

}  // namespace

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode);
}

OutputFiles::OutputFiles(const std::string& tracePath, const std::string& wavPath) {
    trace_.setting = "trace=" + tracePath;
    trace_.path = tracePath;
    wav_.setting = "wav=" + wavPath;
    wav_.path = wavPath;
    for (Target* target : {&trace_, &wav_})
        target->known = !target->path.empty() && stat(target->path.c_str(), &target->identity) == 0;
    judge();
    for (Target* target : {&trace_, &wav_}) {
        if (target->path.empty()) continue;
        const char* path = target->path.c_str();
        // Made here only when it was not there: only such a file is removed
        // again. A link that leads nowhere yet gets its file made, as by any
        // open. A trace into a FIFO waits here for its reader.
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        target->created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            target->created = fd >= 0;
        }
        const int reason = errno;
        target->fd = fd;
        target->known = fd >= 0 && fstat(fd, &target->identity) == 0;
        if (!target->known)
            refuse(target == &trace_ ? "cannot write the trace file " + target->path + ": " + std::strerror(reason)
                                     : "cannot create WAV file " + target->path + ": " + std::strerror(reason));
    }
    // Again on what the opens found, so that a sample named after a file that
    // did not exist before is found too.
    judge();
    if (wav_.fd >= 0 && lseek(wav_.fd, 0, SEEK_CUR) < 0)
        refuse("SONDREL_CARD: " + wav_.setting +
               " cannot seek: a capture needs a regular file; refused, nothing was written");
    for (const Target* target : {&trace_, &wav_})
        if (target->fd >= 0) claimed.push_back({target->identity, target->setting});
}

OutputFiles::~OutputFiles() {
    for (Target* target : {&trace_, &wav_})
        if (target->fd >= 0) close(target->fd);
    if (!emptied_) removeMade();
}

void OutputFiles::judge() {
    if (trace_.known && wav_.known && sameFile(trace_.identity, wav_.identity))
        refuse("SONDREL_CARD: " + trace_.setting + " and " + wav_.setting +
               " are the same file; refused, nothing was written");
    if (wav_.known && !seeks(wav_.identity))
        refuse("SONDREL_CARD: " + wav_.setting +
               " cannot seek: a capture needs a regular file; refused, nothing was written");
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat standard {};
        if (fstat(fd, &standard) != 0 || !S_ISREG(standard.st_mode)) continue;
        for (const Target* target : {&trace_, &wav_}) {
            if (target->known && sameFile(standard, target->identity))
                refuse("SONDREL_CARD: " + target->setting + " is " + kStandardNames[fd] +
                       "; refused, nothing was written");
        }
    }
    for (const std::string& name : sampleFileNames()) {
        struct stat sample {};
        if (stat(name.c_str(), &sample) != 0) continue;
        for (const Target* target : {&trace_, &wav_}) {
            if (target->known && sameFile(sample, target->identity))
                refuse("SONDREL_CARD: " + target->setting + " is the sample file " + name +
                       "; refused, nothing was written");
        }
    }
}

void OutputFiles::empty() {
    for (Target* target : {&trace_, &wav_}) {
        if (target->fd < 0 || !S_ISREG(target->identity.st_mode)) continue;
        if (ftruncate(target->fd, 0) != 0) {
            const int reason = errno;
            refuse("cannot empty " + target->path + " for " + target->setting + ": " + std::strerror(reason));
        }
    }
    emptied_ = true;
}

void OutputFiles::refuse(const std::string& line) {
    for (Target* target : {&trace_, &wav_}) {
        if (target->fd >= 0) close(target->fd);
        target->fd = -1;
    }
    removeMade();
    emptied_ = true;  // nothing is left to remove
    throw std::runtime_error(line);
}

// A file made by the claim goes again under the name it was made at: a
// target's path, or where the links of that path lead.
void OutputFiles::removeMade() {
    std::vector<struct stat> made;
    for (Target* target : {&trace_, &wav_}) {
        if (target->created && target->known) made.push_back(target->identity);
        target->created = false;
    }
    for (const Target* target : {&trace_, &wav_}) {
        if (target->path.empty()) continue;
        char resolved[PATH_MAX];
        if (realpath(target->path.c_str(), resolved) == nullptr) continue;
        struct stat named {};
        if (lstat(resolved, &named) != 0 || !S_ISREG(named.st_mode)) continue;
        for (const struct stat& file : made)
            if (file.st_dev == named.st_dev && file.st_ino == named.st_ino) unlink(resolved);
    }
}

int OutputFiles::take(Target& target) {
    const int fd = target.fd;
    target.fd = -1;
    return fd;
}

int OutputFiles::takeTrace() { return take(trace_); }

int OutputFiles::takeWav() { return take(wav_); }

std::vector<std::string> sampleFileNames() {
    std::vector<std::string> names;
    for (const char* word : commandLineWords()) {
        char name[PATH_MAX];
        if (SampleFileNameOf(word, name, sizeof name)) names.emplace_back(name);
    }
    return names;
}

const char* outputSettingOf(const struct stat& file) {
    for (const Claimed& output : claimed) {
        if (sameFile(file, output.identity)) return output.setting.c_str();
    }
    return nullptr;
}

}  // namespace platform
