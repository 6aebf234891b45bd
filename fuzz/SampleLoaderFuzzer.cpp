// The sample loader: the front end's player, the library and an emulated card
// in this process. After each load the card's DRAM must hold the reference
// conversion of the file, and the bytes after it what they held before.
//
// Input: one byte of settings, then the sample file's bytes.
//   bit 0     16-bit samples          bit 1  unsigned samples
//   bit 2     swap flag               bit 7  a name without a dot (".SAM" added)
//   bits 3-6  allocations refused before the buffer is granted, so that the
//             buffer shrinks (16384 >> n) and the blocks get small
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Card.h"
#include "Console.h"
#include "GUS.h"
#include "SONDREL.h"
#include "SampleIO.h"
#include "StdoutCapture.h"

namespace {

constexpr uint32_t kDramBytes = 0x100000;
constexpr std::size_t kGuardBytes = 16;

card::Card* theCard = nullptr;
int refusalsLeft = 0;
std::string directory;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// What the card must hold at byte i of a file: two's complement, 16-bit
// samples low byte first; a lone last byte of 16-bit data as it was read.
uint8_t reference(const uint8_t* file, std::size_t length, std::size_t i, bool sixteen, bool isUnsigned, bool swap) {
    if (!sixteen) return isUnsigned ? file[i] ^ 0x80 : file[i];
    const bool whole = (i | 1) < length;
    if (!whole) return file[i];
    uint8_t byte = swap ? file[i ^ 1] : file[i];
    if (isUnsigned && (i & 1)) byte ^= 0x80;
    return byte;
}

}  // namespace

// ---- The platform under the library and the player ----
uint8_t inportb(uint16_t port) { return theCard->inb(port); }
void outportb(uint16_t port, uint8_t value) { theCard->outb(port, value); }
uint16_t inport(uint16_t port) { return theCard->inw(port); }
void outport(uint16_t port, uint16_t value) { theCard->outw(port, value); }
int kbhit() { return 1; }  // a key is always waiting: playback stops at once
int getch() { return 'q'; }
void delay(uint32_t milliseconds) { theCard->delay(milliseconds); }
void showProgress() {}

void* SampleCalloc(std::size_t n, std::size_t size) {
    if (refusalsLeft > 0) {
        refusalsLeft--;
        return nullptr;
    }
    return std::calloc(n, size);
}
std::size_t SampleRead(void* buffer, std::size_t size, std::size_t n, std::FILE* stream) {
    return std::fread(buffer, size, n, stream);
}
int SampleClose(std::FILE* stream) { return std::fclose(stream); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/sondrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    directory = pattern;
    card::Config config;
    config.dramBytes = kDramBytes;
    config.clock = card::ClockMode::Virtual;
    theCard = new card::Card(config);
    check(DetectGUS() != 0, "the emulated card is found");
    GUSReset();
    std::atexit([] {
        std::remove((directory + "/sample.SAM").c_str());
        std::remove((directory + "/sample.raw").c_str());
        rmdir(directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An empty file is a read failure that ends the run; not this target's business.
    if (size < 2 || size - 1 >= kDramBytes - kGuardBytes) return 0;
    const uint8_t settings = data[0];
    const uint8_t* file = data + 1;
    const std::size_t length = size - 1;
    const bool sixteen = settings & 0x01;
    const bool isUnsigned = settings & 0x02;
    const bool swap = settings & 0x04;
    const bool addExtension = settings & 0x80;
    // 16-bit data never gets a buffer below two bytes.
    const int refusals = ((settings >> 3) & 0x0F) % (sixteen ? 14 : 15);
    const uint32_t bufferSize = 16384u >> refusals;

    const std::string name = directory + (addExtension ? "/sample" : "/sample.raw");
    const std::string opened = name + (addExtension ? ".SAM" : "");
    {
        std::FILE* out = std::fopen(opened.c_str(), "wb");
        check(out && std::fwrite(file, 1, length, out) == length && std::fclose(out) == 0, "sample file written");
    }
    uint8_t guard[kGuardBytes];
    for (std::size_t i = 0; i < kGuardBytes; i++) guard[i] = theCard->peekDram(static_cast<uint32_t>(length + i));

    std::string output;
    refusalsLeft = refusals;
    {
        fuzz::StdoutCapture capture;
        PlaySampleFile(name.c_str(), sixteen ? 16 : 8, 22000, isUnsigned ? 1 : 0, swap ? 1 : 0);
        output = capture.text();
    }
    std::remove(opened.c_str());

    for (std::size_t i = 0; i < length; i++) {
        if (theCard->peekDram(static_cast<uint32_t>(i)) != reference(file, length, i, sixteen, isUnsigned, swap)) {
            std::fprintf(stderr, "DRAM byte %zu of %zu\n", i, length);
            check(false, "DRAM holds the converted sample");
        }
    }
    for (std::size_t i = 0; i < kGuardBytes; i++)
        check(theCard->peekDram(static_cast<uint32_t>(length + i)) == guard[i], "DRAM after the sample kept");

    const uint32_t last = static_cast<uint32_t>(length - 1);
    check(GUSReadLoopEnd(0) == (sixteen ? last >> 1 : last), "loop end on the last sample");
    check(GUSReadLoopStart(0) == 0, "loop start at 0");
    check(GUSReadVoiceMode(0) & 0x01, "voice 0 stopped again");

    check(count(output, "Allocated " + std::to_string(bufferSize) + " bytes for data buffer.\n") == 1,
          "the buffer size granted");
    check(count(output, "\rRead ") == (length + bufferSize - 1) / bufferSize, "one progress line per block");
    check(count(output, "Done loading sample data into GUS DRAM (" + std::to_string(length) + " total).\n") == 1,
          "the loaded total");
    check(count(output, "Converting unsigned data.\n") == (isUnsigned ? 1u : 0u), "the unsigned notice");
    check(count(output, "Swapping data bytes.\n") == (swap && sixteen ? 1u : 0u), "the swapping notice");
    check(count(output, "Done playing sample file " + name + ".\n") == 1, "playback ends");
    return 0;
}
