// The DOS machine itself, on images of a few bytes: how it ends a run that
// the program does not end (naming the address of the instruction at fault),
// how a program's own end reaches it, and its timer chip and BIOS tick count
// as a program reads them.
#include <gtest/gtest.h>

#include "DosMachine.h"
#include "ScratchDir.h"

namespace {

using test_support::ScratchDir;

dos_harness::Ending runImage(const std::string& name, const std::string& code, uint64_t limit = 1'000'000) {
    static const ScratchDir dir;
    dos_harness::Run run;
    run.image = dir.write(name, code);
    run.directory = dir.path();
    run.instructionLimit = limit;
    return dos_harness::runProgram(run);
}

struct StopCase {
    std::string title;
    std::string code;
    std::string failure;
};

void PrintTo(const StopCase& row, std::ostream* os) { *os << row.title; }

class MachineStops : public testing::TestWithParam<StopCase> {};

TEST_P(MachineStops, WithTheAddress) {
    const StopCase& row = GetParam();
    const dos_harness::Ending ending = runImage(row.title + ".COM", row.code);
    EXPECT_EQ(ending.failure, row.failure);
    EXPECT_EQ(ending.status, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Images, MachineStops,
    testing::ValuesIn(std::vector<StopCase>{
        // nop; jmp $ : the bound of instructions ends it, at the jump.
        {"Runaway", "\x90\xeb\xfe", "no end after 1000000 instructions; the last at 1000:0101"},
        // ud2
        {"InvalidOpcode", "\x0f\x0b", "processor fault 06h at 1000:0100"},
        // mov ah, 0x99; int 0x21
        {"UnknownDosCall", "\xb4\x99\xcd\x21", "int 21h AH=99h, which this machine does not offer, at 1000:0102"},
        // int 0x10
        {"VideoBios", std::string("\xcd\x10", 2), "int 10h, which this machine does not offer, at 1000:0100"},
        // mov ah, 0x07; int 0x21 with no key to come
        {"KeyNeverTyped", "\xb4\x07\xcd\x21", "a wait for a key that no step will type at 1000:0102"},
        // mov al, 0x36; out 0x43, al: channel 0 to mode 3 anew, which the BIOS has done already
        {"TimerNewMode", "\xb0\x36\xe6\x43",
         "an out of 36h to the timer's port 43h (a new mode, or another channel), which this machine does not "
         "model, at 1000:0102"},
        // mov al, 0xb6; out 0x43, al: channel 2, the speaker's
        {"TimerChannel2Mode", "\xb0\xb6\xe6\x43",
         "an out of b6h to the timer's port 43h (a new mode, or another channel), which this machine does not "
         "model, at 1000:0102"},
        // xor al, al; out 0x40, al: a new reload
        {"TimerNewCount", "\x30\xc0\xe6\x40",
         "an out of 00h to the timer's port 40h (a new count), which this machine does not model, at 1000:0102"},
        // in al, 0x42
        {"TimerChannel2Read", "\xe4\x42",
         "an in from the timer's port 42h, which this machine does not model, at 1000:0100"},
        // in ax, 0x40
        {"TimerWordRead", "\xe5\x40", "a word access to the timer's port 40h at 1000:0100"},
    }),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.title; });

// A return from the program reaches the int 20h at the start of its PSP:
// the end with errorlevel 0, as DOS has it for a .COM.
TEST(MachineStart, ARetEndsTheProgram) {
    const dos_harness::Ending ending = runImage("RET.COM", "\xc3");
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.instructions, 2u);
}

// mov ax, 0x4c2a; int 0x21
TEST(MachineStart, ErrorlevelFromAL) {
    const dos_harness::Ending ending = runImage("EXIT42.COM", "\xb8\x2a\x4c\xcd\x21");
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 42);
}

// ---- The timer chip and the BIOS's tick count ----

// A program of a few hand-assembled instructions that keeps what it reads of
// the timer, and what it reads of the BIOS, in a buffer at DS:0800 and
// writes the buffer to standard output at its end.
class Program {
public:
    Program() { op({0xbf, 0x00, 0x08}); }  // mov di, 0x800

