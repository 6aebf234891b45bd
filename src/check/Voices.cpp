// voices: every voice plays a short loop and each feature of the voice
// engine shows in its registers.
//
//   forward        a looping voice's position moves up from where it was set
//   backward       with mode bit 6 set, it moves down: read twice, below where
//                  it was set and the later read lower (a forward voice shows
//                  that only by wrapping, which takes longer than any wait)
//   loop           a short forward loop wraps: the voice still runs, inside its loop
//   bidirectional  a bidirectional loop turns at its end: mode bit 6 comes on,
//                  bit 0 stays off, and two reads show it moving down
//   stop           a voice without a loop stops at its end with mode bit 0 set
//   ramp           a volume ramp ends with bit 0 of the volume control set, at its bound
//
// A voice that moves neither way is dead, and its features are not tried.
// All 32 voices run at once (32 active voices), one sample a frame, each from
// its own place in DRAM (what the memory holds does not matter). Each wait is
// 8 ms of the platform's clock, which a busy machine may stretch but never
// shortens, so every feature is set up to show after 8 ms and to go on
// showing long after: the passes forward and backward and the bidirectional
// loop run over 16 K samples (0.85 s at 32 voices before they wrap or turn
// again), the short loop keeps wrapping inside itself, and a stopped voice
// and an ended ramp stay as they are.
#include <array>
#include <utility>

#include "Checks.h"
#include "GUS.h"
#include "GUSCard.h"
#include "GUSConsole.h"
#include "Line.h"

