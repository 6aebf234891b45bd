#include "DosMachine.h"

#include <x86emu.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "Card.h"
#include "QuietCard.h"
#include "Settings.h"

namespace dos_harness {
namespace {

constexpr uint16_t kProgramSegment = 0x1000;
constexpr uint32_t kSegmentBase = kProgramSegment * 16u;
constexpr uint16_t kImageOffset = 0x100;
constexpr uint8_t kUnwritten = 0xf6;  // what the memory DOS hands over holds, as far as the program can tell
constexpr uint32_t kSegmentBytes = 0x10000;

// The vectors DOS and the BIOS start a program with, for int 23h and int 1Bh.
constexpr uint8_t kCtrlCVector = 0x23;
constexpr uint8_t kCtrlBreakVector = 0x1B;
constexpr uint32_t kBiosSegment = 0xF000;
constexpr char kCtrlC = '\x03';
constexpr uint16_t kInterruptFlag = 0x0200;
constexpr uint16_t kTrapFlag = 0x0100;

// The timer chip's ports, and the BIOS's tick count in its data area.
constexpr uint16_t kFirstTimerPort = 0x40;
constexpr uint16_t kLastTimerPort = 0x43;
constexpr uint16_t kTimerChannel0 = 0x40;
constexpr uint32_t kBiosTickCount = 0x46C;

// DOS error codes
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kReadFault = 30;

// Device information of AX=4400h: a device that is standard input and output, or a file on drive C.
constexpr uint16_t kConsoleDevice = 0x80 | 0x01 | 0x02;
constexpr uint16_t kFileOnDriveC = 0x0002;

struct EmulatorDeleter {
    void operator()(x86emu_t* emu) const { x86emu_done(emu); }
};

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

bool validNameCharacter(unsigned char c) {
    return c > ' ' && c < 0x7f &&
           std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(c)) == std::string_view::npos;
}

class Machine {
public:
    explicit Machine(const Run& run) : run_(run), timer_(run.timerMode, run.clockPpm) {}
    Ending go();

private:
    static Machine& of(x86emu_t* emu) { return *static_cast<Machine*>(emu->_private); }
    static unsigned memio(x86emu_t* emu, u32 address, u32* value, unsigned type);
    static int interrupt(x86emu_t* emu, u8 number, unsigned type);
    static int code(x86emu_t* emu);

    void load();
    unsigned port(u32 port, u32* value, unsigned type);
    unsigned timerPort(uint16_t port, u32* value, unsigned type);
    uint64_t nanoseconds() const { return card_->timeNanoseconds(); }
    void passTime(uint32_t microseconds);
    void refreshBiosTicks();
    void dos();
    void bios();
    void stop(const std::string& failure);
    void end(int status);
    std::string where() const;
    uint32_t blockBytes() const { return (run_.memoryBytes + 15) / 16 * 16; }
    bool inBlock(uint32_t linearAddress, uint32_t count) const {
        return linearAddress >= kSegmentBase && linearAddress + count <= kSegmentBase + blockBytes();
    }
    void noteStack() { lowestSp_ = std::min<uint32_t>(lowestSp_, emu_->x86.R_SP); }
    bool callVector(uint8_t number, uint16_t returnIp);
    bool ctrlCSeen();
    void advanceSteps();
    void checkVectors();
    uint32_t runningVoices();

    // int 21h services
    void writeHandle();
    void readHandle();
    void openFile();
    void closeFile();
    void deviceInformation();
    bool keyReady();
    void takeKey();

    std::optional<std::filesystem::path> resolve(const std::string& dosPath, uint16_t& error) const;
    std::string stringAt(uint16_t offset, std::size_t limit) const;
    uint32_t linear(uint16_t segment, uint16_t offset) const { return segment * 16u + offset; }
    void succeed(uint16_t ax) {
        emu_->x86.R_AX = ax;
        emu_->x86.R_FLG &= ~F_CF;
    }
    void fail(uint16_t code) {
        emu_->x86.R_AX = code;
        emu_->x86.R_FLG |= F_CF;
    }

