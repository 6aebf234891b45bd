// The command line: option words ("-x" or "/x" plus an optional value) and
// sample file names, all taken before the card is touched.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SONDREL.h"

uint16_t SampleBits;
uint16_t SampleFrequency;
uint16_t UnsignedFlag;
uint16_t SwapFlag;
uint16_t RegisterReportFlag;
uint16_t TestFlag;
uint16_t ZeroFlag;
uint16_t DumpFlag;

const char* SampleFileNames[MaxSampleFiles];
uint16_t SampleFileCount;

// The value written after the option letter, cut to 16 bits: nothing or "+"
// means 1, "-" means 0 (whatever follows either), anything else is what atol
// reads from it, so text without leading digits is 0.
static uint16_t OptionValue(const char* text) {
    if (text[0] == '\0' || text[0] == '+') return 1;
    if (text[0] == '-') return 0;
    return static_cast<uint16_t>(std::atol(text));
}

static void InvalidArgument(const char* word) {
    std::printf("Invalid argument %s\n", word);
    std::exit(ExitBadArgument);
}

static void TakeOption(const char* word) {
    const char letter = word[1];
    if (letter == '\0') InvalidArgument(word);
    const uint16_t value = OptionValue(word + 2);
    switch (letter) {
        case 'b':
            if (value == 8 || value == 16)
                SampleBits = value;
            else
                std::printf("Sample bits must be 8 or 16\n");
            break;
        case 'd': DumpFlag = value; break;
        case 'f': SampleFrequency = value; break;
        case 'p': RegisterReportFlag = value; break;
        case 's': UnsignedFlag = (value == 0) ? 1 : 0; break;
        case 't': TestFlag = value; break;
        case 'u': UnsignedFlag = value; break;
        case 'w': SwapFlag = value; break;
        case 'z': ZeroFlag = value; break;
        default: InvalidArgument(word);
    }
}

static void TakeSampleFileName(const char* word) {
    if (SampleFileCount == MaxSampleFiles) {
        std::printf("Too many sample files (at most %u).\n", static_cast<unsigned>(MaxSampleFiles));
        std::exit(ExitBadArgument);
    }
    SampleFileNames[SampleFileCount++] = word;
}

void ParseArguments(int argc, char* argv[]) {
    SampleBits = 8;
    SampleFrequency = 22000;
    UnsignedFlag = 0;
    SwapFlag = 0;
    RegisterReportFlag = 0;
    TestFlag = 0;
    ZeroFlag = 0;
    DumpFlag = 0;
    SampleFileCount = 0;
    for (auto& name : SampleFileNames) name = nullptr;

    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word[0] == '-' || word[0] == '/')
            TakeOption(word);
        else
            TakeSampleFileName(word);
    }
}
