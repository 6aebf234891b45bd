// A GUS card on a test bench: one emulated card on the virtual clock, reached
// through its raw ports, with a sink that keeps everything the card plays.
//
// Register access here is the card's own protocol (select on base+0x103,
// data on base+0x104 or base+0x105), written out independently of the GUS
// library so that the card can be tested without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Card.h"
#include "Tone.h"

namespace card_test {

inline constexpr uint16_t kBase = 0x220;
inline constexpr double kOutputRate = 44100.0;
inline constexpr double kMasterRate = 617400.0;

// Ports at their offset from the base.
inline constexpr uint16_t kVoicePort = kBase + 0x102;
inline constexpr uint16_t kSelectPort = kBase + 0x103;
inline constexpr uint16_t kDataLowPort = kBase + 0x104;
inline constexpr uint16_t kDataHighPort = kBase + 0x105;
inline constexpr uint16_t kDramPort = kBase + 0x107;

// Voice mode bits (register 0x00) and volume control bits (register 0x0D).
inline constexpr uint8_t kStopped = 0x01;
inline constexpr uint8_t kStopPair = 0x03;
inline constexpr uint8_t kSixteenBit = 0x04;
inline constexpr uint8_t kLoop = 0x08;
inline constexpr uint8_t kBidirectional = 0x10;
inline constexpr uint8_t kBackward = 0x40;  // voice mode; in the volume control: ramp down

// Register 0x4C: running with the output on.
inline constexpr uint8_t kRunWithOutput = 0x03;

card::Config virtualCard(uint32_t dramBytes = 0x100000);

// Keeps every frame the card hands over.
class CapturingSink : public card::AudioSink {
public:
    void write(const int16_t* frames, std::size_t frameCount) override;

    std::size_t frameCount() const { return samples_.size() / 2; }
    // One channel (0 left, 1 right) from frame `from` on.
    std::vector<int16_t> channel(int which, std::size_t from = 0) const;
    void clear() { samples_.clear(); }

private:
    std::vector<int16_t> samples_;
};

// What one voice is to play; addresses are integer sample addresses.
struct VoiceSetup {
    uint8_t voice = 0;
    uint8_t mode = kLoop;       // the stop pair is cleared when the voice starts
    uint16_t frequency = 1024;  // 1024 = one sample per card frame
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t position = 0;
    uint16_t volume = 0xF000;
    uint8_t balance = 7;
};

class CardRig {
public:
    // The rig's sink listens from the start.
    explicit CardRig(const card::Config& config = virtualCard());
    CardRig(const CardRig&) = delete;
    CardRig& operator=(const CardRig&) = delete;

    card::Card& card() { return card_; }
    CapturingSink& sink() { return sink_; }
    void stopListening() { card_.removeSink(&sink_); }

    // Register 0x4C; the card comes up held in reset.
    void setReset(uint8_t value) { write8(0x4C, value); }
    void run() { setReset(kRunWithOutput); }

    // ---- The register protocol ----
    void selectVoice(uint8_t voice);
    void write8(uint8_t index, uint8_t value);
    void write16(uint8_t index, uint16_t value);
    uint8_t read8(uint8_t index);
    uint16_t read16(uint8_t index);

    // Register 0x0E with a count of 1 to 32.
    void setActiveVoices(unsigned count);

    // Voice addresses of the selected voice: high register at highIndex, low
    // at highIndex + 1; fraction4 is the 4-bit fraction in the low part.
    void writeAddress(uint8_t highIndex, uint32_t address, unsigned fraction4 = 0);
    // The integer address the two read registers show (fraction dropped).
    uint32_t readAddress(uint8_t highReadIndex);
    uint32_t position(uint8_t voice);

    // ---- DRAM through its data port ----
    void setDramAddress(uint32_t address);
    void poke(uint32_t address, uint8_t value);
    uint8_t peek(uint32_t address);
    void load(uint32_t address, std::span<const uint8_t> bytes);

    // Programs the voice, starting it last.
    void play(const VoiceSetup& setup);

    // Moves the card's time on by about `nanoseconds`: whole milliseconds
    // by delay, the rest by accesses to a port the card does not decode.
    void wait(uint64_t nanoseconds);
    // Moves the card's time on by `nanoseconds` with accesses to a port the
    // card does not decode only: nothing makes it catch up meanwhile.
    void idle(uint64_t nanoseconds);
    // Moves the card's time on to `nanoseconds` (never back).
    void waitUntil(uint64_t nanoseconds);
    // Card time as a count of output frames (44100 Hz).
    static uint64_t framesToNanoseconds(double frames) { return static_cast<uint64_t>(frames * 1e9 / kOutputRate); }

private:
    CapturingSink sink_;  // made before the card and outliving it
    card::Card card_;
};

// Loads eight periods of a 32-sample sine at 0x400 and returns voice 0
// looping over them from their start, to be adjusted and played.
VoiceSetup loadSineLoop(CardRig& rig);

// Every voice playing a looping sine and ramping without end on 32 active
// voices, with odd balances, for 5 ms: a card with everything to silence.
void makeNoise(CardRig& rig);

// "0x" and lower-case hexadecimal digits, for failure messages.
std::string hex(uint32_t value);

// ---- Sample data and measurements, shared with the sound tests ----
using test_support::decibels;
using test_support::peak;
using test_support::rms;
using test_support::sine16;
using test_support::sine8;
using test_support::toneFrequency;

// The byte address of a 16-bit sample: bank bits 19-18 kept, the index in
// the bank doubled.
inline uint32_t sixteenBitByteAddress(uint32_t sampleIndex) {
    return (sampleIndex & 0xC0000) | ((sampleIndex & 0x1FFFF) << 1);
}

}  // namespace card_test
