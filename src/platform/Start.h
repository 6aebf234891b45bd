// The start and the end of the run. The start-up object (Start.cpp) reads
// SONDREL_CARD, builds the run's platform and sets up the keyboard before
// main runs (a static object's constructor), and ends them after main (its
// destructor), on a return from main and on exit with any status alike.
//
// running() is for the few programs that need more than the port functions
// and the console: benchmarks and tests that reach the emulated card behind
// the port functions. The rest is what the port functions (Ports.cpp) and
// the console services (Console.cpp) read of the start-up: since each of
// them names something of Start.cpp, a program that uses either (every
// program that links libgus uses the port functions) gets the start-up
// object too.
#pragma once

#include "Runtime.h"

namespace platform {

// The run's platform, from the start-up object's start before main to its
// end after main.
Runtime& running();

// The port path: the card itself while the emulated card runs without a
// trace or a renderer, its renderer while that plays it without a trace,
// and the back end otherwise (until the card is first touched, what touches
// it). Set by the start-up from its constructor to its destructor. Hidden,
// so that a read is one load in position-independent code too.
[[gnu::visibility("hidden")]] extern constinit card::Card* directCard;
[[gnu::visibility("hidden")]] extern constinit card::Renderer* renderedCard;
[[gnu::visibility("hidden")]] extern constinit Backend* backend;

// For a console service that needs the card's settings: the run's platform;
// a bad setting ends the run here.
Runtime& runOrEnd();

// For a console service that needs the card: the run's platform with the
// card touched (its outputs made); a file that cannot be had ends the run
// here.
Runtime& touchCard();

}  // namespace platform
