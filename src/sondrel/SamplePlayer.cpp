// The sample file player: a raw file is loaded block by block into DRAM from
// address 0, converted on the way to what the card plays (two's complement,
// 16-bit samples low byte first), then looped on voice 0 until a key.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ByteSwap.h"
#include "Console.h"
#include "GUS.h"
#include "GUSCard.h"
#include "Help.h"
#include "SONDREL.h"
#include "SampleIO.h"
#include "SampleOpen.h"

namespace {

constexpr std::size_t WorkingNameSize = 128;  // 127 characters and the terminator
constexpr uint32_t FirstBufferSize = 16384;   // divides 64 KB: no block crosses a DRAM page
constexpr uint8_t PlayerVoice = 0;
constexpr uint16_t PlayerVoiceCount = 14;
constexpr uint16_t PlayerVolume = 0xF800;
constexpr uint8_t LoopingMode8Bit = 0x08;
constexpr uint8_t LoopingMode16Bit = 0x0C;    // bit 2 marks 16-bit samples
constexpr uint8_t QuietVolumeControl = 0x0A;  // ramp held stopped, no ramp is started
constexpr uint32_t MonitorPeriodMs = 100;
// The card's 20 address lines reach 1 MB; the rest of a longer file would
// wrap around onto its own start.
constexpr uint32_t CardAddressSpace = GUSBanks * GUSBankBytes;

// The one load buffer of the current call. Kept at file scope so that a run
// that exits with it still held leaves it reachable rather than lost.
uint8_t* SampleBuffer;

// The name as typed plus ".SAM" when it has no dot anywhere, directory parts
// included; false when that does not fit in size bytes.
bool WorkingNameOf(const char* name, char* workingName, std::size_t size) {
    const bool addExtension = std::strchr(name, '.') == nullptr;
    const std::size_t length = std::strlen(name) + (addExtension ? 4 : 0);
    if (length >= size) return false;
    std::strcpy(workingName, name);
    if (addExtension) std::strcat(workingName, ".SAM");
    return true;
}

// A name that does not fit is refused like one that cannot be opened.
std::FILE* OpenSampleFile(const char* name) {
    char workingName[WorkingNameSize];
    std::FILE* stream = nullptr;
    if (WorkingNameOf(name, workingName, sizeof workingName))
        stream = SampleOpen(workingName);
    else
        explainLongName(name, WorkingNameSize - 1);
    if (stream == nullptr) {
        std::printf("Error opening sample file %s.\n", name);
        std::exit(ExitOpenFailed);
    }
    return stream;
}

// The largest power of two from 16384 down that the heap grants. 16-bit data
// stops at 2 bytes: a one-byte block would hold no whole sample.
uint32_t AllocateSampleBuffer(int16_t sampleBits) {
    const uint32_t smallest = (sampleBits == 16) ? 2 : 1;
    uint32_t size = FirstBufferSize;
    while (size >= smallest) {
        SampleBuffer = static_cast<uint8_t*>(SampleCalloc(1, size));
        if (SampleBuffer != nullptr) break;
        size >>= 1;
    }
    if (SampleBuffer == nullptr) {
        std::printf("Unable to allocate data buffer.\n");
        std::exit(ExitNoBuffer);
    }
    std::printf("Allocated %ld bytes for data buffer.\n", static_cast<long>(size));
    return size;
}

// In place, swap first: the unsigned high byte of a 16-bit sample is where
// the swap has put it. An odd last byte of a 16-bit block is left as read.
void ConvertBlock(uint8_t* block, uint32_t count, int16_t sampleBits, uint16_t unsignedFlag, uint16_t swapFlag) {
    if (sampleBits == 16) {
        if (swapFlag) platform::swapBytePairs(block, count);
        if (unsignedFlag)
            for (uint32_t i = 1; i < count; i += 2) block[i] ^= 0x80;
    } else if (unsignedFlag) {
        for (uint32_t i = 0; i < count; i++) block[i] ^= 0x80;
    }
}

// Loads the file into DRAM from 0, up to the card's 1 MB; returns the number
// of bytes loaded. longerThanCard tells whether the file goes on past them.
uint32_t LoadSampleData(std::FILE* stream, const char* name, uint32_t bufferSize, int16_t sampleBits,
                        uint16_t unsignedFlag, uint16_t swapFlag, bool& longerThanCard) {
    uint32_t nextAddress = 0;
    longerThanCard = false;
    // The end-of-file indicator is raised only by a read that runs into the
    // end, so a file of whole buffers ends with a read that returns nothing.
    // Once 1 MB is in, a one-byte read tells whether the file goes on.
    while (!std::feof(stream)) {
        const uint32_t room = CardAddressSpace - nextAddress;
        const bool cardFull = room == 0;
        const uint32_t asked = cardFull ? 1 : (room < bufferSize ? room : bufferSize);
        const uint32_t blockCount = static_cast<uint32_t>(SampleRead(SampleBuffer, 1, asked, stream));
        if (blockCount == 0) {
            if (std::feof(stream) && nextAddress > 0) break;
            std::printf("\rError reading from sample file %s.      \n", name);
            std::exit(ExitReadFailed);
        }
        if (cardFull) {
            longerThanCard = true;
            break;
        }
        ConvertBlock(SampleBuffer, blockCount, sampleBits, unsignedFlag, swapFlag);
        GUSSetDRAM(nextAddress, SampleBuffer, blockCount);
        nextAddress += blockCount;
        std::printf("\rRead %ld bytes from sample file %s (%ld total).", static_cast<long>(blockCount), name,
                    static_cast<long>(nextAddress));
        showProgress();
    }
    return nextAddress;
}

// Voice addresses count bytes for 8-bit data and samples (bytes halved) for 16-bit data.
void StartPlayerVoice(const char* name, int16_t sampleBits, uint16_t frequency, uint32_t lastAddress) {
    GUSStopVoice(PlayerVoice);
    GUSStopRamp(PlayerVoice);
    GUSSetVoiceMode(PlayerVoice, sampleBits == 16 ? LoopingMode16Bit : LoopingMode8Bit);
    GUSSetVolumeControl(PlayerVoice, QuietVolumeControl);
    GUSSetLoopEnd(PlayerVoice, sampleBits == 16 ? lastAddress >> 1 : lastAddress);
    GUSSetLoopStart(PlayerVoice, 0);
    GUSSetPosition(PlayerVoice, 0);
    // The frequency is scaled by the divisor of the voice count in force.
    GUSSetVoices(PlayerVoiceCount);
    GUSSetVoiceFreq(PlayerVoice, frequency);
    std::printf("Now playing sample file %s; press any key to stop.\n", name);
    explainPlayback();
    GUSSetVolume(PlayerVoice, PlayerVolume);
    GUSStartVoice(PlayerVoice);
}

// The seven registers are read one after another while the voice plays, so
// a line is no single snapshot: the position moves between the reads.
void MonitorPlayerVoice() {
    while (!kbhit()) {
        std::fflush(stdout);
        delay(MonitorPeriodMs);
        const uint8_t mode = GUSReadVoiceMode(PlayerVoice);
        const uint32_t position = GUSReadPosition(PlayerVoice);
        const uint32_t loopStart = GUSReadLoopStart(PlayerVoice);
        const uint32_t loopEnd = GUSReadLoopEnd(PlayerVoice);
        const uint16_t frequency = GUSReadVoiceFreq(PlayerVoice);
        const uint16_t volume = GUSReadVolume(PlayerVoice);
        const uint8_t volumeControl = GUSReadVolumeControl(PlayerVoice);
        std::printf("pos 0x%05lx lst 0x%05lx end 0x%05lx frq %5ud vl 0x%04x vlc 0x%02x md 0x%02x\r",
                    static_cast<unsigned long>(position), static_cast<unsigned long>(loopStart),
                    static_cast<unsigned long>(loopEnd), static_cast<unsigned>(frequency),
                    static_cast<unsigned>(volume), static_cast<unsigned>(volumeControl), static_cast<unsigned>(mode));
    }
    std::fflush(stdout);
    getch();
}

}  // namespace

