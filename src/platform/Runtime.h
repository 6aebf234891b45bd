// Everything the program runs on, built from its settings: the back end
// behind the port functions (with its trace, when one is asked for), the
// emulated card's sound sinks, and the keyboard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Card.h"
#include "Keyboard.h"
#include "Renderer.h"
#include "Settings.h"

namespace audio {
class WavSink;
class LiveSink;
}  // namespace audio

namespace platform {

class OutputFiles;
class SilencingBackend;
class TraceFile;
class TracingBackend;

class Runtime {
public:
    // Takes the ports (and then gives up every privilege, see
    // PrivilegeDrop.h) or sets up the emulated card (after giving up a
    // capability a user does not need for it), opens the sound output,
    // the trace and the WAV file as the settings ask, and makes the keyboard
    // raw when standard input is a terminal. Throws std::runtime_error with
    // one line when any of it cannot be had; no port has been touched then.
    // The trace and the capture are claimed here but written, and emptied,
    // only from the first touch of the card on.
    explicit Runtime(const Settings& settings);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The emulated card, or null with the ports back end.
    card::Card* emulatedCard() const { return card_.get(); }
    // The emulated card when nothing stands between it and the program, so
    // that the port functions can call it directly; otherwise null. Null
    // until the card is first touched.
    card::Card* directCard() const { return touched_ && !trace_ && !renderer_ ? card_.get() : nullptr; }
    // What plays the emulated card by itself on the real clock while a sink
    // listens (see Renderer.h), from the first touch on, or null: anything
    // the program does with emulatedCard() is then done inside
    // renderer()->lock().
    card::Renderer* renderer() const { return renderer_.get(); }
    // The renderer when nothing else stands between it and the program, so
    // that the port functions can call it without the Backend interface;
    // otherwise null.
    card::Renderer* renderedCard() const { return trace_ ? nullptr : renderer_.get(); }
    // What the port functions reach; before the first touch, a back end
    // whose first access touches the card (see touch) and then passes on.
    Backend& backend() const { return *top_; }

    // The first access to the card, port or delay: empties the trace and
    // the capture and starts writing them. Throws std::runtime_error with one
    // line when a file cannot be had then; the run must end. Does nothing
    // after the first time.
    void touch();
    bool touched() const { return touched_; }
    Keyboard& keyboard() { return *keyboard_; }

    // The program's delay. On the emulated card's virtual clock the card's
    // time moves on at once. Once the program has looked at the keyboard
    // (kbhit or getch), a wait while a key may still come also lasts its
    // real time, so that a run waiting for a key does not race ahead of the
    // one who will press it; with every key already there, and in a program
    // that never looks at the keyboard, the run stays instant.
    void delay(uint32_t milliseconds);

    // Says on stderr, once, that nothing is heard and why, when audio=auto
    // found no sound output; otherwise nothing.
    void explainSilence();

    // Ends the run: stops the renderer, renders what the card still owes its
    // sinks, lets the live output play what it holds, closes the WAV file
    // and the trace, and gives the terminal back. A run that never touched
    // the card leaves its targets as they were. Returns one line
    // for each thing that could not be written. The back end and the
    // keyboard are unusable afterwards.
    std::vector<std::string> finish();

private:
    // Touches the card on the first access, then passes every access on.
    class FirstTouch final : public Backend {
    public:
        explicit FirstTouch(Runtime& run) : run_(run) {}
        uint8_t inb(uint16_t port) override { return reach().inb(port); }
        void outb(uint16_t port, uint8_t value) override { reach().outb(port, value); }
        uint16_t inw(uint16_t port) override { return reach().inw(port); }
        void outw(uint16_t port, uint16_t value) override { reach().outw(port, value); }
        void delay(uint32_t milliseconds) override { reach().delay(milliseconds); }

    private:
        Backend& reach() {
            run_.touch();
            return *run_.top_;
        }
        Runtime& run_;
    };

    std::string tracePath_;
    std::string wavPath_;
    std::unique_ptr<OutputFiles> outputs_;  // claimed, until the first touch
    FirstTouch firstTouch_{*this};
    bool touched_ = false;
    std::unique_ptr<audio::LiveSink> live_;
    std::unique_ptr<audio::WavSink> wav_;
    std::unique_ptr<TraceFile> traceFile_;
    std::unique_ptr<card::Card> card_;
    bool rendered_ = false;  // a renderer plays the card from the first touch on
    std::unique_ptr<card::Renderer> renderer_;
    std::unique_ptr<Backend> machine_;  // the card as a back end, or the ports
    std::unique_ptr<TracingBackend> trace_;
    std::unique_ptr<SilencingBackend> silencer_;  // a real card, or a trace that must show the stops
    Backend* top_ = nullptr;                      // what the port functions reach
    std::unique_ptr<Keyboard> keyboard_;
    bool pacedByKeyboard_ = false;  // virtual clock: once the keyboard is looked at, waits last while a key may come
    std::string silentReason_;      // why audio=auto plays in silence; empty once said, or when it does not
    bool finished_ = false;
};

}  // namespace platform
