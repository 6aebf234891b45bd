// The platform as a program sees it: the probe program started with a
// SONDREL_CARD setting, its input on a pipe, a file or /dev/null.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Probe.h"
#include "QuietCard.h"

namespace {

using platform_test::ChildOptions;
using platform_test::ChildProcess;
using platform_test::describe;
using platform_test::Ending;
using platform_test::probe;
using platform_test::readFile;
using platform_test::ScratchDir;

using test_support::kQuietCard;

// Runs the probe from start to end with nothing said to it on the way. Tests that send keys, wait
// for output or raise a signal use ChildProcess directly, because they must act while the program
// is still running.
Ending runProbe(const ChildOptions& launch) {
    ChildProcess run(launch);
    return run.finish();
}

// The input is /dev/null unless a test asks otherwise, so a program that reads a key gets the end
// of input at once and cannot hang the test.
Ending runProbe(const std::string& card, std::vector<std::string> args,
                ChildOptions::Input input = ChildOptions::Input::Null) {
    ChildOptions launch = probe();
    launch.args = std::move(args);
    launch.env = {{"SONDREL_CARD", card}};
    launch.input = input;
    return runProbe(launch);
}

// Counts newlines, not pieces of text: a message without its final newline counts as 0. Expecting
// 1 therefore also checks that the line was ended.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ---- Settings that cannot be had: one line, status 8, before the card is touched ----

struct RefusedCase {
    const char* label;
    std::string card;   // the SONDREL_CARD value; DIR stands for a scratch folder
    const char* named;  // what the one line must name
    // Null leaves SDL_AUDIODRIVER out of the settings given to the probe.
    const char* soundDriver = nullptr;
    bool whenTouched = false;  // refused when the card is first touched, not before main
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class RefusedSetting : public testing::TestWithParam<RefusedCase> {};

// The probe prints "main ran" before detect touches the card, so standard output tells when the
// refusal came: empty if it came before main, exactly that text if it came at the first touch.
TEST_P(RefusedSetting, EndsTheRunWithOneLineAndStatus8BeforeTheCardIsTouched) {
    ScratchDir dir;
    RefusedCase c = GetParam();
    std::string card = c.card;
    std::string named = c.named;
    // The folder's real path goes into the expected text as well, since the message must name the
    // path the user gave. Only the first DIR in each string is replaced.
    for (std::string* text : {&card, &named}) {
        if (auto at = text->find("DIR"); at != std::string::npos) text->replace(at, 3, dir.path());
    }
    ChildOptions launch = probe();
    launch.args = {"say=main ran", "detect"};
    launch.env = {{"SONDREL_CARD", card}};
    if (c.soundDriver) launch.env.emplace_back("SDL_AUDIODRIVER", c.soundDriver);
    launch.input = ChildOptions::Input::Null;
    const Ending end = runProbe(launch);
    ASSERT_TRUE(end.exited) << describe(end);
    EXPECT_EQ(end.status, 8) << describe(end);
    EXPECT_EQ(end.out, c.whenTouched ? "main ran" : "") << "the program ran on a platform it could not have";
    EXPECT_EQ(lineCount(end.err), 1u) << end.err;
    EXPECT_NE(end.err.find(named), std::string::npos) << end.err;
}

// Help, a version or a refused command line needs no card: a setting that
// cannot be had does not stop such a run, and nothing is written for it.
TEST(UntouchedCard, LeavesARunToItsEndWhateverTheSetting) {
    // No argument here touches the card. Several of these settings are also in the table below,
    // where the same value ends a run with status 8 once detect is added.
    for (const std::string& card :
         std::vector<std::string>{"emulatd", "emulated:clock=virtual,sound=on", "emulated:dram=256,dram=512",
                                  kQuietCard + ",wav=/dev/full", "ports:dram=256"}) {
        ChildOptions launch = probe();
        launch.args = {"say=main ran"};
        launch.env = {{"SONDREL_CARD", card}};
        launch.input = ChildOptions::Input::Null;
        const Ending end = runProbe(launch);
        EXPECT_TRUE(end.exited && end.status == 0) << card << ": " << describe(end);
        EXPECT_EQ(end.out, "main ran") << card;
        EXPECT_EQ(end.err, "") << card;
    }
}

// Rows without the final true are refused before main: files that cannot be opened, and live sound
// without an output. The row with a newline expects it shown as a backslash and an n, because a
// real line break in the message would make two lines of it.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSetting,
    testing::Values(
        RefusedCase{"UnknownBackEnd", "emulatd", "\"emulatd\"", nullptr, true},
        RefusedCase{"UnknownKey", "emulated:clock=virtual,sound=on", "\"sound\"", nullptr, true},
        RefusedCase{"BadNumber", "emulated:base=0x2g0", "\"base=0x2g0\"", nullptr, true},
        RefusedCase{"PartBank", "emulated:dram=100", "\"dram=100\"", nullptr, true},
        RefusedCase{"KeyGivenTwice", "emulated:dram=256,dram=512", "\"dram\"", nullptr, true},
        RefusedCase{"TraceInAMissingFolder", "emulated:audio=none,trace=DIR/none/t.trace", "DIR/none/t.trace"},
        RefusedCase{"TraceOnAFolder", "emulated:audio=none,trace=DIR", "DIR"},
        RefusedCase{"WavInAMissingFolder", "emulated:audio=none,wav=DIR/none/w.wav", "DIR/none/w.wav"},
        RefusedCase{"WavOnAFolder", "emulated:audio=none,wav=DIR", "DIR"},
        RefusedCase{"WavOnAFullDevice", kQuietCard + ",wav=/dev/full", "/dev/full", nullptr, true},
        RefusedCase{"NewlineInTheSetting", "emulated:clock=virtual,dram=1\n00", "\"dram=1\\n00\"", nullptr, true},
        RefusedCase{"LiveSoundWithoutOutput", "emulated:audio=live", "audio=live", "no-such-sound-driver"}));

// ---- Sound wiring ----

TEST(SoundWiring, AutomaticSoundWithoutAnOutputRunsInSilence) {
    ChildOptions launch = probe();
    launch.args = {"detect"};
    // SDL has no driver of this name, so opening an output fails on any machine, whether it has
    // sound hardware or not.
    launch.env = {{"SONDREL_CARD", "emulated:audio=auto"}, {"SDL_AUDIODRIVER", "no-such-sound-driver"}};
    launch.input = ChildOptions::Input::Null;
    const Ending end = runProbe(launch);
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    EXPECT_EQ(end.out, "base 0x220\n");
    // The run detects the card but plays no sample, so even automatic sound that found no output
    // has nothing to report yet.
    EXPECT_EQ(end.err, "");
}

// A run that is about to play a sample in silence without having asked for
// it says so once on stderr, with the way to sound or to a capture.
struct SilenceCase {
    const char* label;
    const char* card;
    bool told;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.label; }

class SilentSound : public testing::TestWithParam<SilenceCase> {};

TEST_P(SilentSound, IsToldOnceBeforeASamplePlaysWhenAutomaticSoundFoundNoOutput) {
    const SilenceCase& c = GetParam();
    ScratchDir dir;
    std::string card = c.card;
    if (auto at = card.find("DIR"); at != std::string::npos) card.replace(at, 3, dir.path());
    ChildOptions launch = probe();
    // The argument "playing" comes twice, with a wait between, to show that the notice is not
    // repeated. The word in the expected output comes from "say=playing".
    launch.args = {"detect", "delay=1", "say=playing", "playing", "delay=1", "playing"};
    launch.env = {{"SONDREL_CARD", card}, {"SDL_AUDIODRIVER", "no-such-sound-driver"}};
    launch.input = ChildOptions::Input::Null;
    const Ending end = runProbe(launch);
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    EXPECT_EQ(end.out, "base 0x220\nplaying");
    if (!c.told) {
        EXPECT_EQ(end.err, "");
        return;
    }
    EXPECT_EQ(lineCount(end.err), 1u) << end.err;
    for (const char* named : {"nothing is heard", "audio=live", "wav="}) {
        EXPECT_NE(end.err.find(named), std::string::npos) << named << " in: " << end.err;
    }
}

// A capture does not replace hearing the sound, so automatic sound with a WAV file is still told.
// Silence that was asked for by audio=none, or that comes with the virtual clock, is not.
INSTANTIATE_TEST_SUITE_P(Table, SilentSound,
                         testing::Values(SilenceCase{"AutomaticWithoutOutput", "emulated:audio=auto", true},
                                         SilenceCase{"AutomaticWithACapture", "emulated:audio=auto,wav=DIR/capture.wav",
                                                     true},
                                         SilenceCase{"AskedFor", "emulated:audio=none", false},
                                         SilenceCase{"VirtualClock", "emulated:clock=virtual", false}),
                         [](const testing::TestParamInfo<SilenceCase>& info) { return info.param.label; });

TEST(SoundWiring, LiveSoundPlaysWhereAnOutputOpens) {
    ChildOptions launch = probe();
    launch.args = {"detect"};
    // SDL's dummy driver opens like a real output and discards the sound, so the test needs no
    // sound hardware.
    launch.env = {{"SONDREL_CARD", "emulated:audio=live"}, {"SDL_AUDIODRIVER", "dummy"}};
    launch.input = ChildOptions::Input::Null;
    const Ending end = runProbe(launch);
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    EXPECT_EQ(end.out, "base 0x220\n");
}

// The sound output's library must not keep the signals that end a run.
TEST(SoundWiring, LiveSoundLeavesTheEndingSignalsTheirEffect) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        ChildOptions launch = probe();
        // The getch keeps the program waiting on the open pipe. As "ready" is printed after
        // detect, the signal arrives when the card, and with it the sound output, has been
        // touched.
        launch.args = {"detect", "ready", "getch"};
        launch.env = {{"SONDREL_CARD", "emulated:audio=live"}, {"SDL_AUDIODRIVER", "dummy"}};
        ChildProcess run(launch);
        ASSERT_TRUE(run.waitFor("ready\n")) << run.output();
        run.signal(signalNumber);
        const Ending end = run.finish();
        // SDL can catch SIGINT and SIGTERM and turn them into a quit event. The run must instead
        // die by the signal itself, so that whoever started it sees the true cause.
        EXPECT_FALSE(end.exited) << describe(end);
        EXPECT_EQ(end.signal, signalNumber) << describe(end);
    }
}