namespace check {

namespace {

constexpr uint32_t kStretch = 0x400;    // DRAM between the voices' starting places
constexpr uint16_t kOneSample = 1024;   // frequency register: one sample per frame
constexpr uint32_t kWaitMs = 8;         // about 150 frames at 32 active voices
constexpr uint32_t kLongLoop = 0x4000;  // samples: about 850 ms at 32 active voices

uint32_t home(unsigned voice) { return voice * kStretch; }

struct Setup {
    uint8_t mode;
    uint32_t loopStart, loopEnd, position;  // offsets from the voice's home
};

void program(unsigned voice, const Setup& s) {
    GUSStopVoice(voice);
    GUSStopRamp(voice);
    GUSSetVoiceMode(voice, s.mode);
    GUSSetLoopStart(voice, home(voice) + s.loopStart);
    GUSSetLoopEnd(voice, home(voice) + s.loopEnd);
    GUSSetPosition(voice, home(voice) + s.position);
    GUSSelectVoice(voice);
    GUSSetRegister16(GUSRegFrequency, kOneSample);
}

// What a voice showed at one look: its position (from its home) and mode.
struct Look {
    uint32_t at = 0;
    uint8_t mode = 0;
};

// True when a voice seen at first, then at later, went down between the
// two looks. The long loops take 0.85 s to wrap, so a forward voice cannot
// look so.
bool movedDown(const Look& first, const Look& later) { return later.at < first.at; }

// Plays setup on every voice that is alive, looks at each after one wait and
// again after another, and asks judge for each one: nothing written into
// seen is a pass, else what was seen.
using Judge = void (*)(unsigned voice, const Look& first, const Look& last, Line& seen);

void tryFeature(Bench& bench, CheckResult& result, const char* feature, const Setup& setup, Judge judge) {
    for (unsigned v = 0; v < kVoiceCount; v++)
        if (!bench.deadVoices[v]) program(v, setup);
    for (unsigned v = 0; v < kVoiceCount; v++)
        if (!bench.deadVoices[v]) GUSStartVoice(v);
    std::array<std::array<Look, kVoiceCount>, 2> looks{};
    for (auto& look : looks) {
        delay(kWaitMs);
        for (unsigned v = 0; v < kVoiceCount; v++)
            if (!bench.deadVoices[v]) look[v] = {GUSReadPosition(v) - home(v), GUSReadVoiceMode(v)};
    }
    for (unsigned v = 0; v < kVoiceCount; v++) {
        if (bench.deadVoices[v]) continue;
        Line seen;
        judge(v, looks[0][v], looks[1][v], seen);
        if (!seen.empty()) result.add(voiceFeature(v, feature), seen.view());
    }
    for (unsigned v = 0; v < kVoiceCount; v++) GUSStopVoice(v);
}

constexpr Setup kShortLoop{0x08, 0, 16, 0};
// Starts 32 samples before the end, so it turns once, soon, and is on its
// way back for as long as any wait can run late. A voice that stops at
// its end instead shows bit 0 and stays where it stopped.
constexpr Setup kTurning{0x18, 0, kLongLoop, kLongLoop - 32};
constexpr Setup kOnce{0x00, 0, 32, 0};

}  // namespace

void voices(Bench& bench, CheckResult& result) {
    result.start("voices");
    GUSReset();
    GUSSetVoices(kVoiceCount);

    // Dead or alive: one pass forward, looked at once, and one backward,
    // looked at twice.
    std::array<uint32_t, kVoiceCount> forward{};
    std::array<std::pair<Look, Look>, kVoiceCount> backward{};
    const Setup up{0x08, 0, kLongLoop, 0};
    const Setup down{0x48, 0, kLongLoop, kLongLoop};
    for (unsigned v = 0; v < kVoiceCount; v++) program(v, up);
    for (unsigned v = 0; v < kVoiceCount; v++) GUSStartVoice(v);
    delay(kWaitMs);
    for (unsigned v = 0; v < kVoiceCount; v++) forward[v] = GUSReadPosition(v) - home(v);
    for (unsigned v = 0; v < kVoiceCount; v++) GUSStopVoice(v);
    for (unsigned v = 0; v < kVoiceCount; v++) program(v, down);
    for (unsigned v = 0; v < kVoiceCount; v++) GUSStartVoice(v);
    delay(kWaitMs);
    for (unsigned v = 0; v < kVoiceCount; v++) backward[v].first.at = GUSReadPosition(v) - home(v);
    delay(kWaitMs);
    for (unsigned v = 0; v < kVoiceCount; v++) backward[v].second.at = GUSReadPosition(v) - home(v);
    for (unsigned v = 0; v < kVoiceCount; v++) GUSStopVoice(v);
    for (unsigned v = 0; v < kVoiceCount; v++) {
        const auto& [first, later] = backward[v];
        const bool wentUp = forward[v] > up.position && forward[v] <= up.loopEnd;
        const bool moved = first.at != down.position;
        const bool wentDown = first.at < down.position && movedDown(first, later);
        if (!wentUp && !moved && forward[v] == up.position) {
            bench.deadVoices[v] = true;
            result.add(voiceDead(v));
            continue;
        }
        if (!wentUp) {
            Line seen;
            seen.text("position ").hex(home(v) + forward[v], 5).text(" after starting at ").hex(home(v), 5);
            result.add(voiceFeature(v, "forward"), seen.view());
        }
        if (!wentDown) {
            Line seen;
            seen.text("position ").hex(home(v) + first.at, 5).text(" then ").hex(home(v) + later.at, 5);
            seen.text(" after starting at ").hex(home(v) + down.position, 5);
            result.add(voiceFeature(v, "backward"), seen.view());
        }
    }

    tryFeature(bench, result, "loop", kShortLoop, [](unsigned v, const Look&, const Look& last, Line& seen) {
        const auto [at, mode] = last;
        if ((mode & 0x01) == 0 && at <= kShortLoop.loopEnd) return;
        seen.text("mode ").hex(mode, 5).text(", position ").hex(home(v) + at, 5);
        seen.text(" for a loop ").hex(home(v), 5).text("-").hex(home(v) + kShortLoop.loopEnd, 5);
    });
    tryFeature(bench, result, "bidirectional", kTurning,
               [](unsigned v, const Look& first, const Look& last, Line& seen) {
                   const bool turned = (first.mode & 0x41) == 0x40 && (last.mode & 0x41) == 0x40;
                   if (turned && first.at <= kTurning.loopEnd && movedDown(first, last)) return;
                   seen.text("mode ").hex(last.mode, 5).text(", position ").hex(home(v) + first.at, 5);
                   seen.text(" then ").hex(home(v) + last.at, 5);
                   seen.text(" after the loop end ").hex(home(v) + kTurning.loopEnd, 5);
               });
    tryFeature(bench, result, "stop", kOnce, [](unsigned v, const Look&, const Look& last, Line& seen) {
        const auto [at, mode] = last;
        if (mode & 0x01) return;
        seen.text("mode ").hex(mode, 5).text(", position ").hex(home(v) + at, 5);
        seen.text(" past the end ").hex(home(v) + kOnce.loopEnd, 5);
    });

    // A ramp up from 0x1000 to 0xF000, 63 steps a frame: about 60 frames.
    for (unsigned v = 0; v < kVoiceCount; v++) {
        if (bench.deadVoices[v]) continue;
        GUSStopRamp(v);
        GUSSetVolume(v, 0x1000);
        GUSSetVolumeRampStart(v, 0x1000);
        GUSSetVolumeRampEnd(v, 0xF000);
        GUSSetVolumeRampRate(v, 0x3F, 0);
        GUSSetVolumeControl(v, 0x00);
    }
    delay(kWaitMs);
    for (unsigned v = 0; v < kVoiceCount; v++) {
        if (bench.deadVoices[v]) continue;
        const uint8_t control = GUSReadVolumeControl(v);
        const uint16_t volume = GUSReadVolume(v);
        if ((control & 0x01) && volume == 0xF000) continue;
        Line seen;
        seen.text("volume control ").hex(control, 2).text(", volume ").hex(volume, 4).text(" for a ramp to 0xf000");
        result.add(voiceFeature(v, "ramp"), seen.view());
    }

    GUSReset();
    sortFindings(result.findings(),
                 [](const Finding& a, const Finding& b) { return *a.number("voice") < *b.number("voice"); });
    result.failOnFindings();
}

}  // namespace check
