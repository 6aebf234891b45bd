// Helpers that every GUS library test program shares, whatever stands
// behind its port functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "GUS.h"

namespace gus_test {

// Sets the thirteen port globals as detection of a card at `base` does,
// computed here independently of the library.
inline void SetPortGlobals(uint16_t base) {
    GUSBase = base;
    GUSMixer = base;
    GUSStatus = base + 0x006;
    GUSTimerControl = base + 0x008;
    GUSTimerData = base + 0x009;
    GUSIRQDMAControl = base + 0x00B;
    GUSMIDIControl = base + 0x100;
    GUSMIDIData = base + 0x101;
    GUSVoice = base + 0x102;
    GUSCommand = base + 0x103;
    GUSDataLo = base + 0x104;
    GUSDataHi = base + 0x105;
    GUSDRAMIO = base + 0x107;
}

// Holds stdout captured until taken; released also when the call under test throws.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
    }
    ~StdoutCapture() {
        if (!taken_) (void)Take();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Take() {
        std::fflush(stdout);
        taken_ = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

}  // namespace gus_test