    const Run& run_;
    std::unique_ptr<x86emu_t, EmulatorDeleter> emu_;
    x86emu_memio_handler_t memory_ = nullptr;
    std::unique_ptr<card::Card> card_;
    std::optional<uint16_t> cardBase_;
    std::unique_ptr<std::ofstream> traceFile_;
    Ending ending_;
    bool stopped_ = false;
    TimerChip timer_;
    uint64_t cardAccesses_ = 0;

    struct OpenFile {
        std::string bytes;
        std::size_t at = 0;
    };
    std::map<uint16_t, OpenFile> files_;
    unsigned reads_ = 0;

    std::size_t inputAt_ = 0;
    std::string pendingKeys_;
    std::size_t cueFrom_ = 0;
    std::size_t nextStep_ = 0;
    bool ctrlBreakDue_ = false;  // a step's Ctrl-Break, for the end of the service call
    bool dosBreakFlag_ = false;  // DOS's own int 1Bh has seen a Ctrl-Break: a Ctrl-C at its next call

    bool watching_ = false;  // the program runs: its writes are held to its memory
    uint32_t lowestSp_ = kSegmentBytes;
    uint32_t stackTop_ = 0;
    std::map<uint8_t, uint32_t> vectors_;  // int 23h and 1Bh: segment << 16 | offset
    bool pushedFlags_ = false;             // the instruction before was a pushf
    std::optional<uint8_t> shiftCount_;    // CL before the instruction before, a shift by CL of 32 or more
};

unsigned Machine::memio(x86emu_t* emu, u32 address, u32* value, unsigned type) {
    Machine& machine = of(emu);
    const unsigned kind = type & ~0xffu;
    if (kind == X86EMU_MEMIO_I || kind == X86EMU_MEMIO_O) return machine.port(address, value, type);
    const unsigned size = type & 0xff;
    if (kind == X86EMU_MEMIO_R && address < kBiosTickCount + 4 && address + (1u << std::min(size, 2u)) > kBiosTickCount)
        machine.refreshBiosTicks();
    if (kind == X86EMU_MEMIO_W && size != X86EMU_MEMIO_8_NOPERM && machine.watching_ &&
        !machine.inBlock(address, 1u << std::min(size, 2u))) {
        machine.stop("a write at " + hex(address, 5) + ", outside the memory DOS gave, by the instruction at " +
                     machine.where());
        return 0;
    }
    return machine.memory_(emu, address, value, type);
}

// Before each instruction. x86emu's pushf in real mode pushes FLAGS bits
// 12-15 clear, as a 286 does; after a pushf they are made what the
// processor pushes: on an 8086 all set, on a 386 bits 12-14 as held. On a
// 286 or an 8086 the run stops at the first 386 instruction.
//
// A 386 (and a 286) takes the count of a shift or rotate by CL modulo 32, whatever the
// operand's size; x86emu takes all of CL, so that a count of 32 or more
// clears the operand (the compiler's 64-bit shifts by a variable count rely
// on the 386's rule). CL is given the count the 386 takes for that one
// instruction and gets its own value back before the next, unless the
// instruction shifts CL, CX or ECX itself, which no compiler's code does.
int Machine::code(x86emu_t* emu) {
    Machine& machine = of(emu);
    x86emu_regs_t& r = emu->x86;
    const Processor processor = machine.run_.processor;
    if (machine.pushedFlags_) {
        machine.pushedFlags_ = false;
        const uint32_t at = r.R_SS_BASE + r.R_SP;
        auto pushed = static_cast<uint16_t>(x86emu_read_word(emu, at));
        if (processor == Processor::I8086) pushed |= 0xF000;
        if (processor == Processor::I386) pushed = static_cast<uint16_t>((pushed & ~0x7000u) | (r.R_FLG & 0x7000u));
        x86emu_write_word(emu, at, pushed);
    }
    if (machine.shiftCount_) {
        r.R_CL = *machine.shiftCount_;
        machine.shiftCount_.reset();
    }
    uint32_t at = r.R_CS_BASE + (r.R_EIP & 0xffff);
    const auto next = [&] { return static_cast<uint8_t>(x86emu_read_byte_noperm(emu, at++)); };
    uint8_t op = next();
    bool wide = false;  // an operand-size or address-size prefix: a 386 instruction
    while (op == 0x26 || op == 0x2e || op == 0x36 || op == 0x3e || op == 0xf0 || op == 0xf2 || op == 0xf3 ||
           op == 0x66 || op == 0x67 || op == 0x64 || op == 0x65) {
        wide = wide || op == 0x66 || op == 0x67 || op == 0x64 || op == 0x65;
        op = next();
    }
    const bool extended = (op == 0x0f);
    if ((wide || extended) && processor != Processor::I386) {
        machine.stop(std::string("a 386 instruction on ") + (processor == Processor::I286 ? "a 286" : "an 8086") +
                     " at " + hex(r.R_CS, 4) + ":" + hex(r.R_EIP & 0xffff, 4));
        return 1;
    }
    machine.pushedFlags_ = (op == 0x9c);
    if (r.R_CL >= 32 && processor != Processor::I8086) {
        const uint8_t shift = extended ? next() : op;
        const bool byCl = extended ? (shift == 0xa5 || shift == 0xad) : (shift == 0xd2 || shift == 0xd3);
        const uint8_t modrm = byCl ? next() : 0;
        const bool shiftsCx = (modrm & 0xc7) == 0xc1;  // register operand, and that register is CL, CX or ECX
        if (byCl && !shiftsCx) {
            machine.shiftCount_ = r.R_CL;
            r.R_CL &= 31;
        }
    }
    return 0;
}

int Machine::interrupt(x86emu_t* emu, u8 number, unsigned type) {
    Machine& machine = of(emu);
    if ((type & 0xff) != INTR_TYPE_SOFT) {
        machine.stop("processor fault " + hex(number, 2) + "h at " + machine.where());
        return 1;
    }
    machine.noteStack();
    machine.refreshBiosTicks();
    switch (number) {
        case 0x20: machine.end(0); break;
        case 0x21: machine.dos(); break;
        case 0x15: machine.bios(); break;
        default: machine.stop("int " + hex(number, 2) + "h, which this machine does not offer, at " + machine.where());
    }
    return 1;
}

// The instruction running now (or the last one run): where it starts.
std::string Machine::where() const { return hex(emu_->x86.saved_cs, 4) + ":" + hex(emu_->x86.saved_eip & 0xffff, 4); }

void Machine::stop(const std::string& failure) {
    if (stopped_) return;
    stopped_ = true;
    ending_.failure = failure;
    x86emu_stop(emu_.get());
}

void Machine::end(int status) {
    if (stopped_) return;
    stopped_ = true;
    ending_.status = status;
    x86emu_stop(emu_.get());
}

unsigned Machine::port(u32 port, u32* value, unsigned type) {
    const unsigned size = type & 0xff;
    const bool in = (type & ~0xffu) == X86EMU_MEMIO_I;
    const auto number = static_cast<uint16_t>(port);
    noteStack();
    if (number >= kFirstTimerPort && number <= kLastTimerPort) return timerPort(number, value, type);
    cardAccesses_++;
    platform::TraceOp op;
    if (size == X86EMU_MEMIO_8) {
        op = in ? platform::TraceOp::InByte : platform::TraceOp::OutByte;
        if (in)
            *value = card_->inb(number);
        else
            card_->outb(number, static_cast<uint8_t>(*value));
    } else if (size == X86EMU_MEMIO_16) {
        op = in ? platform::TraceOp::InWord : platform::TraceOp::OutWord;
        if (in)
            *value = card_->inw(number);
        else
            card_->outw(number, static_cast<uint16_t>(*value));
    } else {
        stop("a 32-bit port access at " + where());
        return 0;
    }
    const auto shown = static_cast<uint16_t>(*value);
    if (run_.onPortAccess) run_.onPortAccess(op, number, shown);
    if (traceFile_) {
        char line[platform::kTraceLineMax];
        traceFile_->write(line, static_cast<std::streamsize>(platform::formatTraceLine(line, op, number, shown)));
    }
    return 0;
}

// Not card accesses: no bus time, no trace. Only byte accesses are modelled.
unsigned Machine::timerPort(uint16_t port, u32* value, unsigned type) {
    if ((type & 0xff) != X86EMU_MEMIO_8) {
        stop("a word access to the timer's port " + hex(port, 2) + "h at " + where());
        return 0;
    }
    if ((type & ~0xffu) == X86EMU_MEMIO_O) {
        const std::string unmodelled = timer_.write(port, static_cast<uint8_t>(*value), nanoseconds());
        if (!unmodelled.empty()) stop(unmodelled + ", which this machine does not model, at " + where());
        return 0;
    }
    const std::optional<uint8_t> read = timer_.read(port, nanoseconds());
    if (!read) {
        stop("an in from the timer's port " + hex(port, 2) + "h, which this machine does not model, at " + where());
        return 0;
    }
    *value = *read;
    if (!run_.biosWait && port == kTimerChannel0) passTime(1);
    return 0;
}

void Machine::passTime(uint32_t microseconds) { card_->delayMicroseconds(microseconds); }

// Written past the watch on the program's writes, as the BIOS writes it.
void Machine::refreshBiosTicks() {
    if (!card_) return;
    const uint32_t ticks = timer_.biosTicks(nanoseconds());
    for (uint32_t i = 0; i < 4; i++)
        x86emu_write_byte_noperm(emu_.get(), kBiosTickCount + i, static_cast<uint8_t>(ticks >> (8 * i)));
}

void Machine::bios() {
    x86emu_regs_t& r = emu_->x86;
    if (r.R_AH != 0x86) {
        stop("int 15h AH=" + hex(r.R_AH, 2) + "h at " + where());
        return;
    }
    if (!run_.biosWait) {
        r.R_FLG |= F_CF;  // AH stays 86h: no such function
        return;
    }
    uint64_t length = (uint32_t{r.R_CX} << 16) | r.R_DX;
    if (const uint64_t step = run_.biosWaitStep; step != 0 && length != 0) {
        const uint64_t now = nanoseconds() / 1000;
        length = (now / step + (length + step - 1) / step) * step - now;
    }
    passTime(static_cast<uint32_t>(length));
    r.R_AH = 0;
    r.R_FLG &= ~F_CF;
}

// Pushes FLAGS, CS and returnIp and goes on at the program's handler of
// the interrupt, as the processor does; false when the program has not
// taken the vector.
bool Machine::callVector(uint8_t number, uint16_t returnIp) {
    const uint32_t vector = vectors_[number];
    if ((vector >> 16) == kBiosSegment) return false;
    x86emu_regs_t& r = emu_->x86;
    const uint16_t flags = static_cast<uint16_t>(r.R_FLG);
    for (uint16_t word : {flags, static_cast<uint16_t>(r.R_CS), returnIp}) {
        r.R_SP = static_cast<uint16_t>(r.R_SP - 2);
        x86emu_write_word(emu_.get(), r.R_SS_BASE + r.R_SP, word);
    }
    r.R_FLG &= ~static_cast<uint32_t>(kInterruptFlag | kTrapFlag);
    x86emu_set_seg_register(emu_.get(), r.R_CS_SEL, static_cast<uint16_t>(vector >> 16));
    r.R_EIP = vector & 0xffff;
    return true;
}

// A Ctrl-C at the keyboard, or DOS's note of a Ctrl-Break, at a call that
// checks for them: int 23h, which makes the call again when it returns. A
// program that has not taken int 23h is ended by DOS, with errorlevel 0.
bool Machine::ctrlCSeen() {
    advanceSteps();
    const bool typed = !run_.inputFile && !pendingKeys_.empty() && pendingKeys_.front() == kCtrlC;
    if (!typed && !dosBreakFlag_) return false;
    if (typed) pendingKeys_.erase(0, 1);
    dosBreakFlag_ = false;
    if (!callVector(kCtrlCVector, static_cast<uint16_t>(emu_->x86.R_EIP - 2))) end(0);
    return true;
}

void Machine::dos() {
    x86emu_regs_t& r = emu_->x86;
    if (dosBreakFlag_ && ctrlCSeen()) return;
    switch (r.R_AH) {
        case 0x07: takeKey(); break;
        case 0x0B:
            if (ctrlCSeen()) return;
            r.R_AL = keyReady() ? 0xff : 0x00;
            break;
        case 0x25: vectors_[r.R_AL] = (uint32_t{r.R_DS} << 16) | r.R_DX; break;
        case 0x35: {
            if (!vectors_.count(r.R_AL)) vectors_[r.R_AL] = (kBiosSegment << 16) | r.R_AL;
            const uint32_t vector = vectors_[r.R_AL];
            r.R_BX = static_cast<uint16_t>(vector);
            x86emu_set_seg_register(emu_.get(), r.R_ES_SEL, static_cast<uint16_t>(vector >> 16));
            break;
        }
        case 0x3D: openFile(); break;
        case 0x3E: closeFile(); break;
        case 0x3F: readHandle(); break;
        case 0x40: writeHandle(); break;
        case 0x44:
            if (r.R_AL == 0x00)
                deviceInformation();
            else
                stop("int 21h AX=" + hex(r.R_AX, 4) + "h at " + where());
            break;
        case 0x4C: end(r.R_AL); break;
        default: stop("int 21h AH=" + hex(r.R_AH, 2) + "h, which this machine does not offer, at " + where());
    }
}

std::string Machine::stringAt(uint16_t offset, std::size_t limit) const {
    std::string text;
    for (std::size_t i = 0; i < limit; i++) {
        const auto c = static_cast<char>(x86emu_read_byte_noperm(emu_.get(), linear(emu_->x86.R_DS, offset + i)));
        if (c == '\0') break;
        text += c;
    }
    return text;
}

void Machine::writeHandle() {
    x86emu_regs_t& r = emu_->x86;
    std::string* target = r.R_BX == 1 ? &ending_.out : r.R_BX == 2 ? &ending_.err : nullptr;
    if (target == nullptr) return fail(files_.count(r.R_BX) ? kAccessDenied : kInvalidHandle);
    if ((r.R_BX == 2 || run_.outputToConsole) && ctrlCSeen()) return;
    uint16_t count = r.R_CX;
    if (r.R_BX == 1 && run_.outputRoom)
        count = static_cast<uint16_t>(
            std::min<std::size_t>(count, *run_.outputRoom - std::min(*run_.outputRoom, target->size())));
    for (uint16_t i = 0; i < count; i++)
        *target += static_cast<char>(x86emu_read_byte_noperm(emu_.get(), linear(r.R_DS, r.R_DX + i)));
    if (r.R_BX == 1) ending_.outputWrites.push_back(ending_.out.size());
    succeed(count);
    advanceSteps();
    if (ctrlBreakDue_) {
        ctrlBreakDue_ = false;
        // The BIOS's default handler only returns; DOS's own notes the break.
        if (!callVector(kCtrlBreakVector, static_cast<uint16_t>(r.R_EIP))) dosBreakFlag_ = true;
    }
}

void Machine::readHandle() {
    x86emu_regs_t& r = emu_->x86;
    auto file = files_.find(r.R_BX);
    if (file == files_.end()) return fail(kInvalidHandle);
    reads_++;
    std::size_t count = r.R_CX;
    if (run_.readBytesAtMost != 0) count = std::min<std::size_t>(count, run_.readBytesAtMost);
    if (run_.failingRead != 0 && reads_ > run_.failingRead) return fail(kReadFault);
    if (run_.failingRead != 0 && reads_ == run_.failingRead) {
        if (run_.failingReadBytes == 0) return fail(kReadFault);
        count = std::min<std::size_t>(count, run_.failingReadBytes);
    }
    OpenFile& open = file->second;
    count = std::min(count, open.bytes.size() - open.at);
    if (!inBlock(linear(r.R_DS, r.R_DX), static_cast<uint32_t>(count)))
        return stop("a read into " + hex(r.R_DS, 4) + ":" + hex(r.R_DX, 4) + ", outside the memory DOS gave, at " +
                    where());
    for (std::size_t i = 0; i < count; i++)
        x86emu_write_byte_noperm(emu_.get(), linear(r.R_DS, static_cast<uint16_t>(r.R_DX + i)),
                                 static_cast<uint8_t>(open.bytes[open.at + i]));
    open.at += count;
    succeed(static_cast<uint16_t>(count));
}

// A DOS path: components split at "\" or "/", each seen by its 8.3 name;
// "." and ".." as usual. Only paths relative to the current directory.
std::optional<std::filesystem::path> Machine::resolve(const std::string& dosPath, uint16_t& error) const {
    std::vector<std::string> parts;
    std::string part;
    for (char c : dosPath) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    std::filesystem::path at = run_.directory;
    for (std::size_t i = 0; i < parts.size(); i++) {
        const bool last = (i + 1 == parts.size());
        error = last ? kFileNotFound : kPathNotFound;
        const std::string& name = parts[i];
        if (name == "." || name == "..") {
            if (last) return std::nullopt;
            at = (name == "..") ? at.parent_path() : at;
            continue;
        }
        if (name.empty() || std::count(name.begin(), name.end(), '.') > 1 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || validNameCharacter(c); }))
            return std::nullopt;
        const std::string wanted = dosName(name);
        std::vector<std::filesystem::path> matches;
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(at, failed))
            if (dosName(entry.path().filename().string()) == wanted) matches.push_back(entry.path());
        if (matches.empty()) return std::nullopt;
        std::sort(matches.begin(), matches.end());
        at = matches.front();
        // Folders lead to the file; the last name is the file itself.
        if (std::filesystem::is_directory(at) == last) return std::nullopt;
    }
    return at;
}

