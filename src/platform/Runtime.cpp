#include "Runtime.h"

#include <errno.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "EmulatedBackend.h"
#include "LiveSink.h"
#include "OutputFiles.h"
#include "PortsBackend.h"
#include "PrivilegeDrop.h"
#include "RenderedBackend.h"
#include "SilencingBackend.h"
#include "Trace.h"
#include "WavSink.h"

namespace platform {
namespace {

// With audio=auto and no sound output, the run goes on in silence and
// *silentReason says why.
std::unique_ptr<audio::LiveSink> openLiveSound(const Settings& settings, std::string* silentReason) {
    switch (settings.audio) {
        case AudioMode::None: return nullptr;
        case AudioMode::Live: try { return std::make_unique<audio::LiveSink>();
            } catch (const std::exception& failure) {
                throw std::runtime_error(std::string("SONDREL_CARD: audio=live, but there is no sound output: ") +
                                         failure.what());
            }
        case AudioMode::Auto:
            if (settings.card.clock != card::ClockMode::Real) return nullptr;
            try {
                return std::make_unique<audio::LiveSink>();
            } catch (const std::exception& failure) {
                *silentReason = failure.what();
                return nullptr;
            }
    }
    return nullptr;
}

}  // namespace

// What can fail without leaving anything behind comes first, then the files,
// which are claimed together (see OutputFiles) before any is written.
// The real card's privileges go as soon as its ports are granted, so that
// every file is opened with the rights of the user who ran the program; the
// emulated card needs none, and a privilege the program file gave a user
// goes before anything else.
Runtime::Runtime(const Settings& settings) : tracePath_(settings.tracePath) {
    if (settings.backEnd == BackEnd::Ports) {
        machine_ = std::make_unique<PortsBackend>();
        dropPrivileges();
        outputs_ = std::make_unique<OutputFiles>(settings.tracePath, "");
    } else {
        dropCapabilitiesForTheEmulatedCard();
        live_ = openLiveSound(settings, &silentReason_);
        pacedByKeyboard_ = settings.card.clock == card::ClockMode::Virtual;
        wavPath_ = settings.wavPath;
        outputs_ = std::make_unique<OutputFiles>(settings.tracePath, settings.wavPath);
        card_ = std::make_unique<card::Card>(settings.card);
        if (live_) card_->addSink(live_.get());
        // On the real clock a sink is fed by a renderer of its own, started
        // with the first touch, once every sink is in place.
        rendered_ = settings.card.clock == card::ClockMode::Real && (!wavPath_.empty() || live_);
        machine_ = std::make_unique<EmulatedBackend>(*card_);
    }
    top_ = &firstTouch_;
    keyboard_ = std::make_unique<Keyboard>(STDIN_FILENO);
}

// A file that fails here leaves the card reachable without it, for the
// little that runs before the end.
void Runtime::touch() {
    if (touched_) return;
    touched_ = true;
    top_ = machine_.get();
    outputs_->empty();
    if (!tracePath_.empty()) traceFile_ = std::make_unique<TraceFile>(outputs_->takeTrace(), tracePath_);
    if (!wavPath_.empty()) {
        wav_ = std::make_unique<audio::WavSink>(outputs_->takeWav(), wavPath_);
        card_->addSink(wav_.get());
    }
    outputs_.reset();
    if (rendered_) {
        renderer_ = std::make_unique<card::Renderer>(*card_);
        machine_ = std::make_unique<RenderedBackend>(*renderer_);
        top_ = machine_.get();
    }
    if (traceFile_) trace_ = std::make_unique<TracingBackend>(*machine_, *traceFile_);
    if (trace_) top_ = trace_.get();
    // A signal that ends the run leaves the card silent. The emulated card
    // falls silent with the process; only its trace needs to show the stops.
    if (!card_ || trace_) {
        silencer_ = std::make_unique<SilencingBackend>(*top_);
        top_ = silencer_.get();
    }
}

Runtime::~Runtime() { finish(); }

void Runtime::explainSilence() {
    if (silentReason_.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s: nothing is heard: %s (SONDREL_CARD=emulated:audio=live makes that an error, "
                 "emulated:wav=FILE captures the sound to a file)\n",
                 program_invocation_short_name, silentReason_.c_str());
    silentReason_.clear();
}

void Runtime::delay(uint32_t milliseconds) {
    top_->delay(milliseconds);
    if (pacedByKeyboard_ && keyboard_ && keyboard_->lookedAt()) {
        keyboard_->awaitKey(std::chrono::milliseconds(milliseconds));
    }
}

std::vector<std::string> Runtime::finish() {
    std::vector<std::string> failures;
    if (finished_) return failures;
    finished_ = true;
    silencer_.reset();
    renderer_.reset();  // from here the program's thread alone reaches the card
    top_ = machine_.get();
    if (card_) {
        card_->flush();
        if (wav_) card_->removeSink(wav_.get());
        if (live_) card_->removeSink(live_.get());
    }
    if (live_) live_->drain();
    live_.reset();
    outputs_.reset();
    if (wav_ && !wav_->close()) failures.push_back(wav_->error());
    if (traceFile_ && !traceFile_->close()) failures.push_back(traceFile_->error());
    keyboard_.reset();
    return failures;
}

}  // namespace platform