// The WAV header says what the file holds: 16-bit stereo at 44100 Hz, and
// its sizes agree with the file's, whatever way the run ended.
void expectClosedWav(const std::string& path) {
    const std::string wav = readFile(path);
    // A plain WAV header takes 44 bytes: 12 for RIFF, 24 for the fmt chunk and 8 for the head of
    // the data chunk. The ASSERT leaves this function before a short file is read out of range,
    // though the calling test goes on.
    ASSERT_GE(wav.size(), 44u) << path;
    // WAV numbers are little-endian. The casts matter where char is signed, as a byte such as 0xac
    // would otherwise spread its sign over the upper bits. The bytes 44 ac give 0x44 | 0xac << 8,
    // which is 44100.
    auto u16 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // The RIFF size leaves out the first eight bytes, its own field and the tag before it, so a
    // file of 44 bytes says 36.
    EXPECT_EQ(u32(4), wav.size() - 8) << "the RIFF size was not brought up to date";
    // The chunks after the header: fmt and data at least.
    std::size_t at = 12;
    bool sawFormat = false;
    bool sawData = false;
    // Walks from chunk to chunk by their sizes, as other chunks may stand between fmt and data. A
    // chunk is looked at only if its eight-byte head fits in the file.
    while (at + 8 <= wav.size()) {
        const std::string id = wav.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            sawFormat = true;
            EXPECT_EQ(u16(at + 8), 1u) << "PCM";
            EXPECT_EQ(u16(at + 10), 2u) << "channels";
            EXPECT_EQ(u32(at + 12), 44100u) << "rate";
            EXPECT_EQ(u16(at + 22), 16u) << "bits";
        }
        if (id == "data") {
            sawData = true;
            // The data must reach exactly to the end of the file: a size that is too small, or
            // anything after the samples, fails here.
            EXPECT_EQ(at + 8 + size, wav.size()) << "the data size was not brought up to date";
        }
        // Chunks are padded to an even length that their size does not count. A chunk of size 5
        // takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    EXPECT_TRUE(sawFormat && sawData) << path;
}

