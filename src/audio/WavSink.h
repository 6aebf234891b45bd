// A sound sink that records the card's output to a WAV file.
//
// The file is 16-bit PCM, stereo, 44100 Hz. Its header is rewritten as the
// file grows, so a run that is killed leaves a file that plays up to the
// last block written (at most a few tens of milliseconds are held back).
// Writing never throws: the first failure (a full disk, a vanished mount) is
// remembered, later frames are dropped, and failed() / error() tell.
#pragma once

#include "Card.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

class WavSink final : public card::AudioSink {
public:
    // Creates or truncates the file at path; throws std::runtime_error with a
    // one-line reason naming the path when it cannot be created.
    explicit WavSink(const std::string& path);
    ~WavSink() override;  // closes the file (see close)
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    void write(const int16_t* frames, std::size_t frameCount) override;

    // Writes what is held back and finalizes the header. Idempotent; frames
    // written after it are dropped.
    void close();

    bool failed() const;               // a write or the close failed
    const std::string& error() const;  // one line on what failed; empty when nothing did
    const std::string& path() const;

private:
    struct File;
    std::unique_ptr<File> file_;
};

}  // namespace audio