void Machine::openFile() {
    x86emu_regs_t& r = emu_->x86;
    if ((r.R_AL & 0x07) != 0) return fail(kAccessDenied);  // read access only: nothing else is offered
    uint16_t error = kFileNotFound;
    const auto path = resolve(stringAt(r.R_DX, 128), error);
    if (!path) return fail(error);
    std::ifstream file(*path, std::ios::binary);
    if (!file) return fail(kAccessDenied);
    uint16_t handle = 5;
    while (files_.count(handle)) handle++;
    if (handle >= 20) return fail(kTooManyOpenFiles);
    files_[handle].bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    succeed(handle);
}

void Machine::closeFile() {
    x86emu_regs_t& r = emu_->x86;
    if (files_.erase(r.R_BX) == 0) return fail(kInvalidHandle);
    if (run_.closeFails) return fail(kAccessDenied);
    succeed(0);
}

void Machine::deviceInformation() {
    x86emu_regs_t& r = emu_->x86;
    switch (r.R_BX) {
        case 0: r.R_DX = run_.inputFile ? kFileOnDriveC : kConsoleDevice; break;
        case 1: r.R_DX = run_.outputToConsole ? kConsoleDevice : kFileOnDriveC; break;
        case 2: r.R_DX = kConsoleDevice; break;
        default:
            if (!files_.count(r.R_BX)) return fail(kInvalidHandle);
            r.R_DX = kFileOnDriveC;
    }
    succeed(r.R_DX);
}

