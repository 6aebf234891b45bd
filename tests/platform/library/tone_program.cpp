// A program of a library user, built from the installed library and port
// layer alone (pkg-config gus gus-ports): it loads a tone into the card,
// starts voice 0 looping on it, sleeps 2 s by itself with nanosleep (no
// port access, no platform wait), and stops the voice. A card that plays by
// itself sounds the tone all through the sleep.
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "GUS.h"

namespace {

constexpr uint8_t Voice = 0;
constexpr uint32_t Samples = 2200;  // 44 whole periods of 50 samples: the loop has no seam
constexpr double Period = 50;
constexpr uint16_t Frequency = 22000;  // about 440 Hz from a period of 50 samples
constexpr uint8_t LoopingMode8Bit = 0x08;
constexpr uint8_t QuietVolumeControl = 0x0A;

void sleepSeconds(time_t seconds) {
    timespec left{seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

int main() {
    if (DetectGUS() == 0) {
        std::printf("No GUS card found.\n");
        return 1;
    }
    GUSReset();
    std::vector<uint8_t> tone(Samples);
    for (uint32_t i = 0; i < Samples; ++i)
        tone[i] =
            static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / Period))));
    GUSSetDRAM(0, tone.data(), Samples);

    GUSStopVoice(Voice);
    GUSSetVoiceMode(Voice, LoopingMode8Bit);
    GUSSetVolumeControl(Voice, QuietVolumeControl);
    GUSSetLoopStart(Voice, 0);
    GUSSetLoopEnd(Voice, Samples);
    GUSSetPosition(Voice, 0);
    GUSSetVoices(14);
    GUSSetVoiceFreq(Voice, Frequency);
    GUSSetVoiceBalance(Voice, 7);
    GUSSetVolume(Voice, 0xF800);
    GUSStartVoice(Voice);
    std::printf("Voice 0 plays.\n");
    std::fflush(stdout);

    sleepSeconds(2);

    GUSStopVoice(Voice);
    std::printf("Voice 0 stopped.\n");
    return 0;
}
