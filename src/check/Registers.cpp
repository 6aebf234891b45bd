// registers: every readable voice register of all 32 voices keeps what is
// written to it, in the bits the card keeps, and no write to one voice shows
// in another; the voice select and register select ports read back.
//
// The bits tried, by register (write index; read at index | 0x80):
//
//   0x00 voice mode          bits 6-2  (written with bits 1-0 set: the voice stays stopped;
//                                       bit 7 is the card's pending flag and takes no write)
//   0x01 frequency           bits 15-0
//   0x02 / 0x04 / 0x0A       bits 12-0 (loop start, loop end, position: address bits 19-7)
//   0x03 / 0x05 / 0x0B       bits 15-5 (address bits 6-0 and the top of the fraction)
//   0x06 ramp rate           bits 7-0
//   0x07 / 0x08 ramp bounds  bits 7-0
//   0x09 current volume      bits 15-4
//   0x0C balance             bits 3-0
//   0x0D volume control      bits 6-2  (as the mode: bits 1-0 set, so no ramp runs)
//   port base+0x102          bits 4-0  (the voice select reads back the voice)
//   port base+0x103          bits 7-0  (the register select reads back the index)
//
// Every voice stays stopped and its ramp stopped throughout; the card is
// reset afterwards.
#include <bitset>
#include <string_view>

#include "Checks.h"
#include "GUS.h"
#include "GUSCard.h"
#include "Line.h"

namespace check {

namespace {

struct Register {
    uint8_t index;
    bool word;
    uint16_t tried;  // the bits the card keeps
    uint16_t held;   // bits always written as 1 (the stop pair)
};

constexpr Register kRegisters[] = {
    {0x00, false, 0x7C, 0x03}, {0x01, true, 0xFFFF, 0},   {0x02, true, 0x1FFF, 0}, {0x03, true, 0xFFE0, 0},
    {0x04, true, 0x1FFF, 0},   {0x05, true, 0xFFE0, 0},   {0x06, false, 0xFF, 0},  {0x07, false, 0xFF, 0},
    {0x08, false, 0xFF, 0},    {0x09, true, 0xFFF0, 0},   {0x0A, true, 0x1FFF, 0}, {0x0B, true, 0xFFE0, 0},
    {0x0C, false, 0x0F, 0},    {0x0D, false, 0x7C, 0x03},
};

constexpr unsigned kVoiceSelectPort = 0x102;
constexpr unsigned kRegisterSelectPort = 0x103;
constexpr uint16_t kPatterns[] = {0x0000, 0xFFFF, 0x5555, 0xAAAA};

void select(unsigned voice) { outportb(GUSVoice, static_cast<uint8_t>(voice)); }

void put(const Register& r, uint16_t value) {
    const uint16_t v = static_cast<uint16_t>((value & r.tried) | r.held);
    if (r.word)
        GUSSetRegister16(r.index, v);
    else
        GUSSetRegister8(r.index, static_cast<uint8_t>(v));
}

uint16_t get(const Register& r) {
    const uint8_t index = r.index | GUSRegRead;
    return static_cast<uint16_t>((r.word ? GUSReadRegister16(index) : GUSReadRegister8(index)) & r.tried);
}

constexpr unsigned kRegisterCount = sizeof kRegisters / sizeof kRegisters[0];
constexpr unsigned kPlaces = kRegisterCount + 2;  // the registers, then the two select ports
constexpr unsigned kBits = 16;

// The register's row in the set of bits found: its place in kRegisters,
// then the two ports.
unsigned placeOf(unsigned index) {
    if (index == kVoiceSelectPort) return kRegisterCount;
    if (index == kRegisterSelectPort) return kRegisterCount + 1;
    for (unsigned i = 0; i < kRegisterCount; i++)
        if (kRegisters[i].index == index) return i;
    return 0;
}

class Findings {
public:
    explicit Findings(CheckResult& result) : result_(result) { seen_.reset(); }

    // Notes every bit of tried that reads other than expected, each once.
    void compare(unsigned index, unsigned voice, unsigned tried, unsigned expected, unsigned read,
                 std::string_view how) {
        const unsigned wrong = (expected ^ read) & tried;
        if (wrong == 0) return;
        for (unsigned bit = 0; bit < kBits; bit++) {
            if (!((wrong >> bit) & 1)) continue;
            const std::size_t at = (placeOf(index) * kVoiceCount + voice) * kBits + bit;
            if (seen_[at]) continue;
            seen_[at] = true;
            Line seen;
            seen.text(how).hex(expected, 1).text(", read ").hex(read, 1);
            result_.add(registerBit(index, voice, bit), seen.view());
        }
    }

private:
    CheckResult& result_;
    // Static: a KB, too much for the DOS stack.
    static std::bitset<kPlaces * kVoiceCount * kBits> seen_;
};

std::bitset<kPlaces * kVoiceCount * kBits> Findings::seen_;

}  // namespace

void registers(Bench&, CheckResult& result) {
    result.start("registers");
    Findings found(result);

    for (unsigned voice = 0; voice < kVoiceCount; voice++) {
        select(voice);
        found.compare(kVoiceSelectPort, voice, 0x1F, voice, inportb(GUSVoice), "voice select: wrote ");
    }
    for (unsigned index = 0; index < 256; index++) {
        outportb(GUSCommand, static_cast<uint8_t>(index));
        found.compare(kRegisterSelectPort, 0, 0xFF, index, inportb(GUSCommand), "register select: wrote ");
    }

    // Stop every voice and its ramp first, so that nothing moves while we write.
    for (unsigned voice = 0; voice < kVoiceCount; voice++) {
        select(voice);
        GUSSetRegister8(GUSRegVoiceMode, 0x03);
        GUSSetRegister8(GUSRegVolumeControl, 0x03);
    }
    for (const Register& r : kRegisters) {
        // Each pattern in every voice at once: each bit keeps both values.
        for (uint16_t pattern : kPatterns) {
            for (unsigned voice = 0; voice < kVoiceCount; voice++) {
                select(voice);
                put(r, pattern);
            }
            for (unsigned voice = 0; voice < kVoiceCount; voice++) {
                select(voice);
                found.compare(r.index, voice, r.tried, pattern & r.tried, get(r), "wrote ");
            }
        }
        // Every voice at 0, then all ones in one voice: nothing may show elsewhere.
        for (unsigned voice = 0; voice < kVoiceCount; voice++) {
            select(voice);
            put(r, 0);
        }
        for (unsigned voice = 0; voice < kVoiceCount; voice++) {
            select(voice);
            put(r, 0xFFFF);
            Line how;  // once a voice: built in the loop, it cost more than the card's accesses
            how.text("after all ones to voice ").decimal(voice).text(": expected ");
            for (unsigned other = 0; other < kVoiceCount; other++) {
                if (other == voice) continue;
                select(other);
                found.compare(r.index, other, r.tried, 0, get(r), how.view());
            }
            select(voice);
            put(r, 0);
        }
    }
    GUSForgetVoice();  // the voice port was written behind the library's back
    GUSReset();

    result.failOnFindings();
}

}  // namespace check