struct WayOut {
    const char* label;
    // Added after the common arguments. An empty list lets the probe return from main by itself.
    std::vector<std::string> last;
    int status;
};

void PrintTo(const WayOut& c, std::ostream* out) { *out << c.label; }

class CaptureEnds : public testing::TestWithParam<WayOut> {};

// The card is detected, reset and run for a while before each ending, so the capture has content
// whose sizes must have been written by the time the process is gone.
TEST_P(CaptureEnds, WithAClosedWavFile) {
    ScratchDir dir;
    const std::string wav = dir.file("capture.wav");
    std::vector<std::string> args{"detect", "reset", "delay=200"};
    args.insert(args.end(), GetParam().last.begin(), GetParam().last.end());
    const Ending end = runProbe(kQuietCard + ",wav=" + wav, args);
    ASSERT_TRUE(end.exited) << describe(end);
    EXPECT_EQ(end.status, GetParam().status) << describe(end);
    expectClosedWav(wav);
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureEnds,
                         testing::Values(WayOut{"ReturnFromMain", {}, 0}, WayOut{"Exit3", {"exit=3"}, 3},
                                         WayOut{"Exit1", {"exit=1"}, 1}));

// A signal leaves no time to finish the file, but what was written so far is
// a WAV file that plays.
TEST(CaptureEndedBySignal, IsStillAWellFormedWavFile) {
    ScratchDir dir;
    const std::string wav = dir.file("capture.wav");
    ChildOptions launch = probe();
    // "ready" follows the delay, so half a second of card time has passed before the signal is
    // sent.
    launch.args = {"detect", "reset", "delay=500", "ready", "getch"};
    launch.env = {{"SONDREL_CARD", kQuietCard + ",wav=" + wav}};
    ChildProcess run(launch);
    ASSERT_TRUE(run.waitFor("ready\n")) << run.output();
    run.signal(SIGTERM);
    const Ending end = run.finish();
    EXPECT_EQ(end.signal, SIGTERM) << describe(end);
    // The check is the same as after a normal end: the sizes in the header have to fit the file
    // although main never returned.
    expectClosedWav(wav);
}

