// The machine the program runs on, as the SONDREL_CARD setting describes it.
//
//   emulated                       the emulated card with every default
//   emulated:KEY=VALUE,...         the emulated card, keys below
//   ports                          the real card, through the processor's I/O ports
//   ports:trace=PATH               the same, with a trace of every access
//
// The keys are one table, kKeys in Settings.cpp: for each, the value it
// takes and what it does, whether it may be given more than once (each time
// at another place) and whether the ports back end takes it (trace only).
// Numbers are decimal or hexadecimal with 0x. The address-line, bank and
// data-line faults sit on the DRAM data port's path; the voices fetch their
// samples from the memory directly.
//
// The parser is a pure function: it touches no file and no device, so any
// string can be fed to it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "Card.h"

namespace platform {

enum class BackEnd {
    Emulated,  // the emulated card in this process
    Ports,     // a real card, through ioperm and the in/out instructions
};

enum class AudioMode {
    Auto,  // live sound when the clock is real and sound output opens; else silence
    Live,  // live sound, or a failure when it cannot be had
    None,  // no live sound
};

struct Settings {
    BackEnd backEnd = BackEnd::Emulated;
    card::Config card;                  // emulated only
    AudioMode audio = AudioMode::Auto;  // emulated only
    std::string wavPath;                // emulated only; empty: no capture
    std::string tracePath;              // empty: no trace
};

// One line that names the part of the setting at fault; no trailing newline.
struct SettingsError {
    std::string message;
};

// An empty setting is the emulated card with every default.
std::variant<Settings, SettingsError> parseSettings(std::string_view setting);

}  // namespace platform