// At the console, the keys of a step arrive once the output shows its cue.
// The output holds "\r\n" where a cue says "\n".
void Machine::advanceSteps() {
    while (nextStep_ < run_.keys.size()) {
        std::string cue;
        for (char c : run_.keys[nextStep_].cue) cue += (c == '\n') ? std::string("\r\n") : std::string(1, c);
        const std::size_t found = ending_.out.find(cue, cueFrom_);
        if (found == std::string::npos || cardAccesses_ < run_.keys[nextStep_].afterCardAccesses) break;
        cueFrom_ = found + cue.size();
        pendingKeys_ += run_.keys[nextStep_].keys;
        if (run_.keys[nextStep_].ctrlBreak) ctrlBreakDue_ = true;
        nextStep_++;
    }
}

bool Machine::keyReady() {
    if (run_.inputFile) return inputAt_ < run_.inputFile->size();
    advanceSteps();
    return !pendingKeys_.empty();
}

void Machine::takeKey() {
    x86emu_regs_t& r = emu_->x86;
    if (!keyReady()) {
        stop(run_.inputFile ? "a key read past the end of the redirected input at " + where()
                            : "a wait for a key that no step will type at " + where());
        return;
    }
    if (run_.inputFile) {
        r.R_AL = static_cast<uint8_t>((*run_.inputFile)[inputAt_++]);
    } else {
        r.R_AL = static_cast<uint8_t>(pendingKeys_.front());
        pendingKeys_.erase(0, 1);
    }
}