// ---- The trace ----

bool hexDigits(const std::string& text, std::size_t at, std::size_t count) {
    // The length is tested first, because compare throws when its start lies beyond the end of the
    // text. What follows the digits is not looked at: "0x0043" also passes for a count of 2, so
    // callers that need an exact width check the length themselves.
    if (text.size() < at + 2 + count || text.compare(at, 2, "0x") != 0) return false;
    for (std::size_t i = at + 2; i < at + 2 + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f')) return false;
    }
    return true;
}

// "outb 0x323 0x43", "inw  0x324 0x0000" and so on, without the newline.
bool wellFormedTraceLine(const std::string& line) {
    const std::string op = line.substr(0, 5);
    const bool byte = op == "outb " || op == "inb  ";
    const bool word = op == "outw " || op == "inw  ";
    const std::size_t digits = word ? 4 : 2;
    return (byte || word) && hexDigits(line, 5, 3) && line[10] == ' ' && hexDigits(line, 11, digits) &&
           line.size() == 13 + digits;
}

// The values of the probe's "in 0x.." lines.
std::vector<std::string> valuesRead(const std::string& out) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // On a last line without a newline, end is npos and the length becomes huge. substr cuts
        // it to what is left, and the loop stops below.
        const std::string line = out.substr(start, end - start);
        if (line.rfind("in ", 0) == 0 && (hexDigits(line, 3, 2) || hexDigits(line, 3, 4)))
            values.push_back(line.substr(3));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return values;
}

