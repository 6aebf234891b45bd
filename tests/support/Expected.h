// The diagnostic's console text, built piece by piece for the expectations
// of the end-to-end tests, on Linux (tests/sondrel) and on DOS (tests/dos).
// The suite that includes it defines SONDREL_VERSION.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

inline std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

inline std::string banner() { return "SONDREL " SONDREL_VERSION " - diagnostic for the GUS card\n"; }

inline std::string detected(unsigned base = 0x220) { return format("GUS detected at base address 0x%03x.\n", base); }

// One progress line per bank probed (up to the first that fails), then the total.
inline std::string sizing(unsigned kilobytes) {
    std::string text;
    const unsigned probed = kilobytes >= 1024 ? 4 : kilobytes / 256 + 1;
    for (unsigned bank = 0; bank < probed; bank++) text += format("\rChecking GUS DRAM at %05x.", bank * 0x40000);
    return text + format("\r%u Kbytes of DRAM installed.            \n", kilobytes);
}

inline std::string setUp(unsigned kilobytes = 1024, unsigned base = 0x220) {
    return detected(base) + sizing(kilobytes);
}

// The test's progress values for every 4096th address up to and including last.
inline std::string testProgress(uint32_t last) {
    std::string text = "Testing DRAM.\n";
    for (uint32_t address = 0; address <= last; address += 0x1000) text += format("%05x\r", address);
    return text;
}

inline std::string testPassed(uint32_t size) {
    return (size == 0 ? std::string("Testing DRAM.\n") : testProgress(size - 1)) + "Memory tests OK.\n";
}

inline std::string cleared() { return "Clearing DRAM.\nMemory cleared OK.\n"; }

// Dump lines from address first (a multiple of 24), as many as lines, of the
// bytes in dram; addresses beyond dram read as beyond.
inline std::string dumpLines(const std::vector<uint8_t>& dram, uint32_t first, uint32_t lines, uint8_t beyond = 0) {
    std::string text;
    for (uint32_t line = 0; line < lines; line++) {
        const uint32_t address = first + line * 24;
        text += format("%5x:", address);
        for (uint32_t i = 0; i < 24; i++) {
            const uint32_t at = address + i;
            text += format(" %2x", at < dram.size() ? dram[at] : beyond);
        }
        text += "\n";
    }
    return text;
}

inline std::string dumpStopped(uint32_t address) { return format("Dump stopped at %u (0x%05x).\n", address, address); }

// The loader's lines for a file of fileBytes read in blocks of bufferBytes,
// up to the line that announces playback.
inline std::string loaded(const std::string& name, uint32_t fileBytes, uint32_t bufferBytes = 16384,
                          const std::string& notices = "") {
    std::string text = format("Allocated %u bytes for data buffer.\n", bufferBytes) + notices;
    for (uint32_t total = 0; total < fileBytes;) {
        const uint32_t block = fileBytes - total < bufferBytes ? fileBytes - total : bufferBytes;
        total += block;
        text += format("\rRead %u bytes from sample file %s (%u total).", block, name.c_str(), total);
    }
    text += format("\r%79s\rDone loading sample data into GUS DRAM (%u total).\n", "", fileBytes);
    return text;
}

inline std::string playing(const std::string& name) {
    return format("Now playing sample file %s; press any key to stop.\n", name.c_str());
}

inline std::string stopped(const std::string& name) { return format("\nDone playing sample file %s.\n", name.c_str()); }

// A whole playback that a key already waiting stops before any status line.
inline std::string played(const std::string& name, uint32_t fileBytes, const std::string& notices = "") {
    return loaded(name, fileBytes, 16384, notices) + playing(name) + stopped(name);
}

}  // namespace test_support
