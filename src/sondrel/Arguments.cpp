// The command line: option words ("-x" or "/x" plus an optional value) and
// sample file names, all taken before the card is touched.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Help.h"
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

// The number atol reads from text (blanks, an optional sign, decimal digits
// up to the first other character; none at all reads as 0), cut to 16 bits.
// The digits are taken modulo 65536 as they come, so a number too long for a
// long, where atol itself has no defined result, wraps like any other.
static uint16_t DecimalValue16(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    const bool negative = (*text == '-');
    if (*text == '-' || *text == '+') text++;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) value = (value * 10 + static_cast<uint32_t>(*text - '0')) & 0xFFFF;
    return static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

// The value written after the option letter, cut to 16 bits: nothing or "+"
// means 1, "-" means 0 (whatever follows either), anything else is the
// number read from it, so text without leading digits is 0.
static uint16_t OptionValue(const char* text) {
    if (text[0] == '\0' || text[0] == '+') return 1;
    if (text[0] == '-') return 0;
    return DecimalValue16(text);
}

// The command line's form, for the platform's help after an invalid argument:
// the words after the program's name, and the name of the manual page.
static constexpr const char* UsageLine = "[-p] [-t] [-z] [-d] [-b8|-b16] [-fHZ] [-u|-s] [-w] [samplefile ...]";
static constexpr const char* ManualPage = "sondrel";

static void InvalidArgument(const char* word) {
    std::printf("Invalid argument %s\n", word);
    explainArgument(word, UsageLine, ManualPage);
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
        if (IsOptionWord(word))
            TakeOption(word);
        else
            TakeSampleFileName(word);
    }
}
