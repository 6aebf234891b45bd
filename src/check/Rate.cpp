// rate: the card's output rate, from a running voice's position advance
// over measured intervals (the platform's timed delay), at 14 and at 32 active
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
// overrun cancels, and the difference is about 100 ms of the card's frames,
// over as long as the machine's clock says the two waits differ.
//
// Integers only: the rate is the frames over the microseconds, rounded, and
// the verdict compares cross-multiplied figures, exact where floating point
// would round.
#include "Rate.h"

#include <cstdint>

#include "Checks.h"
#include "Divide.h"
#include "GUS.h"
#include "GUSCard.h"
#include "GUSConsole.h"
#include "Platform.h"

namespace check {

namespace {

constexpr uint16_t kStep = 4096;  // four samples a frame, in 1/1024 samples
constexpr uint32_t kLoopSamples = 0x40000;
constexpr uint32_t kShortMs = 20;
constexpr uint32_t kLongMs = 120;
constexpr int kIntervals = 3;              // of each length
constexpr uint64_t kToleranceParts = 200;  // 0.5 %: one part in 200
// 1/16 samples a frame (four samples a frame), and the microseconds of a second.
constexpr uint64_t kSixteenthsAFrame = 16 * (kStep / 1024);
constexpr uint64_t kMicroseconds = 1000000;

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

// The least advance of the voice, in 1/16 samples, over a wait of ms, and
// how long that interval lasted by the machine's clock.
struct Interval {
    uint32_t advance = UINT32_MAX;
    uint32_t microseconds = 0;
};

Interval leastAdvance(unsigned voice, uint32_t ms) {
    Interval least;
    for (int i = 0; i < kIntervals; i++) {
        const uint32_t before = position16(voice);
        const uint32_t lasted = timedDelay(ms);
        const uint32_t after = position16(voice);
        const uint32_t advance = (after - before) & (kLoopSamples * 16 - 1);
        if (advance < least.advance) least = {advance, lasted};
    }
    return least;
}

}  // namespace

RateFigures rateFigures(uint32_t advance, uint32_t microseconds, unsigned voices) {
    // hz = advance / kSixteenthsAFrame frames over microseconds / 10^6 s.
    const uint64_t frames = uint64_t{advance} * kMicroseconds;  // over kSixteenthsAFrame * microseconds
    const uint64_t per = kSixteenthsAFrame * microseconds;
    RateFigures figures{};
    figures.hz = static_cast<int32_t>(divideRounded(frames, per));
    figures.expectedHz = static_cast<int32_t>(divideRounded(GUSMasterRate, voices));
    // |frames / per - rate / voices| <= (rate / voices) / 200, times per * voices * 200.
    const uint64_t measured = frames * voices * kToleranceParts;
    const uint64_t expected = uint64_t{GUSMasterRate} * per * kToleranceParts;
    const uint64_t off = measured > expected ? measured - expected : expected - measured;
    figures.within = per != 0 && off <= uint64_t{GUSMasterRate} * per;
    return figures;
}

void rate(Bench& bench, CheckResult& result) {
    result.start("rate");
    unsigned voice = 0;
    while (voice < kVoiceCount && bench.deadVoices[voice]) voice++;
    if (voice >= 14) {  // must run at 14 active voices too
        result.skip("no working voice among the first 14");
        return;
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
        const Interval shortest = leastAdvance(voice, kShortMs);
        const Interval longest = leastAdvance(voice, kLongMs);
        const uint32_t advance = longest.advance > shortest.advance ? longest.advance - shortest.advance : 0;
        const uint32_t microseconds =
            longest.microseconds > shortest.microseconds ? longest.microseconds - shortest.microseconds : 0;
        const RateFigures figures = rateFigures(advance, microseconds, active);
        result.add(check::rate(active, figures.hz, figures.expectedHz));
        if (!figures.within) result.result = Result::Fail;
    }
    GUSReset();
}

}  // namespace check
