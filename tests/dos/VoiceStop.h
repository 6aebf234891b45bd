// The end of a DOS program that a Ctrl-C or Ctrl-Break stopped, in the
// port accesses the card saw: every voice stopped, and nothing after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DosMachine.h"

namespace dos_test {

struct Access {
    platform::TraceOp op;
    uint16_t port;
    uint16_t value;
};

// The accesses from the last selection of voice 0 on must be the stop of
// every voice, one after another, and nothing after them: the voice
// selected, its mode read, the stop pair set where it runs.
inline std::string checkStopOfEveryVoice(const std::vector<Access>& accesses) {
    constexpr uint16_t Voice = 0x322, Command = 0x323, DataHi = 0x325;
    std::size_t at = accesses.size();
    while (at > 0 && !(accesses[at - 1].op == platform::TraceOp::OutByte && accesses[at - 1].port == Voice &&
                       accesses[at - 1].value == 0))
        at--;
    if (at == 0) return "voice 0 was never selected";
    at--;
    auto expect = [&](platform::TraceOp op, uint16_t port, int value) -> std::string {
        if (at >= accesses.size()) return "the accesses end at " + std::to_string(at);
        const Access& access = accesses[at++];
        if (access.op != op || access.port != port || (value >= 0 && access.value != value))
            return "access " + std::to_string(at - 1) + " is not the stop's";
        return "";
    };
    for (uint16_t voice = 0; voice < 32; voice++) {
        for (const std::string& wrong :
             {expect(platform::TraceOp::OutByte, Voice, voice), expect(platform::TraceOp::OutByte, Command, 0x80),
              expect(platform::TraceOp::InByte, DataHi, -1)})
            if (!wrong.empty()) return wrong;
        const uint16_t mode = accesses[at - 1].value;
        if (mode & 1) continue;
        for (const std::string& wrong :
             {expect(platform::TraceOp::OutByte, Command, 0x00), expect(platform::TraceOp::OutByte, DataHi, mode | 3)})
            if (!wrong.empty()) return wrong;
    }
    if (at != accesses.size()) return std::to_string(accesses.size() - at) + " accesses after the stop";
    return "";
}

}  // namespace dos_test