    // mov al, value; out 0x43, al
    Program& control(uint8_t value) { return op({0xb0, value, 0xe6, 0x43}); }
    Program& latch() { return control(0x00); }
    // in al, 0x40; stosb
    Program& read() { return op({0xe4, 0x40, 0xaa}); }
    Program& latchAndRead() { return latch().read().read(); }
    // mov ah, 0x86; mov cx, high; mov dx, low; int 0x15
    Program& wait(uint32_t microseconds) {
        return op({0xb4, 0x86, 0xb9, byte(microseconds >> 16), byte(microseconds >> 24), 0xba, byte(microseconds),
                   byte(microseconds >> 8), 0xcd, 0x15});
    }
    // mov al, ah; stosb; sbb al, al; stosb: AH, and 0xff where CF is set
    Program& keepAhAndCarry() { return op({0x88, 0xe0, 0xaa, 0x18, 0xc0, 0xaa}); }
    // mov cx, count; mov dx, port; in al, dx; loop back to the in
    Program& cardReads(uint16_t count, uint16_t port) {
        return op({0xb9, byte(count), byte(count >> 8), 0xba, byte(port), byte(port >> 8), 0xec, 0xe2, 0xfd});
    }
    // mov ax, 0x40; mov es, ax; mov ax, es:[0x6c]; mov dx, es:[0x6e]; push ds; pop es; stosw; mov ax, dx; stosw
    Program& biosTicks() {
        return op({0xb8, 0x40, 0x00, 0x8e, 0xc0, 0x26, 0xa1, 0x6c, 0x00, 0x26,
                   0x8b, 0x16, 0x6e, 0x00, 0x1e, 0x07, 0xab, 0x89, 0xd0, 0xab});
    }
    // Instructions of the test's own, as bytes.
    Program& code(std::initializer_list<uint8_t> bytes) { return op(bytes); }
    // mov cx, di; sub cx, 0x800; mov ah, 0x40; mov bx, 1; mov dx, 0x800; int 0x21; mov ax, 0x4c00; int 0x21
    std::string image() const {
        return code_ + std::string(
                           "\x89\xf9\x81\xe9\x00\x08\xb4\x40\xbb\x01\x00\xba\x00\x08\xcd\x21"
                           "\xb8\x00\x4c\xcd\x21",
                           21);
    }

private:
    static uint8_t byte(uint32_t value) { return static_cast<uint8_t>(value); }
    Program& op(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) code_ += static_cast<char>(b);
        return *this;
    }
    std::string code_;
};

struct TimerCase {
    std::string title;
    Program program;
    std::vector<uint8_t> kept;  // the buffer the program wrote out
    dos_harness::TimerMode mode = dos_harness::TimerMode::SquareWave;
    int32_t clockPpm = 0;
    bool biosWait = true;
};

void PrintTo(const TimerCase& row, std::ostream* os) { *os << row.title; }

class MachineTimer : public testing::TestWithParam<TimerCase> {};

// The counts below: 1193182 input ticks a second from the machine's time 0,
// so a wait of 20 ms is floor(23863.64) = 23863 ticks, 30 ms 35795 ticks;
// in mode 3 the count reads (65536 - 2 * ticks) mod 65536, in mode 2
// (65536 - ticks) mod 65536; low byte first.
TEST_P(MachineTimer, ReadsWhatTheChipCounts) {
    const TimerCase& row = GetParam();
    static const ScratchDir dir;
    dos_harness::Run run;
    run.image = dir.write(row.title + ".COM", row.program.image());
    run.directory = dir.path();
    run.timerMode = row.mode;
    run.clockPpm = row.clockPpm;
    run.biosWait = row.biosWait;
    run.instructionLimit = 1'000'000;
    uint64_t accesses = 0;
    run.onPortAccess = [&accesses](platform::TraceOp, uint16_t, uint16_t) { accesses++; };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(std::vector<uint8_t>(ending.out.begin(), ending.out.end()), row.kept);
    // The timer is no card: its accesses reach neither the trace nor the card's count.
    EXPECT_EQ(accesses, ending.cardAccesses);
}

using dos_harness::TimerMode;

