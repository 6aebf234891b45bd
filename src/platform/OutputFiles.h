// The files a run writes besides standard output: the port trace and the WAV
// capture, claimed so that neither can destroy what the user owns.
//
// The files of the run are the two targets, the sample files that the
// program names from its command line, and whatever standard input, output
// and error are. A target that is the same file as another file of the run
// is refused before anything is written. "The same" means the same device
// and inode, whatever the spelling of the path and whatever links lead
// there. The sample files are only looked at (stat), never opened. A
// character device such as /dev/null takes any number of outputs and is
// never a sample worth keeping, so it is never refused; standard input,
// output and error count only when they are regular files, since a
// terminal, /dev/null or a pipe loses nothing to a trace.
//
// What is there already is judged by stat before any open, since the open
// of a FIFO waits for its reader; what the opens made is judged again. A
// target is opened without truncation, and emptied only when the run first
// touches the card (empty()): a run that ends before, at a refused command
// line or at its help, leaves every file as it was.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

// The same file on disk: the same device and the same inode. A character
// device is never the same file as anything.
bool sameFile(const struct stat& a, const struct stat& b);

class OutputFiles {
public:
    // Claims the targets whose path is not empty. Throws std::runtime_error
    // with one line when one cannot be opened or is refused; a file that was
    // made only for this claim is removed again, and nothing is truncated.
    OutputFiles(const std::string& tracePath, const std::string& wavPath);
    // Closes what was not taken; a file made by the claim that was never
    // emptied is removed again.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Empties every claimed target, for the run that is about to write them.
    // Throws as the claim does.
    void empty();

    // The emptied target, open for writing at its start, now the caller's;
    // -1 when there is none.
    int takeTrace();
    int takeWav();

private:
    struct Target {
        std::string setting;  // "trace=PATH", as the user wrote it
        std::string path;
        int fd = -1;
        bool created = false;  // made by this claim, removed again when it is never written
        bool known = false;    // identity holds what stat or fstat found
        struct stat identity {};
    };

    void judge();  // refuses a target that is another file of the run
    void refuse(const std::string& line);
    void removeMade();
    static int take(Target& target);

    Target trace_;
    Target wav_;
    bool emptied_ = false;
};

// The sample file names as the program makes them from its command line
// (see SampleFileNameOf in SampleOpen.h).
std::vector<std::string> sampleFileNames();

// For the sample open: the setting of the output ("trace=PATH") that the
// file just opened is, or null when it is none of them.
const char* outputSettingOf(const struct stat& file);

}  // namespace platform
