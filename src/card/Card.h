// The emulated GUS card: what a program sees through the card's I/O ports.
//
// One object is one card on one bus. It decodes its ports, holds its
// registers, its DRAM and its 32 voices, and renders the sound those voices
// make, lazily: whenever it is accessed or its time moves on, it catches up
// to its current time and hands the frames to its sinks. The card itself has
// no thread and no lock; on the real clock a Renderer (Renderer.h) may play
// it by itself, and the program's accesses then go through the renderer.
//
// At power-on the card is held in reset (register 0x4C reads 0): its DRAM
// does not answer and its voices do not move until a program lets it run,
// as the library's detection and reset do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace card {

// The card's DRAM as the hardware has it: up to four banks of 256 KB. The
// card sees only port accesses and includes nothing of the library, so it
// keeps its own facts, as a real card has them; the library states the same
// ones for the programs above it (GUSCard.h). Its voices and master rate are
// in Chip.h.
inline constexpr unsigned kDramBanks = 4;
inline constexpr uint32_t kDramBankBytes = 0x40000;

// How the card's time runs.
enum class ClockMode {
    Real,     // wall-clock time; delay() really sleeps
    Virtual,  // a fixed bus time per port access, and delay() advances time at once
};

// A faulty DRAM cell: the bits of mask at address always read as 0 or as 1.
struct StuckBits {
    uint32_t address = 0;
    uint8_t mask = 0;
    bool readsOne = false;  // false: stuck at 0, true: stuck at 1
};

// Two lines bridged: both carry the AND of what they would carry alone (the
// low driver wins), or with wiredOr their OR (the high driver wins).
struct ShortedLines {
    uint8_t a = 0;
    uint8_t b = 0;
    bool wiredOr = false;
    bool operator==(const ShortedLines&) const = default;
};

// Faults of the card's wiring and parts, where a repair bench finds them. A
// DRAM data port access passes, in order: the address lines (registers
// 0x43/0x44 to the memory), the bank decode, the memory array, the data
// lines. The voices fetch their samples from the array directly.
struct Faults {
    // DRAM address lines A0-A19: bit N set, line AN always low / high.
    uint32_t addressStuckLow = 0;
    uint32_t addressStuckHigh = 0;
    std::vector<ShortedLines> addressShorts{};  // bridged lines (0-19); stuck lines win over a short

    // The bank decode. A fitted bank always answers to the bank select; with
    // an alias, the array sees only the address lines below aliasBytes, so
    // the banks above mirror the memory below.
    uint32_t aliasBytes = 0;                              // 0: every line decoded; else 256 or 512 KB
    uint8_t absentBanks = 0;                              // bit N: bank N not fitted
    std::array<uint32_t, kDramBanks> partialBankBytes{};  // non-zero: the bank answers only below this offset

    // DRAM data lines D0-D7, on every byte written and read where memory answers.
    uint8_t dataStuckLow = 0;
    uint8_t dataStuckHigh = 0;
    std::vector<ShortedLines> dataShorts{};
    // Pairs of data lines crossed on the way to the memory only: a byte is
    // stored with the two bits swapped and read back as stored.
    std::vector<ShortedLines> dataCrossedOnWrite{};
    // Bit N: on a read, line DN sags low whenever seven or more of the byte's
    // eight bits are set (a weak driver under load). What is stored is right.
    uint8_t dataDroop = 0;

    // A cell that a read destroys: a port read returns what it holds, and
    // then it holds the complement.
    std::optional<uint32_t> readFlipCell{};

    int32_t ratePpm = 0;      // the card's oscillator off by this many parts per million
    uint32_t deadVoices = 0;  // bit N: voice N's position never moves
    // bit N: voice N's position counts up whatever its direction bit (mode
    // bit 6), which still reads back as written and still flips at a turn
    uint32_t noBackwardVoices = 0;
};

struct Config {
    std::optional<uint16_t> base = 0x220;              // nullopt: no card on the bus at all
    uint32_t dramBytes = kDramBanks * kDramBankBytes;  // whole 256 KB banks, 0 to 1 MB
    std::vector<StuckBits> stuck;
    ClockMode clock = ClockMode::Real;
    Faults faults;
};

// Where the card's sound goes: interleaved stereo 16-bit frames (left, right)
// at 44100 Hz, whatever the card's own frame rate.
class AudioSink {
public:
    static constexpr int kRate = 44100;  // frames a second
    static constexpr int kChannels = 2;  // samples a frame: left, right

    virtual ~AudioSink() = default;
    virtual void write(const int16_t* frames, std::size_t frameCount) = 0;
};

class Card {
public:
    explicit Card(const Config& config);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // ---- The bus: every port of the machine, decoded or not ----
    uint8_t inb(uint16_t port);
    void outb(uint16_t port, uint8_t value);
    uint16_t inw(uint16_t port);
    void outw(uint16_t port, uint16_t value);

    // ---- Time and sound ----
    // The platform's delay on this card: the virtual clock advances the card's
    // time by the full amount and returns at once; the real clock sleeps,
    // rendering as it goes so that live sound never starves.
    void delay(uint32_t milliseconds);
    // The same to the microsecond, for a machine whose waits are finer (the
    // DOS machine of the tests, whose BIOS waits in microseconds).
    void delayMicroseconds(uint64_t microseconds);
    // Render everything up to the card's current time and push it to the sinks.
    void flush();
    // The card does not own its sinks; a sink must outlive the card or be removed.
    void addSink(AudioSink* sink);
    void removeSink(AudioSink* sink);

    // ---- Inspection, for tests and benchmarks (no bus time, no side effects) ----
    uint8_t peekDram(uint32_t address) const;
    uint32_t frameRate() const;  // the card's own output rate, 617400 / active voices
    uint64_t timeNanoseconds() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace card