INSTANTIATE_TEST_SUITE_P(
    Programs, MachineTimer,
    testing::ValuesIn(std::vector<TimerCase>{
        // The reload, 65536, reads as 0.
        {"AtTheStart", Program().latchAndRead(), {0x00, 0x00}},
        // 65536 - 47726 = 17810 = 0x4592
        {"InTwosAfter20ms", Program().latchAndRead().wait(20000).latchAndRead(), {0x00, 0x00, 0x92, 0x45}},
        // 65536 - 23863 = 41673 = 0xa2c9
        {"InOnesAfter20ms",
         Program().latchAndRead().wait(20000).latchAndRead(),
         {0x00, 0x00, 0xc9, 0xa2},
         TimerMode::RateGenerator},
        // Past the reload at 32768 ticks: 131072 - 71590 = 59482 = 0xe85a.
        {"InTwosThroughTheReload", Program().wait(30000).latchAndRead(), {0x5a, 0xe8}},
        // No reload before 65536 ticks: 65536 - 35795 = 29741 = 0x742d.
        {"InOnesBeforeTheReload", Program().wait(30000).latchAndRead(), {0x2d, 0x74}, TimerMode::RateGenerator},
        // The latch holds the count through the wait until both bytes are read;
        // the next latch takes the count of its own time.
        {"TheLatchHolds", Program().latch().wait(20000).read().read().latchAndRead(), {0x00, 0x00, 0x92, 0x45}},
        // A latch while one is held changes nothing.
        {"ASecondLatchKeepsTheFirst", Program().latch().wait(20000).latch().read().read(), {0x00, 0x00}},
        // Without a latch a read takes the count of its own time, byte by byte.
        {"UnlatchedReadsAreLive", Program().read().wait(20000).read(), {0x00, 0x45}},
        // Read-back of status and count (0xc2): output high, low then high byte, mode 3.
        {"ReadBackInSquareWave", Program().control(0xc2).read().read().read(), {0xb6, 0x00, 0x00}},
        {"ReadBackInRateGenerator",
         Program().control(0xc2).read().read().read(),
         {0xb4, 0x00, 0x00},
         TimerMode::RateGenerator},
        // Status only (0xe2) in the second half of the square wave: its output low.
        {"ReadBackStatusOnly", Program().wait(30000).control(0xe2).read(), {0x36}},
        // Count only (0xd2), as the latch command.
        {"ReadBackCountOnly", Program().wait(20000).control(0xd2).read().read(), {0x92, 0x45}},
        // Each card access takes 1 us: 1000 of them are 1193 ticks, 65536 - 2386 = 63150 = 0xf6ae.
        {"CardAccessesMoveTheClock", Program().cardReads(1000, 0x226).latchAndRead(), {0xae, 0xf6}},
        // A clock 2 % fast counts floor(24340.91) = 24340 ticks in 20 ms: 65536 - 48680 = 16856 = 0x41d8.
        {"AFastClock", Program().wait(20000).latchAndRead(), {0xd8, 0x41}, TimerMode::SquareWave, 20000},
        // 2 % slow: floor(23386.36) = 23386 ticks, 65536 - 46772 = 18764 = 0x494c.
        {"ASlowClock", Program().wait(20000).latchAndRead(), {0x4c, 0x49}, TimerMode::SquareWave, -20000},
        // The BIOS's count: 1193182 / 65536 = 18 after a second, 11931820 / 65536 = 182 after ten.
        {"BiosTicks",
         Program().biosTicks().wait(1'000'000).biosTicks().wait(9'000'000).biosTicks(),
         {0, 0, 0, 0, 18, 0, 0, 0, 182, 0, 0, 0}},
        {"TheWaitAnswers", Program().wait(1000).keepAhAndCarry(), {0x00, 0x00}},
        // No wait: CF set, AH 86h, no time passed; then each read of port 40h
        // costs 1 us, so the second latch, after two, is at floor(2.39) = 2 ticks.
        {"NoBiosWait",
         Program().wait(20000).keepAhAndCarry().latchAndRead().latchAndRead(),
         {0x86, 0xff, 0x00, 0x00, 0xfc, 0xff},
         TimerMode::SquareWave,
         0,
         false},
    }),
    [](const testing::TestParamInfo<TimerCase>& info) { return info.param.title; });

// ---- The processor ----

// A 386 takes a shift's count in CL modulo 32, and CL stays what it was:
// the compiler's 64-bit shifts by a variable count rely on both.
TEST(MachineProcessor, ShiftsByClTakeTheCountModulo32) {
    static const ScratchDir dir;
    Program program;
    program
        // mov eax, 0x12345678; mov edx, 0x9abcdef1; mov cl, 36; shrd eax, edx, cl; stosd
        .code({0x66, 0xb8, 0x78, 0x56, 0x34, 0x12, 0x66, 0xba, 0xf1, 0xde,
               0xbc, 0x9a, 0xb1, 0x24, 0x66, 0x0f, 0xad, 0xd0, 0x66, 0xab})
        // mov eax, 0x9abcdef1; shr eax, cl; stosd
        .code({0x66, 0xb8, 0xf1, 0xde, 0xbc, 0x9a, 0x66, 0xd3, 0xe8, 0x66, 0xab})
        // mov eax, 0x12345678; shl eax, cl; stosd
        .code({0x66, 0xb8, 0x78, 0x56, 0x34, 0x12, 0x66, 0xd3, 0xe0, 0x66, 0xab})
        // mov eax, 0x12345678; mov edx, 0x9abcdef1; shld edx, eax, cl; mov eax, edx; stosd
        .code({0x66, 0xb8, 0x78, 0x56, 0x34, 0x12, 0x66, 0xba, 0xf1, 0xde, 0xbc,
               0x9a, 0x66, 0x0f, 0xa5, 0xc2, 0x66, 0x89, 0xd0, 0x66, 0xab})
        // mov al, cl; stosb
        .code({0x88, 0xc8, 0xaa});
    dos_harness::Run run;
    run.image = dir.write("SHIFTS.COM", program.image());
    run.directory = dir.path();
    run.instructionLimit = 1000;
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    EXPECT_EQ(ending.failure, "");
    EXPECT_EQ(std::vector<uint8_t>(ending.out.begin(), ending.out.end()),
              (std::vector<uint8_t>{0x67, 0x45, 0x23, 0x11, 0xef, 0xcd, 0xab, 0x09, 0x80, 0x67, 0x45, 0x23, 0x11, 0xef,
                                    0xcd, 0xab, 36}));
}

}  // namespace