TEST(ProgramTrace, HasOneExactLinePerAccessInWidthOrder) {
    ScratchDir dir;
    const std::string trace = dir.file("run.trace");
    const Ending end = runProbe(kQuietCard + ",trace=" + trace,
                                {"outb=0x323,0x43", "outw=0x324,0x0000", "outb=0x325,0x00", "outb=0x327,0xa5",
                                 "inb=0x327", "inw=0x324", "outw=0x324,0xbeef", "inb=0x300"});
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    // The values read come from the card; the program printed what it got.
    const std::vector<std::string> read = valuesRead(end.out);
    // The arguments hold three reads: inb, inw and inb. The count must be certain before read[0]
    // to read[2] are used.
    ASSERT_EQ(read.size(), 3u) << end.out;
    // The comparison covers the whole file, so it also shows that starting and ending the program
    // add no access of their own to these eight.
    EXPECT_EQ(readFile(trace),
              "outb 0x323 0x43\n"
              "outw 0x324 0x0000\n"
              "outb 0x325 0x00\n"
              "outb 0x327 0xa5\n"
              "inb  0x327 " +
                  read[0] +
                  "\n"
                  "inw  0x324 " +
                  read[1] +
                  "\n"
                  "outw 0x324 0xbeef\n"
                  "inb  0x300 " +
                  read[2] + "\n");
}

// A full run's trace: every line in the format, and the same run without a
// trace behaves the same.
TEST(ProgramTrace, OfADetectionAndResetIsWellFormedAndChangesNothing) {
    ScratchDir dir;
    const std::string trace = dir.file("run.trace");
    // The same arguments run with and without a trace. Equal output shows that recording does not
    // disturb the detection, the reset or the memory access.
    const Ending traced = runProbe(kQuietCard + ",trace=" + trace, {"detect", "reset", "poke=0x12345,0x5a"});
    const Ending plain = runProbe(kQuietCard, {"detect", "reset", "poke=0x12345,0x5a"});
    ASSERT_TRUE(traced.exited && traced.status == 0) << describe(traced);
    EXPECT_EQ(traced.out, plain.out);
    EXPECT_EQ(traced.out, "base 0x220\npeek 0x5a\n");
    const std::string text = readFile(trace);
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no newline";
        const std::string one = text.substr(start, end - start);
        ASSERT_TRUE(wellFormedTraceLine(one)) << "line " << lines + 1 << ": " << one;
        ++lines;
        start = end + 1;
    }
    // Without a lower bound, an empty or nearly empty trace would pass the loop above.
    EXPECT_GT(lines, 100u);
}

TEST(ProgramTrace, ThatCannotBeWrittenMakesTheStatus8WithOneLine) {
    // /dev/full can be opened but refuses every write for lack of space, so the run starts
    // normally and the loss shows later. The program asks for status 3, and the lost trace must
    // turn that into 8.
    const Ending end = runProbe(kQuietCard + ",trace=/dev/full", {"detect", "exit=3"});
    ASSERT_TRUE(end.exited) << describe(end);
    EXPECT_EQ(end.status, 8);
    EXPECT_EQ(end.out, "base 0x220\n") << "the program's own output must stay as it was";
    EXPECT_EQ(lineCount(end.err), 1u) << end.err;
    EXPECT_NE(end.err.find("/dev/full"), std::string::npos) << end.err;
}

