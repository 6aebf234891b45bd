// The checks, in the order they run. Each is one function that tries one
// part of the card and returns what it found; none prints anything.
#pragma once

#include <span>
#include <string_view>

#include "Bench.h"
#include "Finding.h"

namespace check {

CheckResult detect(Bench& bench);      // every base that answers; leaves bench.base set, or 0
CheckResult banks(Bench& bench);       // which KB of each 256 KB bank answer; fills bench.banks
CheckResult dataBus(Bench& bench);     // walking ones and zeros at the first byte of each bank
CheckResult addressBus(Bench& bench);  // the power-of-two address test over memory that answers
CheckResult registers(Bench& bench);   // every readable voice register bit of all 32 voices
CheckResult voices(Bench& bench);      // every voice plays: moves, loops, turns, stops, ramps
CheckResult irq(Bench& bench);         // wave and volume pending bits, polled
CheckResult rate(Bench& bench);        // the output rate at 14 and 32 active voices
CheckResult march(Bench& bench);       // March C- and read-after-read over memory that answers

struct CheckInfo {
    std::string_view name;
    std::string_view summary;  // one line for --list
    bool byDefault;
    CheckResult (*run)(Bench&);
};

// Every check, in running order.
std::span<const CheckInfo> allChecks();

}  // namespace check
