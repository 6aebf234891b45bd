// Start and end of the DOS programs, SONDREL.COM and GUSCHECK.COM: the
// build names the program (SONDREL_DOS_NAME), the stack it keeps below SP
// (SONDREL_STACK_BYTES) and whether it has a heap (SONDREL_DOS_HEAP).
//
// DOS loads a .COM at offset 0x100 of one segment, behind the program
// segment prefix (PSP), with CS = DS = ES = SS. The memory it gave ends at
// the segment whose number it writes into the PSP at offset 2; SP is at the
// top of that memory, or at 0xFFFE whatever the memory's size, as some DOS
// versions and environments have it. The image holds code and data; the
// zeroed data follow it, then the heap, then the stack, all below the lower
// of that end and 64 KB.
//
// The first instructions run on any processor of the family: they tell a
// 386 from an 8086 or a 286 and, on an older one, end the run with a line
// on standard error and errorlevel 8. Then, still before anything past the
// image is written, the stack is moved inside the memory and the memory is
// checked against what the program needs.
#include <cstdint>
#include <cstdlib>

#include "DosCalls.h"
#include "DosRuntime.h"
#include "PlatformStatus.h"

extern "C" {
extern uint8_t __bss_start[];  // from the linker script
extern uint8_t _end[];
void startProgram(uint8_t* stackTop);
int argumentCount;
char** argumentWords;
volatile uint8_t breakRequested;  // set by the Ctrl-C and Ctrl-Break handlers below
}

#if !defined(SONDREL_DOS_NAME) || !defined(SONDREL_STACK_BYTES) || !defined(SONDREL_DOS_HEAP)
#error "the build names the program, its stack and its heap"
#endif
#define SONDREL_TEXT(x) SONDREL_TEXT_OF(x)
#define SONDREL_TEXT_OF(x) #x

// Up to label 4, 8086 code only. First the top of the memory: the PSP's end
// segment less the program's own, in bytes, at most 64 KB; SP above its
// last word is moved down to it, before anything is pushed. Then the flags
// test: an 8086 holds bits 12-15 of FLAGS set, a 286 in real mode holds
// bits 12-14 clear, a 386 takes what is written. The flags are put back as
// they were.
//
// With less than the zeroed data and the stack below SP, nothing can run.
// Then the 16-bit registers as DOS left them, widened for the 32-bit code
// the compiler makes; main with the words of the command tail, and exit
// with what it returns. Arguments go in EAX, EDX and ECX (-mregparm=3).
asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    ".code16\n"
    "\tcld\n"
    "\tmovw 2, %ax\n"
    "\tmovw %cs, %dx\n"
    "\tsubw %dx, %ax\n"
    "\tcmpw $0x1000, %ax\n"
    "\tjae 2f\n"
    "\tmovb $4, %cl\n"
    "\tshlw %cl, %ax\n"
    "\tsubw $2, %ax\n"
    "\tcmpw %ax, %sp\n"
    "\tjbe 2f\n"
    "\tmovw %ax, %sp\n"
    "2:\n"
    "\tpushfw\n"
    "\tpushfw\n"
    "\tpopw %ax\n"
    "\tandw $0x0fff, %ax\n"
    "\tpushw %ax\n"
    "\tpopfw\n"
    "\tpushfw\n"
    "\tpopw %ax\n"
    "\tandw $0xf000, %ax\n"
    "\tcmpw $0xf000, %ax\n"
    "\tje 3f\n"
    "\tmovw $0x7000, %ax\n"
    "\tpushw %ax\n"
    "\tpopfw\n"
    "\tpushfw\n"
    "\tpopw %ax\n"
    "\ttestw $0x7000, %ax\n"
    "\tjnz 4f\n"
    "3:\n"
    "\tmovw $needs386, %dx\n"
    "\tmovw $needs386End - needs386, %cx\n"
    "\tjmp startFailed\n"
    "4:\n"
    "\tpopfw\n"
    ".code16gcc\n"
    "\tmovzwl %sp, %esp\n"
    "\tcmpl $_end + " SONDREL_TEXT(SONDREL_STACK_BYTES) ", %esp\n"
    "\tjae 6f\n"
    "\tmovw $notEnoughMemory, %dx\n"
    "\tmovw $notEnoughMemoryEnd - notEnoughMemory, %cx\n"
    "\tjmp startFailed\n"
    "6:\n"
    "\txorl %ebp, %ebp\n"
    "\tmovl %esp, %eax\n"
    "\tcalll startProgram\n"
    "\tmovl argumentCount, %eax\n"
    "\tmovl argumentWords, %edx\n"
    "\tcalll main\n"
    "\tcalll exit\n"
    // DX: a line for standard error, CX: its length; errorlevel 8.
    ".code16\n"
    "startFailed:\n"
    "\tmovw $0x4000, %ax\n"
    "\tmovw $2, %bx\n"
    "\tint $0x21\n"
    "\tmovw $0x4c08, %ax\n"
    "\tint $0x21\n"
    // Ctrl-Break (int 1Bh, from the BIOS) and Ctrl-C (int 23h, from DOS):
    // only noted, for the next safe point to end the run.
    "breakHandler:\n"
    "\tmovb $1, %cs:breakRequested\n"
    "\tiret\n"
    ".code16gcc\n"
    "needs386:\n"
    "\t.ascii \"" SONDREL_TEXT(SONDREL_DOS_NAME) " needs a 386 or later.\\r\\n\"\n"
    "needs386End:\n"
    "notEnoughMemory:\n"
    "\t.ascii \"Not enough memory.\\r\\n\"\n"
    "notEnoughMemoryEnd:\n"
    ".previous\n");

