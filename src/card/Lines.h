// A bundle of signal lines with faults on it: the DRAM address lines or the
// DRAM data lines. Bridged lines form groups, each of whose lines carries the
// AND of what the group's lines would carry alone (the low driver wins), or
// for a wired-OR bridge their OR (the high driver wins); a stuck line then
// carries its stuck level whatever else. A group takes the kind of its last
// bridge (the settings never mix them).
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "Card.h"

namespace card {

class Lines {
public:
    Lines() = default;
    Lines(uint32_t stuckLow, uint32_t stuckHigh, const std::vector<ShortedLines>& shorts)
        : stuckLow_(stuckLow), stuckHigh_(stuckHigh & ~stuckLow) {
        for (const ShortedLines& s : shorts) bridge((1u << s.a) | (1u << s.b), s.wiredOr);
    }

    bool healthy() const { return stuckLow_ == 0 && stuckHigh_ == 0 && groups_.empty(); }

    // What the far end of the lines sees when the near end drives value.
    uint32_t carry(uint32_t value) const {
        for (const Group& group : groups_) {
            if (group.wiredOr) {
                if (value & group.lines) value |= group.lines;
            } else if ((value & group.lines) != group.lines) {
                value &= ~group.lines;
            }
        }
        return (value | stuckHigh_) & ~stuckLow_;
    }

private:
    struct Group {
        uint32_t lines;
        bool wiredOr;
    };

    // Adds a bridge; groups that share a line become one.
    void bridge(uint32_t lines, bool wiredOr) {
        std::vector<Group> apart;
        for (const Group& group : groups_) {
            if (group.lines & lines)
                lines |= group.lines;
            else
                apart.push_back(group);
        }
        apart.push_back({lines, wiredOr});
        groups_ = std::move(apart);
    }

    uint32_t stuckLow_ = 0;
    uint32_t stuckHigh_ = 0;
    std::vector<Group> groups_;
};

// Lines crossed between two points: the two lines of each pair swap what they carry.
inline uint8_t crossed(uint8_t value, const std::vector<ShortedLines>& pairs) {
    for (const ShortedLines& p : pairs) {
        const unsigned a = (value >> p.a) & 1, b = (value >> p.b) & 1;
        value = static_cast<uint8_t>((value & ~((1u << p.a) | (1u << p.b))) | (b << p.a) | (a << p.b));
    }
    return value;
}

// Data lines that sag under load: each line of mask reads low whenever seven
// or more of the eight lines are driven high.
inline uint8_t drooped(uint8_t value, uint8_t mask) {
    return std::popcount(value) >= 7 ? static_cast<uint8_t>(value & ~mask) : value;
}

}  // namespace card
