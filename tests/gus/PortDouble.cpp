/*
 * Routes the library's four port functions to whichever PortDouble is alive and logs each access
 * in order. A read is answered by a port script first, then by the first card that decodes the
 * port, and otherwise by 0; a write goes to every card that decodes it. Cards keep their own
 * voice, register index and DRAM address between accesses, so the result of a data access depends
 * on the selects before it. A PortDouble must exist before the library touches a port.
 */
#include "PortDouble.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "GUSPorts.h"

namespace gus_test {
namespace {

// Set by the constructor and cleared by the destructor of PortDouble; the free port functions have
// no other way to reach the bus.
PortDouble* activeBus = nullptr;

PortDouble& Bus() {
    if (activeBus == nullptr) throw std::logic_error("port access with no PortDouble in place");
    return *activeBus;
}

// Offsets from the base of the ports a card decodes.
constexpr uint16_t MixerOffset = 0x000;
constexpr uint16_t VoiceOffset = 0x102;
constexpr uint16_t CommandOffset = 0x103;
constexpr uint16_t DataLoOffset = 0x104;
constexpr uint16_t DataHiOffset = 0x105;
constexpr uint16_t DramOffset = 0x107;

constexpr uint8_t DramAddressLow = 0x43;
constexpr uint8_t DramAddressHigh = 0x44;
constexpr uint8_t LastVoiceRegister = 0x0D;
constexpr uint8_t ReadIndexBit = 0x80;

}  // namespace

std::string FormatAccess(const PortAccess& access) {
    const char* name = "inb ";
    bool word = false;
    switch (access.op) {
        case PortOp::InB: name = "inb "; break;
        case PortOp::OutB: name = "outb"; break;
        case PortOp::InW:
            name = "inw ";
            word = true;
            break;
        case PortOp::OutW:
            name = "outw";
            word = true;
            break;
    }
    // The longest line, such as "outw 0xffff 0xffff", has 18 characters and fits with its
    // terminator. Byte accesses print two value digits and word accesses four, so the width shows
    // twice in a line.
    char line[32];
    std::snprintf(line, sizeof line, word ? "%s 0x%03x 0x%04x" : "%s 0x%03x 0x%02x", name,
                  static_cast<unsigned>(access.port), static_cast<unsigned>(access.value));
    return line;
}

ReadScript::ReadScript(std::vector<uint16_t> values) : values_(std::move(values)) {
    if (values_.empty()) throw std::invalid_argument("a read script needs at least one value");
}

uint16_t ReadScript::Next() {
    // The index is clamped to the last element, so a script of {1, 2} answers 1, 2, 2, 2. The
    // constructor's refusal of an empty list keeps size() - 1 from wrapping.
    const uint16_t value = values_[std::min(next_, values_.size() - 1)];
    ++next_;
    return value;
}

CardModel::CardModel(uint16_t base, uint32_t dramAddressMask) : base_(base), dramAddressMask_(dramAddressMask) {}

void CardModel::ScriptRegister(uint8_t index, std::vector<uint16_t> values) {
    // Scripting the same index again replaces the old script and starts from the first new value,
    // even if the old one was partly used.
    registerScripts_.insert_or_assign(index, ReadScript(std::move(values)));
}

void CardModel::ScriptVoiceRegister(uint8_t voice, uint8_t index, std::vector<uint16_t> values) {
    voiceScripts_.insert_or_assign(std::pair<int, uint8_t>{voice, index}, ReadScript(std::move(values)));
}

// Creates a zero byte when the address was never touched. With the default mask, 0x01000010
// reaches the same byte as 0x000010.
uint8_t& CardModel::Dram(uint32_t address) { return dram_[address & dramAddressMask_]; }

std::vector<uint16_t> CardModel::WritesTo(uint8_t index) const {
    std::vector<uint16_t> values;
    for (const RegisterWrite& write : writes_)
        if (write.index == index) values.push_back(write.value);
    return values;
}

std::vector<uint16_t> CardModel::WritesTo(uint8_t voice, uint8_t index) const {
    std::vector<uint16_t> values;
    for (const RegisterWrite& write : writes_)
        if (write.index == index && write.voice == voice) values.push_back(write.value);
    return values;
}

bool CardModel::Decodes(uint16_t port) const {
    // Must come before the subtraction: the offset is unsigned 16-bit, so a port below the base
    // would wrap to a large number.
    if (port < base_) return false;
    const uint16_t offset = port - base_;
    return offset == MixerOffset || offset == 0x006 || offset == 0x008 || offset == 0x009 || offset == 0x00B ||
           (offset >= 0x100 && offset <= DramOffset);
}

uint16_t CardModel::DataRead() {
    // The most specific answer wins: a script for the selected voice, then one for the register on
    // any voice, then the echo of the last write.
    if (auto script = voiceScripts_.find({voice_, selected_}); script != voiceScripts_.end())
        return script->second.Next();
    if (auto script = registerScripts_.find(selected_); script != registerScripts_.end()) return script->second.Next();
    // A voice register reads back what was last written to it on the same voice.
    if ((selected_ & ReadIndexBit) != 0 && (selected_ & ~ReadIndexBit) <= LastVoiceRegister) {
        // Writes are stored under the plain index, so the read bit is removed first: with 0x89
        // selected, the value last written to 0x09 on this voice comes back.
        const auto written = voiceRegisters_.find({voice_, static_cast<uint8_t>(selected_ & ~ReadIndexBit)});
        return written == voiceRegisters_.end() ? 0 : written->second;
    }
    return 0;
}

uint16_t CardModel::Read(uint16_t port) {
    switch (port - base_) {
        case CommandOffset: return selected_;
        case DataLoOffset:
        case DataHiOffset: return DataRead();
        case DramOffset: {
            // Uses find rather than operator[] so that reading an unwritten address gives 0
            // without adding an entry.
            const auto byte = dram_.find(DramAddress());
            return byte == dram_.end() ? 0 : byte->second;
        }
        default: return 0;
    }
}

void CardModel::Write(uint16_t port, uint16_t value) {
    switch (port - base_) {
        case VoiceOffset: voice_ = value & 0xFF; break;
        case CommandOffset: selected_ = static_cast<uint8_t>(value); break;
        case DataLoOffset:
        case DataHiOffset:
            // Logged with the voice and index selected at this moment; later selects do not change
            // the entry. Writes to either data port are recorded alike.
            writes_.push_back({voice_, selected_, value});
            if (selected_ == DramAddressLow)
                dramLow_ = value;
            else if (selected_ == DramAddressHigh)
                dramHigh_ = static_cast<uint8_t>(value);
            else if (selected_ <= LastVoiceRegister)
                voiceRegisters_[{voice_, selected_}] = value;
            break;
        case DramOffset: dram_[DramAddress()] = static_cast<uint8_t>(value); break;
        default: break;
    }
}

PortDouble::PortDouble() {
    // A second instance would take over the port functions while the first was still in use, so
    // construction fails instead.
    if (activeBus != nullptr) throw std::logic_error("only one PortDouble at a time");
    activeBus = this;
}

PortDouble::~PortDouble() { activeBus = nullptr; }

CardModel& PortDouble::AddCard(uint16_t base, uint32_t dramAddressMask) {
    // The returned reference stays valid when more cards are added, because a deque does not move
    // its elements on emplace_back.
    return cards_.emplace_back(base, dramAddressMask);
}

void PortDouble::ScriptPort(uint16_t port, std::vector<uint16_t> values) {
    portScripts_.insert_or_assign(port, ReadScript(std::move(values)));
}

std::string PortDouble::Trace() const {
    std::string trace;
    for (const PortAccess& access : accesses_) {
        trace += FormatAccess(access);
        trace += '\n';
    }
    return trace;
}

bool PortDouble::Touched(uint16_t port) const {
    return std::any_of(accesses_.begin(), accesses_.end(),
                       [port](const PortAccess& access) { return access.port == port; });
}

uint16_t PortDouble::Access(PortOp op, uint16_t port, uint16_t value) {
    // Checked before the access is carried out or logged, so the log never grows past the limit.
    // The count is the log's size, so ClearTrace also restarts it.
    if (accesses_.size() >= accessLimit_)
        throw std::runtime_error("port access limit reached: the library keeps polling");
    const bool read = op == PortOp::InB || op == PortOp::InW;
    const uint16_t widthMask = (op == PortOp::InB || op == PortOp::OutB) ? 0x00FF : 0xFFFF;
    if (read) {
        value = 0;
        if (auto script = portScripts_.find(port); script != portScripts_.end()) {
            value = script->second.Next();
        } else {
            // Cards are asked in the order they were added, and the first that decodes the port
            // supplies the value.
            for (CardModel& card : cards_)
                if (card.Decodes(port)) {
                    value = card.Read(port);
                    break;
                }
        }
    } else {
        for (CardModel& card : cards_)
            if (card.Decodes(port)) card.Write(port, value & widthMask);
    }
    // Cuts a scripted or modelled value to the access width before it is logged and returned: a
    // byte read of 0x1234 gives 0x34 in both places.
    value &= widthMask;
    accesses_.push_back({op, port, value});
    return value;
}

}  // namespace gus_test

// The port functions the library links against, reaching the bus in place.
using gus_test::Bus;
using gus_test::PortOp;

uint8_t inportb(uint16_t port) { return static_cast<uint8_t>(Bus().Access(PortOp::InB, port, 0)); }

void outportb(uint16_t port, uint8_t value) { Bus().Access(PortOp::OutB, port, value); }

uint16_t inport(uint16_t port) { return Bus().Access(PortOp::InW, port, 0); }

void outport(uint16_t port, uint16_t value) { Bus().Access(PortOp::OutW, port, value); }
