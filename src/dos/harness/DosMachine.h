// A DOS machine in this process for SONDREL.COM: a real-mode processor from
// libx86emu, the few DOS and BIOS services the program calls, and the
// emulated card behind the processor's port instructions.
//
// The program sits where DOS would load it: its PSP at 1000:0000 with the
// command tail and the end of the memory it is given, the image at
// 1000:0100, SP at the top of that memory or at 0xFFFE, as the run says.
// A write of the program's outside that memory stops the run, as does an
// int 23h or int 1Bh vector not given back at the end. The processor is a
// 386, or a 286 or an 8086 as far as FLAGS tell them apart; on those two a
// 386 instruction stops the run. Its services:
//   int 21h  AH=3Dh/3Fh/3Eh  files, found in one folder by their 8.3 names
//            AH=40h          handle 1 (standard output) and 2 (standard error)
//            AX=4400h        tells a device from a file
//            AH=0Bh/07h      keys: redirected from a file, or typed at the
//                            console as the output shows each one's cue
//            AH=25h/35h      the vectors of int 23h and 1Bh
//            AH=4Ch          the end, with its errorlevel (and int 20h)
//   int 15h  AH=86h          a wait, which moves the card's virtual clock on
//                            by its length exactly (or, on request, in steps
//                            of the BIOS's own clock, or a BIOS without the
//                            wait: CF set, AH=86h)
// The machine's time is the card's virtual clock: every card port access
// adds 1 us, a BIOS wait its length. The timer chip (TimerChip.h) counts it
// at ports 40h-43h, channel 0 in mode 3 or, on request, mode 2, with an
// input clock that may run fast or slow; its accesses cost no time and are
// no card accesses (neither traced nor handed to onPortAccess). The BIOS's
// tick count at 0040:006Ch is the same time's, as of every read of it. The
// processor's own time is not modelled, so that on a BIOS without the wait,
// where a program can only poll the timer, each read of the timer's port
// 40h costs 1 us of the machine's time.
// Anything else the program asks, a processor fault, a wait for a key that
// can never come and a run past its bound of instructions stop the run with
// a failure that names the instruction's address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TimerChip.h"
#include "Trace.h"

namespace dos_harness {

// Keys typed at the console once the output, since the cue before, shows
// cue. A Ctrl-C is the key "\x03": DOS takes it from the keyboard and calls
// int 23h at its next keyboard check (AH=0Bh) or write to the screen, and
// then makes the call again; AH=07h reads it as the key 3. A Ctrl-Break
// makes the BIOS call int 1Bh right after the write that shows the cue.
// A step may also wait until the card has seen a number of port accesses,
// for a cue in the middle of output that shows nothing (redirected to a
// file): an empty cue and afterCardAccesses, and the keys are typed at the
// first service call after that many accesses.
struct KeyStep {
    std::string cue;
    std::string keys;
    bool ctrlBreak = false;
    uint64_t afterCardAccesses = 0;
};

enum class StackStart {
    BlockTop,    // SP at the top of the memory given (at most 0xFFFE)
    SegmentTop,  // SP at 0xFFFE, whatever the memory's size
};

enum class Processor { I386, I286, I8086 };

struct Run {
    std::filesystem::path image;      // SONDREL.COM
    std::vector<std::string> words;   // the command line after the program's name
    std::optional<std::string> tail;  // or the command tail as DOS hands it over, without its carriage return
    // The tail's length in the PSP, where DOS writes another than the tail's
    // own; the tail may then fill all 127 bytes, with no carriage return.
    std::optional<uint8_t> tailLength;
    // The card as the keys of an emulated SONDREL_CARD setting give it
    // (base=, dram=, stuck0=, stuck1=, trace=), always on the virtual clock
    // and without sound.
    std::string cardKeys;
    std::filesystem::path directory;  // the current directory
    // Standard input: a file holding these bytes, or else the console, where
    // the key steps are typed.
    std::optional<std::string> inputFile;
    std::vector<KeyStep> keys;
    bool outputToConsole = false;  // standard output on the console instead of a file
    // Room for standard output: a file on a disk that holds this many bytes,
    // after which a write puts down only what fits, as DOS does on a full disk.
    std::optional<std::size_t> outputRoom;
    // What DOS gives the program, from the PSP on: the PSP names the end of
    // its last whole paragraph. Under StackStart::BlockTop SP is 2 bytes
    // below memoryBytes (or at 0xFFFE), so that a test sizes the heap to the
    // byte.
    uint32_t memoryBytes = 0x10000;
    StackStart stackStart = StackStart::BlockTop;
    Processor processor = Processor::I386;
    uint64_t instructionLimit = 4'000'000'000;
    // The timer chip's channel 0 as the BIOS left it, and its input clock
    // off by this many parts per million (a machine whose clock runs fast,
    // or slow when negative).
    TimerMode timerMode = TimerMode::SquareWave;
    int32_t clockPpm = 0;
    // false: a BIOS without the wait of int 15h AH=86h, as before the AT.
    bool biosWait = true;
    // Non-zero: a BIOS that waits by an interrupt of its own clock, every so
    // many microseconds of the machine's time, counting the length down by
    // that step at each: it ends at the interrupt that counts it out, so a
    // wait that starts just before an interrupt ends up to a step short.
    uint32_t biosWaitStep = 0;
    // DOS failures on request: the failingRead-th read of a file returns at
    // most failingReadBytes (0: it fails), and every read after it fails;
    // every close of a file fails.
    unsigned failingRead = 0;
    uint16_t failingReadBytes = 0;
    bool closeFails = false;
    // Every read of a file returns at most this many bytes (0: all it is
    // asked for), as a device may: a short count before the end of a file.
    uint16_t readBytesAtMost = 0;
    // Called for every port access, in order.
    std::function<void(platform::TraceOp op, uint16_t port, uint16_t value)> onPortAccess;
};

struct Ending {
    std::string out;                        // standard output as written, "\r\n" and all
    std::string err;                        // standard error
    int status = -1;                        // the errorlevel; -1 when the program did not end by itself
    std::string failure;                    // why a run that did not end by itself was stopped
    std::vector<std::size_t> outputWrites;  // the length of the output after each write of handle 1
    uint64_t instructions = 0;
    uint64_t microseconds = 0;   // the machine's time at the end (the card's virtual clock)
    uint64_t cardAccesses = 0;   // the port accesses the card saw
    unsigned stackBytes = 0;     // the most the stack held, as seen at every service call and port access
    uint32_t runningVoices = 0;  // bit N: voice N of the card still plays when the run has ended
};

Ending runProgram(const Run& run);

// Output as a Linux program writes it: every "\r\n" as "\n".
std::string unixText(const std::string& dosText);

// The name DOS gives a file name: upper case, at most 8 characters, a dot
// and at most 3 characters of extension.
std::string dosName(const std::string& name);

}  // namespace dos_harness