TEST(ProgramTrace, IsWholeAfterExitWithAnyStatusAndAfterASignal) {
    ScratchDir dir;
    const std::string whole = dir.file("whole.trace");
    const Ending normal = runProbe(kQuietCard + ",trace=" + whole, {"detect", "reset"});
    ASSERT_TRUE(normal.exited && normal.status == 0) << describe(normal);
    const std::string expected = readFile(whole);
    // This trace is the measure for the two runs below, and an empty one would make their
    // comparisons worthless.
    ASSERT_FALSE(expected.empty());

    const std::string exited = dir.file("exited.trace");
    const Ending exit3 = runProbe(kQuietCard + ",trace=" + exited, {"detect", "reset", "exit=3"});
    EXPECT_TRUE(exit3.exited && exit3.status == 3) << describe(exit3);
    EXPECT_EQ(readFile(exited), expected);

    const std::string killed = dir.file("killed.trace");
    ChildOptions launch = probe();
    // The same accesses as in the first run, then a wait in getch, so that the signal meets a
    // program that has finished its work with the card.
    launch.args = {"detect", "reset", "ready", "getch"};
    launch.env = {{"SONDREL_CARD", kQuietCard + ",trace=" + killed}};
    ChildProcess run(launch);
    ASSERT_TRUE(run.waitFor("ready\n"));
    run.signal(SIGTERM);
    const Ending end = run.finish();
    EXPECT_FALSE(end.exited) << describe(end);
    EXPECT_EQ(end.signal, SIGTERM);
    // The signal's last accesses look at every voice, which the reset has
    // stopped already.
    std::string silenced = expected;
    // Three more lines are expected for each of the 32 voices, numbered 0x00 to 0x1f. Each line is
    // 16 characters with its newline, so the 48 and the closing zero fit in the buffer of 64.
    for (int voice = 0; voice < 32; ++voice) {
        char lines[64];
        std::snprintf(lines, sizeof lines, "outb 0x322 0x%02x\noutb 0x323 0x80\ninb  0x325 0x03\n", voice);
        silenced += lines;
    }
    EXPECT_EQ(readFile(killed), silenced);
}

// ---- Output that cannot be written ----

TEST(LostOutput, IsOneLineOnStandardErrorAndStatus8) {
    ChildOptions launch = probe();
    launch.args = {"detect", "say=more"};
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    launch.input = ChildOptions::Input::Null;
    launch.output = ChildOptions::Output::File;
    // Writes to /dev/full fail with "no space left". The program prints twice, yet the loss must
    // be reported once.
    launch.outputPath = "/dev/full";
    const Ending end = runProbe(launch);
    ASSERT_TRUE(end.exited) << describe(end);
    EXPECT_EQ(end.status, 8);
    EXPECT_EQ(lineCount(end.err), 1u) << end.err;
    EXPECT_NE(end.err.find("standard output"), std::string::npos) << end.err;
}

TEST(LostOutput, ToAClosedPipeEndsTheRunByItsSignalWithNothingToSay) {
    ChildOptions launch = probe();
    // "block" holds the program until a key comes, so detect prints after the test has closed its
    // end of the pipe. Without it the print could win the race and succeed.
    launch.args = {"block", "detect"};
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    ChildProcess run(launch);
    run.closeOutput();
    run.send("k");  // only now does the program print
    const Ending end = run.finish();
    EXPECT_FALSE(end.exited) << describe(end);
    // Writing to a pipe that nobody reads raises SIGPIPE, whose default effect ends the process on
    // the spot. That is why standard error must be empty here, unlike for a full device.
    EXPECT_EQ(end.signal, SIGPIPE);
    EXPECT_EQ(end.err, "");
}

// ---- Keys from input that is not a terminal ----

struct KeysCase {
    const char* label;
    ChildOptions::Input input;
    std::string bytes;
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.label; }

class ProgramKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(ProgramKeys, AreEveryByteInOrderThenTheEndIsAKeyThatNeverWaits) {
    ScratchDir dir;
    const KeysCase& c = GetParam();
    ChildOptions launch = probe();
    // "keys" reads up to the end of the input. The three calls after it show that the end stays:
    // getch returns -1 again and kbhit keeps reporting a key.
    launch.args = {"keys", "getch", "kbhit", "getch"};
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    launch.input = c.input;
    if (c.input == ChildOptions::Input::File) {
        launch.inputPath = dir.file("keys");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the child starts. Binary mode keeps the bytes as they are.
        std::ofstream(launch.inputPath, std::ios::binary) << c.bytes;
    }
    ChildProcess run(launch);
    if (c.input == ChildOptions::Input::Pipe) run.send(c.bytes);
    const Ending end = run.finish();  // closes the pipe: the end of input
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    std::string expected;
    // Taken as unsigned char so that the byte 0xff is expected as 255 and stays distinct from -1,
    // the key that marks the end.
    for (unsigned char byte : c.bytes) expected += "key " + std::to_string(byte) + "\n";
    expected += "end hit 1\nkey -1\nhit 1\nkey -1\n";
    EXPECT_EQ(end.out, expected);
}

// The length of 4 is needed because the text holds a zero byte, at which a plain literal would be
// cut. It gives the keys 97, 98, 0 and 255.
INSTANTIATE_TEST_SUITE_P(Table, ProgramKeys,
                         testing::Values(KeysCase{"Pipe", ChildOptions::Input::Pipe, "q\r\n\x1b"},
                                         KeysCase{"EmptyPipe", ChildOptions::Input::Pipe, ""},
                                         KeysCase{"File", ChildOptions::Input::File, std::string("ab\0\xff", 4)},
                                         KeysCase{"EmptyFile", ChildOptions::Input::File, ""},
                                         KeysCase{"DevNull", ChildOptions::Input::Null, ""}));

// kbhit only looks: the key it saw is still the next byte of the input, for
// the program itself and for whatever reads the input after it.
struct LookCase {
    const char* label;
    ChildOptions::Input input;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.label; }

class KeyLookedAt : public testing::TestWithParam<LookCase> {};

TEST_P(KeyLookedAt, StaysInTheInputAndGetchTakesExactlyOne) {
    ScratchDir dir;
    const LookCase& c = GetParam();
    const bool terminal = c.input == ChildOptions::Input::Terminal;
    ChildOptions launch = terminal ? platform_test::probeOnTerminal() : probe();
    // "byte" reads the input without getch, so it shows what the console calls left there. Of
    // "xyz", kbhit takes nothing, byte gets x (120), getch gets y (121) and the last byte gets z
    // (122). A getch that read ahead would swallow the z.
    launch.args = {"ready", "await", "kbhit", "byte", "getch", "byte"};
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    if (c.input == ChildOptions::Input::File) {
        launch.input = c.input;
        launch.inputPath = dir.file("keys");
        std::ofstream(launch.inputPath, std::ios::binary) << "xyz";
    }
    ChildProcess run(launch);
    // Waits for the word without its newline, since a terminal sends a carriage return before it.
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    if (c.input != ChildOptions::Input::File) run.send("xyz");
    const Ending end = run.finish();
    ASSERT_TRUE(end.exited && end.status == 0) << describe(end);
    std::string out = end.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    // Compares from "ready" on, so whatever a terminal shows before it does not count. If the word
    // is missing, find gives npos and substr throws, which fails the test.
    EXPECT_EQ(out.substr(out.find("ready\n")), "ready\nhit\nhit 1\nbyte 120\nkey 121\nbyte 122\n");
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLookedAt,
                         testing::Values(LookCase{"Pipe", ChildOptions::Input::Pipe},
                                         LookCase{"File", ChildOptions::Input::File},
                                         LookCase{"Terminal", ChildOptions::Input::Terminal}));

