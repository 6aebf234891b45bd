#include "OutputFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ProcessStart.h"

namespace platform {
namespace {

// The outputs claimed in this process, for outputSettingOf; set once, before
// any sample is opened.
struct Claimed {
    dev_t device;
    ino_t inode;
    std::string setting;
};
std::vector<Claimed> claimed;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode);
}

}  // namespace

OutputFiles::OutputFiles(const std::string& tracePath, const std::string& wavPath) {
    trace_.setting = "trace=" + tracePath;
    trace_.path = tracePath;
    wav_.setting = "wav=" + wavPath;
    wav_.path = wavPath;
    for (Target* target : {&trace_, &wav_}) {
        if (target->path.empty()) continue;
        const char* path = target->path.c_str();
        // Made here only when it was not there: only such a file is removed
        // again. A link that leads nowhere yet gets its file made, as by any open.
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        target->created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            target->created = fd >= 0;
        }
        const int reason = errno;
        if (fd < 0 || fstat(fd, &target->identity) != 0) {
            if (fd >= 0) close(fd);
            refuse(target == &trace_ ? "cannot write the trace file " + target->path + ": " + std::strerror(reason)
                                     : "cannot create WAV file " + target->path + ": " + std::strerror(reason));
        }
        target->fd = fd;
    }
    if (trace_.fd >= 0 && wav_.fd >= 0 && sameFile(trace_.identity, wav_.identity))
        refuse("SONDREL_CARD: " + trace_.setting + " and " + wav_.setting +
               " are the same file; refused, nothing was written");
    // After the outputs are made, so that a sample named after a file that
    // did not exist before is found too.
    for (const std::string& name : sampleFileNames()) {
        struct stat sample {};
        if (stat(name.c_str(), &sample) != 0) continue;
        for (const Target* target : {&trace_, &wav_}) {
            if (target->fd >= 0 && sameFile(sample, target->identity))
                refuse("SONDREL_CARD: " + target->setting + " is the sample file " + name +
                       "; refused, nothing was written");
        }
    }
    for (Target* target : {&trace_, &wav_}) {
        if (target->fd < 0) continue;
        if (S_ISREG(target->identity.st_mode) && ftruncate(target->fd, 0) != 0) {
            const int reason = errno;
            refuse("cannot empty " + target->path + " for " + target->setting + ": " + std::strerror(reason));
        }
        claimed.push_back({target->identity.st_dev, target->identity.st_ino, target->setting});
    }
}

OutputFiles::~OutputFiles() {
    for (Target* target : {&trace_, &wav_})
        if (target->fd >= 0) close(target->fd);
}

// A file made by the claim goes again under every name of the targets that
// leads straight to it (not through a link).
void OutputFiles::refuse(const std::string& line) {
    std::vector<struct stat> made;
    for (Target* target : {&trace_, &wav_}) {
        if (target->fd >= 0 && target->created) made.push_back(target->identity);
        if (target->fd >= 0) close(target->fd);
        target->fd = -1;
        target->created = false;
    }
    for (const Target* target : {&trace_, &wav_}) {
        struct stat named {};
        if (target->path.empty() || lstat(target->path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) continue;
        for (const struct stat& file : made)
            if (file.st_dev == named.st_dev && file.st_ino == named.st_ino) unlink(target->path.c_str());
    }
    throw std::runtime_error(line);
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
        if (word[0] == '-' || word[0] == '/') continue;
        std::string name = word;
        if (name.find('.') == std::string::npos) name += ".SAM";
        names.push_back(std::move(name));
    }
    return names;
}

const char* outputSettingOf(const struct stat& file) {
    for (const Claimed& output : claimed) {
        if (output.device == file.st_dev && output.inode == file.st_ino && !S_ISCHR(file.st_mode))
            return output.setting.c_str();
    }
    return nullptr;
}

}  // namespace platform