void Machine::load() {
    std::ifstream file(run_.image, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + run_.image.string());
    const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const uint32_t memory = std::min<uint32_t>(run_.memoryBytes, kSegmentBytes);
    if (image.size() + kImageOffset > memory) throw std::runtime_error("the image does not fit the memory given");
    if (kSegmentBase + blockBytes() > 0xA0000) throw std::runtime_error("more memory than DOS has to give");

    x86emu_t* emu = emu_.get();
    for (uint32_t offset = 0; offset < kSegmentBytes; offset++)
        x86emu_write_byte_noperm(emu, kSegmentBase + offset, kUnwritten);
    for (uint32_t offset = 0; offset < 0x100; offset++) x86emu_write_byte_noperm(emu, kSegmentBase + offset, 0);
    // The PSP: int 20h at its start, the segment past the memory given at 2, the tail at 0x80.
    x86emu_write_byte_noperm(emu, kSegmentBase + 0, 0xcd);
    x86emu_write_byte_noperm(emu, kSegmentBase + 1, 0x20);
    x86emu_write_word(emu, kSegmentBase + 2, kProgramSegment + blockBytes() / 16);
    std::string tail;
    for (const std::string& word : run_.words) tail += " " + word;
    if (run_.tail) tail = *run_.tail;
    // 126 characters and the carriage return; a DOS that writes its own
    // length may fill all 127 bytes without one.
    if (tail.size() > (run_.tailLength ? 127u : 126u))
        throw std::runtime_error("the command line does not fit a DOS command tail");
    x86emu_write_byte_noperm(emu, kSegmentBase + 0x80, run_.tailLength.value_or(static_cast<uint8_t>(tail.size())));
    for (std::size_t i = 0; i < tail.size(); i++)
        x86emu_write_byte_noperm(emu, kSegmentBase + 0x81 + static_cast<uint32_t>(i), static_cast<uint8_t>(tail[i]));
    if (tail.size() < 127)
        x86emu_write_byte_noperm(emu, kSegmentBase + 0x81 + static_cast<uint32_t>(tail.size()), '\r');
    for (std::size_t i = 0; i < image.size(); i++)
        x86emu_write_byte_noperm(emu, kSegmentBase + kImageOffset + static_cast<uint32_t>(i),
                                 static_cast<uint8_t>(image[i]));

    // A return from the program reaches the int 20h at the PSP's start.
    const auto stackTop =
        static_cast<uint16_t>(run_.stackStart == StackStart::SegmentTop ? kSegmentBytes - 2 : memory - 2);
    stackTop_ = std::min<uint32_t>(stackTop, std::min(blockBytes(), kSegmentBytes) - 2);
    x86emu_write_word(emu, kSegmentBase + stackTop, 0);
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, kProgramSegment);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, kProgramSegment);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, kProgramSegment);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, kProgramSegment);
    emu->x86.R_EIP = kImageOffset;
    emu->x86.R_ESP = stackTop;
}