// A word of the command line that is no option names the file the player
// opens for it.
bool SampleFileNameOf(const char* word, char* name, std::size_t size) {
    return !IsOptionWord(word) && WorkingNameOf(word, name, size);
}

void PlaySampleFile(const char* name, int16_t sampleBits, uint16_t frequency, uint16_t unsignedFlag,
                    uint16_t swapFlag) {
    std::FILE* stream = OpenSampleFile(name);
    const uint32_t bufferSize = AllocateSampleBuffer(sampleBits);

    if (unsignedFlag) std::printf("Converting unsigned data.\n");
    if (swapFlag && sampleBits == 16) std::printf("Swapping data bytes.\n");

    bool longerThanCard;
    const uint32_t loaded =
        LoadSampleData(stream, name, bufferSize, sampleBits, unsignedFlag, swapFlag, longerThanCard);
    const uint32_t lastAddress = loaded - 1;
    std::printf("\r%79s\rDone loading sample data into GUS DRAM (%ld total).\n", "",
                static_cast<long>(lastAddress + 1));
    if (longerThanCard)
        std::printf("Sample file %s is longer than the card's memory: only its first %ld KB were loaded.\n", name,
                    static_cast<long>(CardAddressSpace >> 10));

    std::free(SampleBuffer);
    SampleBuffer = nullptr;
    if (SampleClose(stream) != 0) {
        std::printf("Error closing sample file %s.\n", name);
        std::exit(ExitCloseFailed);
    }

    StartPlayerVoice(name, sampleBits, frequency, lastAddress);
    MonitorPlayerVoice();
    std::printf("\n");
    GUSStopVoice(PlayerVoice);
    std::printf("Done playing sample file %s.\n", name);
}
