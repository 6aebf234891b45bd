// The machine the program runs on, as the SONDREL_CARD setting describes it.
//
//   emulated                       the emulated card with every default
//   emulated:KEY=VALUE,...         the emulated card, keys below
//   ports                          the real card, through the processor's I/O ports
//   ports:trace=PATH               the same, with a trace of every access
//
// Keys of emulated: base=PORT|none, dram=KB (0, 256, 512, 768, 1024),
// stuck0=ADDR:MASK and stuck1=ADDR:MASK (repeatable), trace=PATH,
// clock=real|virtual, audio=auto|live|none, wav=PATH. Numbers are decimal or
// hexadecimal with 0x.
//
// Fault keys of emulated (those marked * repeatable, each time at another place):
//   addr_stuck0=N*, addr_stuck1=N*   DRAM address line AN (0-19) stuck low / high
//   addr_short=N:M*                  AN and AM bridged: both carry AN AND AM
//   alias=KB                         256 or 512, below dram: the memory sees only
//                                    the address lines below KB, the banks above
//                                    mirror it, and every fitted bank still answers
//   bank_absent=N*                   bank N (0-3, fitted by dram) missing: a hole
//                                    when a fitted bank lies above it
//   bank_partial=N:KB*               bank N answers only in its first KB (1-255)
//   data_stuck0=BIT*, data_stuck1=BIT*  DRAM data line BIT (0-7) stuck low / high
//   data_short=A:B*                  data lines A and B bridged: both carry A AND B
//   rate=PPM                         the card's oscillator off by a signed number of
//                                    parts per million (-100000 to 100000, decimal)
//   dead_voice=N*                    voice N's (0-31) position never moves
// The address-line, bank and data-line faults sit on the DRAM data port's path;
// the voices fetch their samples from the memory directly.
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