Ending Machine::go() {
    std::string setting = test_support::kQuietCard;
    if (!run_.cardKeys.empty()) setting += "," + run_.cardKeys;
    auto parsed = platform::parseSettings(setting);
    if (auto* complaint = std::get_if<platform::SettingsError>(&parsed)) {
        ending_.failure = complaint->message;
        return ending_;
    }
    const platform::Settings& settings = std::get<platform::Settings>(parsed);
    if (!settings.wavPath.empty()) {
        ending_.failure = "the DOS machine has no sound: no wav=";
        return ending_;
    }
    card_ = std::make_unique<card::Card>(settings.card);
    cardBase_ = settings.card.base;
    if (!settings.tracePath.empty()) {
        traceFile_ = std::make_unique<std::ofstream>(settings.tracePath, std::ios::binary | std::ios::trunc);
        if (!*traceFile_) {
            ending_.failure = "cannot write the trace " + settings.tracePath;
            return ending_;
        }
    }

    emu_.reset(x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW));
    emu_->_private = this;
    memory_ = x86emu_set_memio_handler(emu_.get(), memio);
    x86emu_set_intr_handler(emu_.get(), interrupt);
    try {
        load();
    } catch (const std::exception& failure) {
        ending_.failure = failure.what();
        return ending_;
    }

    for (uint8_t vector : {kCtrlCVector, kCtrlBreakVector}) vectors_[vector] = (kBiosSegment << 16) | vector;
    x86emu_set_code_handler(emu_.get(), code);
    emu_->max_instr = run_.instructionLimit;
    watching_ = true;
    x86emu_run(emu_.get(), X86EMU_RUN_MAX_INSTR);
    watching_ = false;
    ending_.instructions = emu_->x86.R_TSC;
    ending_.microseconds = nanoseconds() / 1000;
    ending_.cardAccesses = cardAccesses_;
    if (!stopped_) {
        ending_.failure =
            "no end after " + std::to_string(ending_.instructions) + " instructions; the last at " + where();
        if (emu_->x86.mode & _MODE_HALTED) ending_.failure = "halted at " + where();
    }
    if (ending_.status >= 0) checkVectors();
    ending_.stackBytes = stackTop_ > lowestSp_ ? stackTop_ - lowestSp_ : 0;
    ending_.runningVoices = runningVoices();
    if (traceFile_) traceFile_->flush();
    return ending_;
}