extern "C" void breakHandler();

static_assert(platform::kPlatformFailureStatus == 8, "startFailed above ends with errorlevel 8 (AX=4C08h)");

namespace {

constexpr uint16_t kStackBytes = SONDREL_STACK_BYTES;
constexpr uint16_t kTailLength = 0x80;  // in the PSP: the length of the command tail, then the tail
constexpr unsigned kMaxWords = 64;      // a tail of 127 characters holds at most 64 words

char* words[kMaxWords + 2];

// An address in the PSP, hidden from the compiler's view of objects.
char* pspByte(uint16_t offset) {
    uintptr_t address = offset;
    asm("" : "+r"(address));
    return reinterpret_cast<char*>(address);
}

// The tail split into words at blanks and tabs, in place: each word ends
// where its first separator was, or at the carriage return that ends the tail.
void splitCommandTail() {
    unsigned length = static_cast<uint8_t>(*pspByte(kTailLength));
    if (length > 126) length = 126;
    char* tail = pspByte(kTailLength + 1);
    tail[length] = '\0';
    argumentCount = 0;
    words[argumentCount++] = dos::programName;
    for (char* at = tail; *at != '\0' && *at != '\r';) {
        if (*at == ' ' || *at == '\t') {
            at++;
            continue;
        }
        words[argumentCount++] = at;
        while (*at != '\0' && *at != '\r' && *at != ' ' && *at != '\t') at++;
        if (*at != '\0') *at++ = '\0';
    }
    words[argumentCount] = nullptr;
    argumentWords = words;
}

}  // namespace

char dos::programName[] = SONDREL_TEXT(SONDREL_DOS_NAME);

// stackTop: SP, inside the memory DOS gave, with room for the zeroed data
// and the stack below it.
void startProgram(uint8_t* stackTop) {
    for (uint8_t* at = __bss_start; at < _end; at++) *at = 0;
#if SONDREL_DOS_HEAP
    dos::startHeap(_end, stackTop - kStackBytes);
#else
    (void)stackTop;
#endif
    dos::startConsole();
    splitCommandTail();
    dos::takeBreaks(reinterpret_cast<uintptr_t>(breakHandler));
}

// What was printed goes out first. Output that could not be written (a full
// disk) turns the errorlevel into the platform's failure status.
void exit(int status) {
    if (!dos::drainConsole()) {
        dos::writeProgramError("cannot write standard output\r\n");
        status = platform::kPlatformFailureStatus;
    }
    dos::giveBackBreaks();
    dos::terminate(static_cast<uint8_t>(status));
}
