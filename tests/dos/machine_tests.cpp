// The DOS machine itself, on images of a few bytes: how it ends a run that
// the program does not end (naming the address of the instruction at fault),
// and how a program's own end reaches it.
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

}  // namespace
