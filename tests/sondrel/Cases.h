// Table rows for the end-to-end tests, the sample files they play, and the
// check that runs a row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "Hints.h"

namespace sondrel_test {

// The diagnostic's lines, which the DOS suite shares (tests/support/Expected.h).
using test_support::banner;
using test_support::cleared;
using test_support::detected;
using test_support::dumpLines;
using test_support::dumpStopped;
using test_support::format;
using test_support::loaded;
using test_support::played;
using test_support::playing;
using test_support::setUp;
using test_support::sizing;
using test_support::stopped;
using test_support::testPassed;
using test_support::testProgress;

// One run with standard input a file; expected is everything after the banner.
struct RunCase {
    RunCase(std::string title, std::vector<std::string> args, std::string cardKeys, std::string expected,
            int status = 0, std::string input = "", std::string faults = "")
        : title(std::move(title)),
          args(std::move(args)),
          cardKeys(std::move(cardKeys)),
          expected(std::move(expected)),
          status(status),
          input(std::move(input)),
          faults(std::move(faults)) {}

    std::string title;
    std::vector<std::string> args;
    std::string cardKeys;
    std::string expected;
    int status;
    std::string input;   // standard input, a file: at its end a key is always waiting
    std::string faults;  // non-empty: the fault-seam build with these faults
};

inline void PrintTo(const RunCase& row, std::ostream* os) { *os << row.title; }

inline std::string caseTitle(const testing::TestParamInfo<RunCase>& info) { return info.param.title; }

// Deterministic sample data that differs from offset to offset, so that a
// block landing at the wrong address shows.
inline std::vector<uint8_t> rampBytes(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// The sample files of the suite, written once into a temporary directory
// that every player run uses as its working directory.
inline void writeSampleFiles(const ScratchDir& made) {
    made.write("short.sam", rampBytes(1000));
    made.write("one.raw", rampBytes(16384));
    made.write("two.raw", rampBytes(32768));
    made.write("three.raw", rampBytes(40000));
    made.write("piano.SAM", rampBytes(3000));
    made.write("dir.d/piano", rampBytes(2000));
    made.write("plain", rampBytes(10));
    made.write("empty.SAM", "");
    made.write("quad.sam", {0x12, 0x34, 0x56, 0x78});
    made.write("five.sam", {0x12, 0x34, 0x56, 0x78, 0x9a});
    made.write("signs.sam", {0x00, 0x80, 0xff, 0x7f});
    made.write("silence16.sam", std::vector<uint8_t>{0x00, 0x80});
    made.write("elevens.sam", std::vector<uint8_t>(30, 0x11));
    made.write(std::string(123, 'n') + ".SAM", rampBytes(5));
    made.write(std::string(124, 'n') + ".SAM", rampBytes(5));
    made.write(std::string(124, 'd') + ".sa", rampBytes(5));
    made.write(std::string(125, 'd') + ".sa", rampBytes(5));
}

inline const ScratchDir& sampleDir() {
    static const ScratchDir dir;
    static const bool written = (writeSampleFiles(dir), true);
    (void)written;
    return dir;
}

// A run of the plain build in the sample directory.
inline Invocation inSampleDir(std::vector<std::string> args, const std::string& cardKeys = "") {
    Invocation invocation;
    invocation.args = std::move(args);
    invocation.cardKeys = cardKeys;
    invocation.directory = sampleDir().path();
    return invocation;
}

inline Invocation invocationOf(const RunCase& row) {
    Invocation invocation;
    invocation.args = row.args;
    invocation.cardKeys = row.cardKeys;
    invocation.faults = row.faults;
    invocation.faultSeam = !row.faults.empty();
    invocation.directory = sampleDir().path();
    return invocation;
}

// What the error stream says beside the run's last message: the version
// after --version, the options after any other invalid argument, the name tried and why after a sample file that
// cannot be opened; nothing after any other ending.
inline std::string hintsBeside(const std::string& expected, const std::string& program) {
    const std::size_t lastLine = expected.rfind('\n', expected.size() - (expected.empty() ? 0 : 2));
    const std::string last = expected.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    const std::string invalid = "Invalid argument ", opening = "Error opening sample file ";
    if (last == invalid + "--version\n") return program + " " SONDREL_VERSION "\n";
    if (last.starts_with(invalid)) return test_support::usageHint(program);
    if (last.starts_with(opening) && last.ends_with(".\n")) {
        const std::string tried =
            test_support::triedName(last.substr(opening.size(), last.size() - opening.size() - 2));
        return tried.empty() ? test_support::longNameHint(program)
                             : test_support::openHint(tried, "No such file or directory", program);
    }
    return "";
}

// Output byte for byte, the status, and on the error stream only the hints
// that go with the last message.
inline void expectOutcome(const Outcome& outcome, const std::string& expected, int status,
                          const std::string& program = "sondrel") {
    EXPECT_EQ(outcome.out, banner() + expected);
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.err, hintsBeside(expected, program));
}

inline void expectRun(const RunCase& row) {
    expectOutcome(run(invocationOf(row), row.input), row.expected, row.status,
                  row.faults.empty() ? "sondrel" : "sondrel_faults");
}

// The first bytes of DRAM as the set-up leaves them: the sizing's 0xFF at 0,
// the probe's 0x55 at 1, the rest as the card came up.
inline std::vector<uint8_t> afterSizing(uint32_t size) {
    std::vector<uint8_t> dram(size, 0);
    dram[0] = 0xff;
    dram[1] = 0x55;
    return dram;
}

// dram with bytes written over it from address 0, as far as it reaches.
inline std::vector<uint8_t> overwritten(std::vector<uint8_t> dram, const std::vector<uint8_t>& bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), dram.size()), dram.begin());
    return dram;
}

