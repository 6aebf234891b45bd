#include "Runtime.h"

#include <errno.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "EmulatedBackend.h"
#include "LiveSink.h"
#include "OutputFiles.h"
#include "PortsBackend.h"
#include "PrivilegeDrop.h"
#include "RenderedBackend.h"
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
// emulated card needs none, and a capability the program file gave a user
// goes before anything else.
Runtime::Runtime(const Settings& settings) {
    if (settings.backEnd == BackEnd::Ports) {
        machine_ = std::make_unique<PortsBackend>();
        dropPrivileges();
        OutputFiles outputs(settings.tracePath, "");
        if (!settings.tracePath.empty())
            traceFile_ = std::make_unique<TraceFile>(outputs.takeTrace(), settings.tracePath);
    } else {
        dropCapabilitiesForTheEmulatedCard();
        live_ = openLiveSound(settings, &silentReason_);
        pacedByKeyboard_ = settings.card.clock == card::ClockMode::Virtual;
        OutputFiles outputs(settings.tracePath, settings.wavPath);
        if (!settings.tracePath.empty())
            traceFile_ = std::make_unique<TraceFile>(outputs.takeTrace(), settings.tracePath);
        if (!settings.wavPath.empty()) wav_ = std::make_unique<audio::WavSink>(outputs.takeWav(), settings.wavPath);
        card_ = std::make_unique<card::Card>(settings.card);
        if (wav_) card_->addSink(wav_.get());
        if (live_) card_->addSink(live_.get());
        if (settings.card.clock == card::ClockMode::Real && (wav_ || live_)) {
            renderer_ = std::make_unique<card::Renderer>(*card_);
            machine_ = std::make_unique<RenderedBackend>(*renderer_);
        } else {
            machine_ = std::make_unique<EmulatedBackend>(*card_);
        }
    }
    if (traceFile_) trace_ = std::make_unique<TracingBackend>(*machine_, *traceFile_);
    top_ = trace_ ? static_cast<Backend*>(trace_.get()) : machine_.get();
    keyboard_ = std::make_unique<Keyboard>(STDIN_FILENO);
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
    renderer_.reset();
    if (card_) {
        card_->flush();
        if (wav_) card_->removeSink(wav_.get());
        if (live_) card_->removeSink(live_.get());
    }
    if (live_) live_->drain();
    live_.reset();
    if (wav_ && !wav_->close()) failures.push_back(wav_->error());
    if (traceFile_ && !traceFile_->close()) failures.push_back(traceFile_->error());
    keyboard_.reset();
    return failures;
}

}  // namespace platform
