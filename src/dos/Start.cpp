// Start and end of SONDREL.COM.
//
// DOS loads a .COM at offset 0x100 of one segment, behind the program
// segment prefix (PSP), with CS = DS = ES = SS and SP at the top of the
// memory it gave (0xFFFE with a whole 64 KB). The image holds code and data;
// the zeroed data follow it, then the heap, then the stack.
#include <cstdint>
#include <cstdlib>

#include "DosCalls.h"
#include "DosRuntime.h"

extern "C" {
extern uint8_t __bss_start[];  // from the linker script
extern uint8_t _end[];
void startProgram(uint8_t* stackTop);
int argumentCount;
char** argumentWords;
}

// The 16-bit registers as DOS left them, widened for the 32-bit code the
// compiler makes; then main with the words of the command tail, and exit
// with what it returns. Arguments go in EAX, EDX and ECX (-mregparm=3).
asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    "\tcld\n"
    "\tmovzwl %sp, %esp\n"
    "\txorl %ebp, %ebp\n"
    "\tmovl %esp, %eax\n"
    "\tcalll startProgram\n"
    "\tmovl argumentCount, %eax\n"
    "\tmovl argumentWords, %edx\n"
    "\tcalll main\n"
    "\tcalll exit\n"
    ".previous\n");

namespace {

constexpr uint16_t StackBytes = 2048;
constexpr uint16_t TailLength = 0x80;  // in the PSP: the length of the command tail, then the tail
constexpr unsigned MaxWords = 64;      // a tail of 127 characters holds at most 64 words

char programName[] = "SONDREL";
char* words[MaxWords + 2];

// An address in the PSP, hidden from the compiler's view of objects.
char* pspByte(uint16_t offset) {
    uintptr_t address = offset;
    asm("" : "+r"(address));
    return reinterpret_cast<char*>(address);
}

// The tail split into words at blanks and tabs, in place: each word ends
// where its first separator was, or at the carriage return that ends the tail.
void splitCommandTail() {
    unsigned length = static_cast<uint8_t>(*pspByte(TailLength));
    if (length > 126) length = 126;
    char* tail = pspByte(TailLength + 1);
    tail[length] = '\0';
    argumentCount = 0;
    words[argumentCount++] = programName;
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

// stackTop: SP as DOS set it, the top of the memory it gave.
void startProgram(uint8_t* stackTop) {
    for (uint8_t* at = __bss_start; at < _end; at++) *at = 0;
    // Too little memory for the zeroed data and a stack: nothing can run.
    if (stackTop < _end + StackBytes) {
        dos::writeError("Not enough memory.\r\n");
        dos::terminate(8);
    }
    dos::startHeap(_end, stackTop - StackBytes);
    dos::startConsole();
    splitCommandTail();
}

// What was printed goes out first. Output that could not be written (a full
// disk) turns the errorlevel into the platform's failure status, 8.
void exit(int status) {
    if (!dos::drainConsole()) {
        dos::writeError("SONDREL: cannot write standard output\r\n");
        status = 8;
    }
    dos::terminate(static_cast<uint8_t>(status));
}