// A run whose dump is stopped after its first page by two keys at the pause
// (the first resumes, the second stops it). Standard input is a pipe that
// holds keys (one per sample file played) from the start and stays open, so
// the dump finds no key waiting until the page is printed.
struct PageCase {
    PageCase(std::string title, std::vector<std::string> args, std::string beforeDump, std::vector<uint8_t> firstPage,
             std::string keys = "")
        : title(std::move(title)),
          args(std::move(args)),
          beforeDump(std::move(beforeDump)),
          firstPage(std::move(firstPage)),
          keys(std::move(keys)) {}

    std::string title;
    std::vector<std::string> args;
    std::string beforeDump;          // everything between the banner and the dump
    std::vector<uint8_t> firstPage;  // the 576 bytes the page shows
    std::string keys;                // waiting from the start
    std::string cardKeys = "dram=256";
};

inline void PrintTo(const PageCase& row, std::ostream* os) { *os << row.title; }

inline std::string pageCaseTitle(const testing::TestParamInfo<PageCase>& info) { return info.param.title; }

// ---- The playback monitor ----

// One status line of the monitor, its fields as printed.
struct StatusLine {
    unsigned long position = 0, loopStart = 0, loopEnd = 0;
    unsigned frequency = 0, volume = 0, volumeControl = 0, mode = 0;
};

inline std::string formatStatus(const StatusLine& line) {
    return format("pos 0x%05lx lst 0x%05lx end 0x%05lx frq %5ud vl 0x%04x vlc 0x%02x md 0x%02x", line.position,
                  line.loopStart, line.loopEnd, line.frequency, line.volume, line.volumeControl, line.mode);
}

// The monitor's lines in text, each ending with a carriage return. A line
// that is not exactly in the monitor's format fails the test.
inline std::vector<StatusLine> parseStatusLines(const std::string& text) {
    std::vector<StatusLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\r', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "status line without its carriage return: " << text.substr(start);
            break;
        }
        const std::string piece = text.substr(start, end - start);
        StatusLine line;
        const int fields =
            std::sscanf(piece.c_str(), "pos 0x%lx lst 0x%lx end 0x%lx frq %ud vl 0x%x vlc 0x%x md 0x%x", &line.position,
                        &line.loopStart, &line.loopEnd, &line.frequency, &line.volume, &line.volumeControl, &line.mode);
        if (fields != 7 || formatStatus(line) != piece) {
            ADD_FAILURE() << "not a status line: \"" << piece << "\"";
            break;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Checks that output is the fixed texts in order with a block of status lines
// between each two of them, and returns the blocks.
inline std::vector<std::vector<StatusLine>> monitored(const std::string& output,
                                                      const std::vector<std::string>& texts) {
    std::vector<std::vector<StatusLine>> blocks;
    if (output.compare(0, texts.front().size(), texts.front()) != 0) {
        ADD_FAILURE() << "output does not start as expected:\n"
                      << output.substr(0, 2 * texts.front().size()) << "\nexpected:\n"
                      << texts.front();
        return blocks;
    }
    std::size_t at = texts.front().size();
    for (std::size_t i = 1; i < texts.size(); i++) {
        const std::size_t found = output.find(texts[i], at);
        if (found == std::string::npos) {
            ADD_FAILURE() << "missing after the status lines: " << texts[i];
            return blocks;
        }
        blocks.push_back(parseStatusLines(output.substr(at, found - at)));
        at = found + texts[i].size();
    }
    EXPECT_EQ(output.substr(at), "") << "after the last expected text";
    return blocks;
}

// A run whose standard input is a pipe that holds no key while the monitor
// runs: for each of files sample files played, it waits for lines status
// lines and then presses a key.
inline Outcome watchPlayback(const Invocation& invocation, unsigned files, unsigned lines) {
    Session session(invocation, Session::Input::Pipe);
    for (unsigned file = 0; file < files; file++) {
        if (!session.waitFor("; press any key to stop.\n")) break;
        for (unsigned line = 0; line < lines; line++)
            if (!session.waitFor(" md 0x") || !session.waitFor("\r")) break;
        session.send("k");
    }
    return session.finish();
}

inline void expectFirstPage(const PageCase& row) {
    Session session(inSampleDir(row.args, row.cardKeys), Session::Input::Pipe, row.keys);
    ASSERT_TRUE(session.waitFor(format("%5x:", 23 * 24)));
    ASSERT_TRUE(session.waitFor("\n"));
    session.send("ab");
    expectOutcome(session.finish(),
                  row.beforeDump + "Dumping DRAM.\n" + dumpLines(row.firstPage, 0, 24) + dumpStopped(24 * 24), 2);
}

}  // namespace sondrel_test
