// The files a run writes besides standard output: the port trace and the WAV
// capture, claimed so that neither can destroy what the user owns.
//
// Each target is opened without truncation first. Only when every one is
// known to be a file of its own is it emptied: a target that is the same
// file as the other output, or as a sample file named on the command line,
// is refused. "The same" means the same device and inode, whatever the
// spelling of the path and whatever links lead there; the sample files are
// only looked at (stat), never opened. A character device such as /dev/null
// takes any number of outputs and is never a sample worth keeping, so it is
// never refused.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

class OutputFiles {
public:
    // Claims the targets whose path is not empty. Throws std::runtime_error
    // with one line when one cannot be opened or is refused; a file that was
    // made only for this claim is removed again, and nothing is truncated.
    OutputFiles(const std::string& tracePath, const std::string& wavPath);
    ~OutputFiles();  // closes what was not taken
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // The emptied target, open for writing at its start, now the caller's;
    // -1 when there is none.
    int takeTrace();
    int takeWav();

private:
    struct Target {
        std::string setting;  // "trace=PATH", as the user wrote it
        std::string path;
        int fd = -1;
        bool created = false;  // made by this claim, removed again on a refusal
        struct stat identity {};
    };

    void refuse(const std::string& line);
    static int take(Target& target);

    Target trace_;
    Target wav_;
};

// The sample file names as the front end makes them from its command line:
// every word after the program's path that does not begin with '-' or '/',
// with ".SAM" added when it holds no dot.
std::vector<std::string> sampleFileNames();

// For the sample open: the setting of the output ("trace=PATH") that the
// file just opened is, or null when it is none of them.
const char* outputSettingOf(const struct stat& file);

}  // namespace platform
