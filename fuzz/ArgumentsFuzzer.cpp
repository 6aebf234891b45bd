// The command line parser against a model of the option rules.
//
// The input is a list of command-line words separated by NUL bytes (so words
// may be empty, very long, or hold any other byte). The parser's settings,
// its name list, its console text and its exit status must match the model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ExitTrap.h"
#include "SONDREL.h"
#include "StdoutCapture.h"

namespace {

struct Expected {
    uint16_t sampleBits = 8;
    uint16_t frequency = 22000;
    uint16_t unsignedFlag = 0;
    uint16_t swapFlag = 0;
    uint16_t reportFlag = 0;
    uint16_t testFlag = 0;
    uint16_t zeroFlag = 0;
    uint16_t dumpFlag = 0;
    std::vector<const char*> names;
    std::string output;
    std::optional<int> status;
};

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The option rules' decimal reading: blanks, a sign, digits; the number
// modulo 65536, however many digits it has.
uint16_t decimalValue16(const char* text) {
    while (isCSpace(*text)) text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    unsigned long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        magnitude = (magnitude * 10 + static_cast<unsigned>(*text - '0')) % 65536;
    return static_cast<uint16_t>(negative ? (65536 - magnitude) % 65536 : magnitude);
}

uint16_t optionValue(const char* text) {
    if (*text == '\0' || *text == '+') return 1;
    if (*text == '-') return 0;
    return decimalValue16(text);
}

Expected model(const std::vector<char*>& words) {
    Expected e;
    for (std::size_t i = 1; i < words.size(); i++) {
        const char* word = words[i];
        if (word[0] != '-' && word[0] != '/') {
            if (e.names.size() == MaxSampleFiles) {
                e.output += "Too many sample files (at most 16).\n";
                e.status = 1;
                return e;
            }
            e.names.push_back(word);
            continue;
        }
        const char letter = word[1];
        if (letter == '\0' || !std::strchr("bdfpstuwz", letter)) {
            e.output += std::string("Invalid argument ") + word + "\n";
            e.status = 1;
            return e;
        }
        const uint16_t v = optionValue(word + 2);
        switch (letter) {
            case 'b':
                if (v == 8 || v == 16)
                    e.sampleBits = v;
                else
                    e.output += "Sample bits must be 8 or 16\n";
                break;
            case 'd': e.dumpFlag = v; break;
            case 'f': e.frequency = v; break;
            case 'p': e.reportFlag = v; break;
            case 's': e.unsignedFlag = v == 0 ? 1 : 0; break;
            case 't': e.testFlag = v; break;
            case 'u': e.unsignedFlag = v; break;
            case 'w': e.swapFlag = v; break;
            case 'z': e.zeroFlag = v; break;
        }
    }
    return e;
}

struct Call {
    std::vector<char*>* words;
};

void parse(void* context) {
    auto& words = *static_cast<Call*>(context)->words;
    ParseArguments(static_cast<int>(words.size() - 1), words.data());
}

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Words of their own allocations, so that a read past a word's end is caught.
    std::vector<std::vector<char>> storage;
    storage.push_back({'s', 'o', 'n', 'd', 'r', 'e', 'l', '\0'});
    std::vector<char> word;
    for (std::size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == 0) {
            word.push_back('\0');
            storage.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (size == 0) storage.pop_back();  // no input: no words after the program's path
    std::vector<char*> argv;
    for (auto& w : storage) argv.push_back(w.data());
    const Expected e = model(argv);
    argv.push_back(nullptr);  // argv[argc]

    std::optional<int> status;
    std::string output;
    {
        fuzz::StdoutCapture capture;
        Call call{&argv};
        status = fuzz::callTrappingExit(&parse, &call);
        output = capture.text();
    }

    check(status == e.status, "exit status");
    check(output == e.output, "console text");
    if (status) return 0;  // the settings of a refused run are never used
    check(SampleBits == e.sampleBits, "sample bits");
    check(SampleFrequency == e.frequency, "frequency");
    check(UnsignedFlag == e.unsignedFlag, "unsigned flag");
    check(SwapFlag == e.swapFlag, "swap flag");
    check(RegisterReportFlag == e.reportFlag, "register report flag");
    check(TestFlag == e.testFlag, "test flag");
    check(ZeroFlag == e.zeroFlag, "clear flag");
    check(DumpFlag == e.dumpFlag, "dump flag");
    check(SampleFileCount == e.names.size(), "name count");
    // The list holds the words themselves, not copies.
    for (std::size_t i = 0; i < e.names.size(); i++) check(SampleFileNames[i] == e.names[i], "name list");
    return 0;
}
