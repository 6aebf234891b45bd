// rate: the card's output rate, from a running voice's position advance
// over measured intervals (the platform's delay), at 14 and at 32 active
// voices, against 617400 / N frames a second. More than 0.5 % off fails.
//
// The voice steps four samples a frame through a 256 KB loop that it does
// not leave within an interval; the position is read with its four
// fraction bits, high part again after the low part, so that a carry
// between the two reads cannot tear it. A wait can only last longer than
// asked (a busy machine wakes late), never shorter, so of three intervals
// the one with the least advance is the truest. Even the truest runs long,
// though: a sleeping wait wakes some tens of microseconds after its end
// (0.1 % of 100 ms), every time. So the advance is taken over a short and
// a long wait, and the short one's taken from the long one's: what both
// overrun cancels, and the difference is 100 ms of the card's frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Checks.h"
#include "GUS.h"
#include "GUSCard.h"
#include "GUSConsole.h"

namespace check {

namespace {

constexpr uint16_t kStep = 4096;  // four samples a frame, in 1/1024 samples
constexpr uint32_t kLoopSamples = 0x40000;
constexpr uint32_t kShortMs = 20;
constexpr uint32_t kLongMs = 120;
constexpr uint32_t kIntervalMs = kLongMs - kShortMs;
constexpr int kIntervals = 3;  // of each length
constexpr double kTolerance = 0.005;

// The voice's position in 1/16 samples.
uint32_t position16(unsigned voice) {
    GUSSelectVoice(voice);
    uint16_t high = GUSReadRegister16(GUSRegPositionHigh | GUSRegRead);
    uint16_t low = 0;
    // A carry between the reads changes the high part; a card that never
    // settles is taken as read after a few tries.
    for (int tries = 0; tries < 4; tries++) {
        low = GUSReadRegister16(GUSRegPositionLow | GUSRegRead);
        const uint16_t again = GUSReadRegister16(GUSRegPositionHigh | GUSRegRead);
        if (again == high) break;
        high = again;
    }
    return ((uint32_t{high} & 0x1FFF) << 11) | ((low >> 5) & 0x7FF);
}

// The least advance of the voice, in 1/16 samples, over a wait of ms.
uint32_t leastAdvance(unsigned voice, uint32_t ms) {
    uint32_t advance = UINT32_MAX;
    for (int i = 0; i < kIntervals; i++) {
        const uint32_t before = position16(voice);
        delay(ms);
        const uint32_t after = position16(voice);
        advance = std::min(advance, (after - before) & (kLoopSamples * 16 - 1));
    }
    return advance;
}

}  // namespace

CheckResult rate(Bench& bench) {
    CheckResult result{"rate"};
    unsigned voice = 0;
    while (voice < kVoiceCount && bench.deadVoices[voice]) voice++;
    if (voice >= 14) {  // must run at 14 active voices too
        result.result = Result::Skip;
        result.reason = "no working voice among the first 14";
        return result;
    }
    const auto start = [](unsigned v) {
        GUSStopVoice(static_cast<uint8_t>(v));
        GUSSetVoiceMode(static_cast<uint8_t>(v), 0x08);
        GUSSetLoopStart(static_cast<uint8_t>(v), 0);
        GUSSetLoopEnd(static_cast<uint8_t>(v), kLoopSamples - 1);
        GUSSetPosition(static_cast<uint8_t>(v), 0);
        GUSSelectVoice(static_cast<uint8_t>(v));
        GUSSetRegister16(GUSRegFrequency, kStep);
        GUSStartVoice(static_cast<uint8_t>(v));
    };
    const auto moves = [](unsigned v) {
        const uint32_t at = position16(v);
        delay(1);
        return position16(v) != at;
    };
    for (unsigned active : {14u, 32u}) {
        GUSReset();
        GUSSetVoices(static_cast<uint8_t>(active));
        start(voice);
        // A voice that never moves is dead (voices names it when it runs), not
        // a clock that is off: the next of the first 14 that moves is measured.
        // Only when none does is the clock taken as still.
        for (unsigned next = voice; active == 14 && !moves(next);) {
            GUSStopVoice(static_cast<uint8_t>(next));
            if (++next == 14) {
                start(voice);
                break;
            }
            start(next);
            voice = next;
        }
        const uint32_t shortAdvance = leastAdvance(voice, kShortMs);
        const uint32_t longAdvance = leastAdvance(voice, kLongMs);
        const uint32_t advance = longAdvance > shortAdvance ? longAdvance - shortAdvance : 0;
        const double frames = advance / 16.0 / (kStep / 1024.0);
        const double hz = frames * 1000.0 / kIntervalMs;
        const double expected = static_cast<double>(GUSMasterRate) / active;
        result.findings.push_back(check::rate(active, std::llround(hz), std::llround(expected)));
        if (std::fabs(hz - expected) > expected * kTolerance) result.result = Result::Fail;
    }
    GUSReset();
    return result;
}

}  // namespace check