TEST(ProgramKeysFromAPipe, WhileItIsOpenNoKeyIsWaitingAndGetchWaitsForOne) {
    ChildOptions launch = probe();
    launch.args = {"kbhit", "getch", "kbhit"};
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    ChildProcess run(launch);
    // The open, empty pipe must give "hit 0": no key yet is not the same as the end of input, for
    // which kbhit reports 1.
    ASSERT_TRUE(run.waitFor("hit 0\n")) << run.output();
    run.send("z");
    ASSERT_TRUE(run.waitFor("key 122\nhit 0\n")) << run.output();
    const Ending end = run.finish();
    EXPECT_TRUE(end.exited && end.status == 0) << describe(end);
}

// ---- The virtual clock while a key may still come ----

// Only a program that has looked at the keyboard (kbhit or getch) has its
// waits last their real time: one that never looks runs at once, though its
// input stays open for the whole run. The program waits a minute of card
// time; a run that finishes long before the minute is up, with no key sent,
// was not paced, and one that still waits after a second was.
struct PacingCase {
    const char* label;
    bool terminal;  // standard input a terminal; else a pipe, open for the whole run
    bool looks;     // the program calls kbhit before it waits
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.label; }

class VirtualClockWait : public testing::TestWithParam<PacingCase> {};

// Far enough above zero for a slow machine to start and finish an unpaced run, and far enough
// below the 60 seconds of card time that a paced one cannot pass.
constexpr std::chrono::milliseconds kFarBelowAMinute{20'000};
constexpr std::chrono::milliseconds kALook{1'000};

TEST_P(VirtualClockWait, LastsItsRealTimeOnlyInAProgramThatLooksAtTheKeyboard) {
    const PacingCase& c = GetParam();
    ChildOptions launch = c.terminal ? platform_test::probeOnTerminal() : probe();
    launch.args = {"ready", "delay=60000", "say=waited", "ready"};
    // Put in front of "ready", so the program has already looked at the keyboard when the test
    // sees that word and starts to time the wait.
    if (c.looks) launch.args.insert(launch.args.begin(), "kbhit");
    launch.env = {{"SONDREL_CARD", kQuietCard}};
    ChildProcess run(launch);
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    if (c.looks) {
        // Here waitFor is meant to run out of time: the program must still be waiting after a
        // second.
        EXPECT_FALSE(run.waitFor("waited", kALook)) << "a look at the keyboard, then a wait that did not wait";
        run.send("k");  // ends the real-time part of the wait
        EXPECT_TRUE(run.waitFor("waited", kFarBelowAMinute)) << "a key did not end the wait: " << run.output();
    } else {
        EXPECT_TRUE(run.waitFor("waited", kFarBelowAMinute))
            << "a program that never looked at the keyboard was paced: " << run.output();
    }
    const Ending end = run.finish();
    EXPECT_TRUE(end.exited && end.status == 0) << describe(end);
}

INSTANTIATE_TEST_SUITE_P(Table, VirtualClockWait,
                         testing::Values(PacingCase{"NeverLooksOpenPipe", false, false},
                                         PacingCase{"NeverLooksTerminal", true, false},
                                         PacingCase{"LooksOpenPipe", false, true},
                                         PacingCase{"LooksTerminal", true, true}),
                         [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.label); });

// getch and delay show what was printed before they wait.
TEST(ConsoleWaits, FlushStandardOutputFirst) {
    // "prompt" has no newline and goes to a pipe, where standard output is buffered in full, so it
    // can be seen only if the wait flushes it. In the second case "block" keeps the program alive
    // after the delay, so that the flush at exit cannot stand in for the one under test.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"say=prompt", "getch"},
                                                 std::vector<std::string>{"say=prompt", "delay=10", "block"}}) {
        ChildOptions launch = probe();
        launch.args = args;
        launch.env = {{"SONDREL_CARD", kQuietCard}};
        ChildProcess run(launch);
        EXPECT_TRUE(run.waitFor("prompt")) << args[1] << " did not flush; output: " << run.output();
        // Sent only after the prompt was looked for, as a key would let the program finish and
        // flush its output anyway.
        run.send("k");
        const Ending end = run.finish();
        EXPECT_TRUE(end.exited && end.status == 0) << describe(end);
    }
}

}  // namespace
