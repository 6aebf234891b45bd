#include "CheckDosRig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string_view>
#include <thread>

#include "DosTail.h"
#include "QuietCard.h"
#include "ScratchDir.h"
#include "TraceMatch.h"

namespace check_test {

namespace {

// The DOS run's card trace (the card's trace= key), read from a pipe in the
// file system while the DOS machine writes it, line by line into the match:
// a march's trace is tens of millions of lines, which are never stored. The
// trace holds the card's accesses only, so the DOS clock's reads of the
// timer chip are not in it.
class DosTrace {
public:
    // The pipe's read end is opened here, while this process also holds a
    // write end of its own (a pipe opened for both, which Linux allows): so
    // no open waits for the other side, whether or not the DOS machine ever
    // opens its trace, and the reader sees the end of the trace only once
    // both that write end and the machine's are closed.
    DosTrace(const std::string& path, test_support::TraceMatch& match) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            failure_ = "cannot make the pipe " + path + " for the DOS trace";
            return;
        }
        ownWriteEnd_ = open(path.c_str(), O_RDWR);
        const int readEnd = ownWriteEnd_ < 0 ? -1 : open(path.c_str(), O_RDONLY);
        if (readEnd < 0) {
            failure_ = "cannot open the pipe " + path + " for the DOS trace";
            return;
        }
        reader_ = std::thread([this, readEnd, &match] { read(readEnd, match); });
    }
    ~DosTrace() { finish(); }
    DosTrace(const DosTrace&) = delete;
    DosTrace& operator=(const DosTrace&) = delete;

    // After the DOS run, whose machine has closed its trace: the reader reads
    // the rest, then the end.
    std::string finish() {
        if (ownWriteEnd_ >= 0) close(ownWriteEnd_);
        ownWriteEnd_ = -1;
        if (reader_.joinable()) reader_.join();
        return failure_;
    }

private:
    static void read(int fd, test_support::TraceMatch& match) {
        std::array<char, 1 << 16> chunk{};
        std::string partial;
        for (;;) {
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
            for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
                if (partial.empty()) {
                    match.access(bytes.substr(0, end));
                } else {
                    partial.append(bytes.substr(0, end));
                    match.access(partial);
                    partial.clear();
                }
            }
            partial.append(bytes);
        }
        if (!partial.empty()) match.access(partial);
        close(fd);
    }

    int ownWriteEnd_ = -1;
    std::string failure_;
    std::thread reader_;
};

// Items of a setting, either of them empty.
std::string withKeys(std::string setting, const std::string& keys) {
    if (!setting.empty() && !keys.empty()) setting += ",";
    return setting + keys;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines;
}

std::string quoted(const std::string& line) {
    std::string text = "\"";
    for (char c : line) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text + "\"";
}

// The first line where two texts part, or empty when they are the same.
std::string firstDifference(const std::string& what, const std::string& dos, const std::string& linux) {
    if (dos == linux) return "";
    const std::vector<std::string> dosLines = linesOf(dos);
    const std::vector<std::string> linuxLines = linesOf(linux);
    std::size_t line = 0;
    while (line < dosLines.size() && line < linuxLines.size() && dosLines[line] == linuxLines[line]) line++;
    const std::string onDos = line < dosLines.size() ? quoted(dosLines[line]) + " on DOS" : "nothing more on DOS";
    const std::string onLinux =
        line < linuxLines.size() ? quoted(linuxLines[line]) + " on Linux" : "nothing more on Linux";
    return what + " differs at line " + std::to_string(line + 1) + ": " + onDos + ", " + onLinux;
}

// Line ends that DOS writes as "\r\n": a bare "\n" is a line end the DOS
// build forgot.
std::size_t bareLineEnds(const std::string& dosText) {
    std::size_t bare = 0;
    for (std::size_t i = 0; i < dosText.size(); i++)
        if (dosText[i] == '\n' && (i == 0 || dosText[i - 1] != '\r')) bare++;
    return bare;
}

void skip(const std::string& why) { GTEST_SKIP() << why; }

std::string commandOf(const TwoBuilds& builds, const BothRuns& row, const std::string& dosCard) {
    std::string text = builds.dosImage.filename().string();
    for (const std::string& word : row.args) text += " " + word;
    return text + " (card keys: " + (dosCard.empty() ? "none" : dosCard) + ")";
}

}  // namespace

void linuxOnly(const std::string& why) { skip("on Linux only: " + why); }

std::string withDosName(const TwoBuilds& builds, const std::string& linuxText) {
    std::string text = linuxText;
    replaceAll(text, "'" + builds.linuxName + " --help'", "'" + builds.dosName + " /?'");
    const std::string own = builds.linuxName + ": ";
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, own.size(), own) == 0) text.replace(at, own.size(), builds.dosName + ": ");
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return text;
}

std::string shownOnTerminal(const std::string& text) {
    std::string shown;
    std::string line;
    for (char c : text) {
        if (c == '\r') {
            line.clear();
        } else {
            line += c;
            if (c == '\n') {
                shown += line;
                line.clear();
            }
        }
    }
    return shown + line;
}

