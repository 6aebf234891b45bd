// A recording stand-in for the four port operations the GUS library calls.
//
// Every access is logged in order (direction, width, port, value) and can be
// rendered as the port trace ("outb 0x323 0x43"). Reads are answered by a
// small model of the cards that sit on the bus: each card follows its own
// register select and voice select, keeps the DRAM address of registers
// 0x43/0x44 and a DRAM behind its data port, echoes a voice register's last
// write at its read index, and gives scripted values where a test asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gus_test {

enum class PortOp : uint8_t { InB, OutB, InW, OutW };

struct PortAccess {
    PortOp op;
    uint16_t port;
    uint16_t value;

    bool operator==(const PortAccess&) const = default;
};

// One trace line, without its line feed: "inb  0x327 0xaa", "outw 0x324 0x0000".
std::string FormatAccess(const PortAccess& access);

// Values handed out one per read in order; the last keeps answering after that.
class ReadScript {
public:
    explicit ReadScript(std::vector<uint16_t> values);
    uint16_t Next();

private:
    std::vector<uint16_t> values_;
    std::size_t next_ = 0;
};

// One card at one base port, as its ports behave to the library.
class CardModel {
public:
    struct RegisterWrite {
        int voice;  // voice selected on the card at the time, -1 before any select
        uint8_t index;
        uint16_t value;
    };

    explicit CardModel(uint16_t base, uint32_t dramAddressMask = 0xFFFFFF);

    uint16_t Base() const { return base_; }

    // Reads of the data ports while `index` is selected, for any voice or for one voice.
    void ScriptRegister(uint8_t index, std::vector<uint16_t> values);
    void ScriptVoiceRegister(uint8_t voice, uint8_t index, std::vector<uint16_t> values);

    // The DRAM byte at an address (after the card's address mask).
    uint8_t& Dram(uint32_t address);

    // Every register write the card received, in order, and the values of one register.
    const std::vector<RegisterWrite>& RegisterWrites() const { return writes_; }
    std::vector<uint16_t> WritesTo(uint8_t index) const;
    std::vector<uint16_t> WritesTo(uint8_t voice, uint8_t index) const;

    bool Decodes(uint16_t port) const;
    uint16_t Read(uint16_t port);
    void Write(uint16_t port, uint16_t value);

private:
    uint16_t DataRead();
    uint32_t DramAddress() const { return ((uint32_t{dramHigh_} << 16) | dramLow_) & dramAddressMask_; }

    uint16_t base_;
    uint32_t dramAddressMask_;
    uint8_t selected_ = 0;
    int voice_ = -1;
    uint16_t dramLow_ = 0;
    uint8_t dramHigh_ = 0;
    std::unordered_map<uint32_t, uint8_t> dram_;
    std::map<uint8_t, ReadScript> registerScripts_;
    std::map<std::pair<int, uint8_t>, ReadScript> voiceScripts_;
    std::map<std::pair<int, uint8_t>, uint16_t> voiceRegisters_;  // last write, by voice and write index
    std::vector<RegisterWrite> writes_;
};

// The bus the port functions reach while an instance lives; one at a time.
class PortDouble {
public:
    PortDouble();
    ~PortDouble();
    PortDouble(const PortDouble&) = delete;
    PortDouble& operator=(const PortDouble&) = delete;

    CardModel& AddCard(uint16_t base, uint32_t dramAddressMask = 0xFFFFFF);

    // Reads of one port, ahead of any card; unscripted ports no card decodes read 0.
    void ScriptPort(uint16_t port, std::vector<uint16_t> values);

    const std::vector<PortAccess>& Accesses() const { return accesses_; }
    std::string Trace() const;  // every access so far, one line each, each ending in '\n'
    bool Touched(uint16_t port) const;
    void ClearTrace() { accesses_.clear(); }

    // A library that never leaves a polling loop ends the test with an exception.
    void SetAccessLimit(std::size_t limit) { accessLimit_ = limit; }

    uint16_t Access(PortOp op, uint16_t port, uint16_t value);

private:
    std::vector<PortAccess> accesses_;
    std::deque<CardModel> cards_;
    std::map<uint16_t, ReadScript> portScripts_;
    std::size_t accessLimit_ = 4'000'000;
};

}  // namespace gus_test