void Machine::checkVectors() {
    for (uint8_t vector : {kCtrlCVector, kCtrlBreakVector})
        if (vectors_[vector] != ((kBiosSegment << 16) | vector) && ending_.failure.empty())
            ending_.failure = "int " + hex(vector, 2) + "h not given back at the end";
}

// Read straight from the card, past the trace: bit 0 of each voice's mode clear.
uint32_t Machine::runningVoices() {
    if (!cardBase_) return 0;
    const uint16_t base = *cardBase_;
    uint32_t running = 0;
    for (uint8_t voice = 0; voice < 32; voice++) {
        card_->outb(static_cast<uint16_t>(base + 0x102), voice);
        card_->outb(static_cast<uint16_t>(base + 0x103), 0x80);
        if ((card_->inb(static_cast<uint16_t>(base + 0x105)) & 0x01) == 0) running |= 1u << voice;
    }
    return running;
}

}  // namespace

Ending runProgram(const Run& run) { return Machine(run).go(); }

std::string unixText(const std::string& dosText) {
    std::string text;
    text.reserve(dosText.size());
    for (std::size_t i = 0; i < dosText.size(); i++)
        if (!(dosText[i] == '\r' && i + 1 < dosText.size() && dosText[i + 1] == '\n')) text += dosText[i];
    return text;
}

std::string dosName(const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t dot = upper.find('.');
    const std::string base = upper.substr(0, std::min<std::size_t>(dot, 8));
    if (dot == std::string::npos) return base;
    return base + "." + upper.substr(dot + 1, 3);
}

}  // namespace dos_harness
