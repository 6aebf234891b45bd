// SONDREL: the diagnostic front end for the GUS card.
//
// One run: banner, command line, detection, card set-up (reset, register
// report, DRAM sizing), then as asked the DRAM test, the playback of every
// named sample file, the DRAM clear and the DRAM dump. Every failure prints
// one line on standard output and ends the run through exit with its status.
#pragma once

#include <cstdint>

// ---- Run settings: set by ParseArguments, fixed for the rest of the run ----
// A flag keeps the value its option gave; consumers only test it against 0.
extern uint16_t SampleBits;          // 8 or 16
extern uint16_t SampleFrequency;     // Hz, handed to the card unchanged
extern uint16_t UnsignedFlag;        // the files hold unsigned samples
extern uint16_t SwapFlag;            // 16-bit samples are high byte first
extern uint16_t RegisterReportFlag;  // print the card's port registers
extern uint16_t TestFlag;            // pattern-test every DRAM byte
extern uint16_t ZeroFlag;            // clear the DRAM after playback
extern uint16_t DumpFlag;            // hex-dump the DRAM at the end

// ---- Sample file names, as typed, in command-line order ----
constexpr uint16_t MaxSampleFiles = 16;
extern const char* SampleFileNames[MaxSampleFiles];
extern uint16_t SampleFileCount;

// ---- Exit statuses of a failed run ----
constexpr int ExitBadArgument = 1;  // also: no card detected
constexpr int ExitDRAMFault = 2;    // memory error, or a dump stopped by a key
constexpr int ExitOpenFailed = 3;
constexpr int ExitNoBuffer = 4;
constexpr int ExitReadFailed = 5;
constexpr int ExitCloseFailed = 7;

// ---- Command line ----
// Resets the run settings and the name list to their defaults, then takes
// every word after argv[0]. An invalid option or a 17th name prints its
// message and exits with status 1; no word after it is looked at.
void ParseArguments(int argc, char* argv[]);
// A word that begins with "-" or "/" is an option; any other is a sample file name.
inline bool IsOptionWord(const char* word) { return word[0] == '-' || word[0] == '/'; }

// ---- Card set-up, after a successful DetectGUS ----
void PrintGUSRegisters();  // mixer shadow and the six readable ports
uint32_t SizeGUSDRAM();    // bytes of DRAM in whole 256 KB banks, 0 to 1 MB
// Reset, the register report when asked, the sizing; returns the DRAM size.
uint32_t SetUpGUS(uint16_t reportFlag);

// ---- Whole-DRAM tools, over addresses 0 to dramSize - 1 ----
void TestGUSDRAM(uint32_t dramSize);  // exits with status 2 at the first bad byte
void ZeroGUSDRAM(uint32_t dramSize);
void DumpGUSDRAM(uint32_t dramSize);  // exits with status 2 when a key stops it

// ---- Sample player: load the file into DRAM from 0, play it on voice 0 ----
void PlaySampleFile(const char* name, int16_t sampleBits, uint16_t frequency, uint16_t unsignedFlag, uint16_t swapFlag);