std::vector<std::string> dosDifferences(const TwoBuilds& builds, const Outcome& linux, const dos_harness::Ending& dos,
                                        bool onTerminal) {
    std::vector<std::string> differences;
    if (!dos.failure.empty()) {
        differences.push_back("the DOS machine stopped the run: " + dos.failure);
        return differences;
    }
    if (!linux.exited)
        differences.push_back("the Linux run did not exit by itself, the DOS run ended with " +
                              std::to_string(dos.status));
    else if (dos.status != linux.status)
        differences.push_back("status " + std::to_string(dos.status) + " on DOS, " + std::to_string(linux.status) +
                              " on Linux");

    if (const std::size_t bare = bareLineEnds(dos.out))
        differences.push_back(std::to_string(bare) + " line ends of standard output without a carriage return on DOS");
    if (const std::size_t bare = bareLineEnds(dos.err))
        differences.push_back(std::to_string(bare) + " line ends of standard error without a carriage return on DOS");

    std::string dosOut = dos_harness::unixText(dos.out);
    std::string linuxOut = linux.out;
    if (onTerminal) {
        const bool dosProgress = dosOut.find('\r') != std::string::npos;
        const bool linuxProgress = linuxOut.find('\r') != std::string::npos;
        if (dosProgress != linuxProgress)
            differences.push_back(std::string("a progress line on ") + (dosProgress ? "DOS" : "Linux") + ", none on " +
                                  (dosProgress ? "Linux" : "DOS"));
        dosOut = shownOnTerminal(dosOut);
        linuxOut = shownOnTerminal(linuxOut);
    }
    // The help is each build's own (DOS spells the options its way too):
    // only its usage line, with the program's name, is the same.
    const std::string usage = "Usage: " + builds.linuxName + " ";
    if (linuxOut.rfind(usage, 0) == 0) {
        linuxOut = "Usage: " + builds.dosName + " " + linesOf(linuxOut).front().substr(usage.size());
        const std::vector<std::string> dosLines = linesOf(dosOut);
        dosOut = dosLines.empty() ? "" : dosLines.front();
    }
    for (const auto& [onLinux, onDos] : builds.dosSpellings) replaceAll(linuxOut, onLinux, onDos);
    if (std::string d = firstDifference("standard output", dosOut, linuxOut); !d.empty()) differences.push_back(d);
    if (std::string d =
            firstDifference("standard error", dos_harness::unixText(dos.err), withDosName(builds, linux.err));
        !d.empty())
        differences.push_back(d);
    return differences;
}

namespace {

// Whether the words ask for the march: --march, --full, an abbreviation of
// either, or the march named in --only.
[[maybe_unused]] bool marches(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (word.find("march") != std::string::npos || word.rfind("--m", 0) == 0 || word.rfind("--f", 0) == 0)
            return true;
    return false;
}

}  // namespace

Outcome runOnBoth(const TwoBuilds& builds, const BothRuns& row) {
    const std::string card = withKeys(test_support::kQuietCard, row.cardKeys);
    if (builds.dosImage.empty()) {
        skip("built without the DOS image of " + builds.linuxName);
        return runLinux(builds.linuxProgram, card, row.args, row.onTerminal);
    }
    if (!test_support::dosCanPass(row.args)) {
        linuxOnly("no DOS command tail holds these words (too long, an empty word or a word with a blank)");
        return runLinux(builds.linuxProgram, card, row.args, row.onTerminal);
    }
#ifdef SONDREL_SANITIZED_BUILD
    // Tens of millions of port accesses through the processor emulator and
    // the sanitizers' checks of the machine's every memory access: the plain
    // build's run of the row makes the DOS half, the sanitizers see the rest.
    if (marches(row.args)) {
        linuxOnly("the march on the DOS machine, in the sanitizers' build (the plain build runs it)");
        return runLinux(builds.linuxProgram, card, row.args, row.onTerminal);
    }
#endif

    const test_support::ScratchDir scratch;
    const std::string linuxTrace = scratch.file("linux.trace");
    const Outcome linux = runLinux(builds.linuxProgram, card + ",trace=" + linuxTrace, row.args, row.onTerminal);

    const std::string dosCard = row.dosCardKeys.value_or(row.cardKeys);
    dos_harness::Run dos;
    dos.image = builds.dosImage;
    dos.words = row.args;
    dos.cardKeys = withKeys(dosCard, "trace=" + scratch.file("dos.trace"));
    // Standard input as on Linux: a file with nothing in it, or the console.
    if (row.onTerminal)
        dos.outputToConsole = true;
    else
        dos.inputFile = "";

    std::ifstream linuxLines(linuxTrace, std::ios::binary);
    test_support::TraceMatch match(linuxLines);
    DosTrace trace(scratch.file("dos.trace"), match);
    const dos_harness::Ending ending = dos_harness::runProgram(dos);

    const std::string where = "on DOS, " + commandOf(builds, row, dosCard) + ": ";
    std::vector<std::string> differences = dosDifferences(builds, linux, ending, row.onTerminal);
    if (const std::string failure = trace.finish(); !failure.empty()) differences.push_back(failure);
    if (ending.failure.empty())
        if (const std::string difference = match.difference(); !difference.empty())
            differences.push_back("the port traces part: " + difference);
    for (const std::string& difference : differences) ADD_FAILURE() << where << difference;
    if (!differences.empty())
        ADD_FAILURE() << where << "the DOS run's output:\n"
                      << dos_harness::unixText(ending.out) << "\nits standard error:\n"
                      << dos_harness::unixText(ending.err);
    return linux;
}

}  // namespace check_test
