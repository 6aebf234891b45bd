// The checks, in the order they run. Each is one function that tries one
// part of the card and writes what it found into the result it is given
// (which it starts afresh); none prints anything.
#pragma once

#include <span>
#include <string_view>

#include "Bench.h"
#include "Finding.h"

namespace check {

void detect(Bench& bench, CheckResult& result);      // every base that answers; leaves bench.base set, or 0
void banks(Bench& bench, CheckResult& result);       // which KB of each 256 KB bank answer; fills bench.banks
void dataBus(Bench& bench, CheckResult& result);     // walking ones and zeros at the first byte of each bank
void addressBus(Bench& bench, CheckResult& result);  // the power-of-two address test over memory that answers
void registers(Bench& bench, CheckResult& result);   // every readable voice register bit of all 32 voices
void voices(Bench& bench, CheckResult& result);      // every voice plays: moves, loops, turns, stops, ramps
void irq(Bench& bench, CheckResult& result);         // wave and volume pending bits, polled
void rate(Bench& bench, CheckResult& result);        // the output rate at 14 and 32 active voices
void march(Bench& bench, CheckResult& result);       // March C- and read-after-read over memory that answers

struct CheckInfo {
    std::string_view name;
    std::string_view summary;  // one line for --list
    bool byDefault;
    void (*run)(Bench&, CheckResult&);
};

// Every check, in running order.
std::span<const CheckInfo> allChecks();

}  // namespace check
