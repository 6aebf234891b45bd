// A sound sink that records the card's output to a WAV file.
//
// The file is 16-bit PCM, stereo, 44100 Hz. Its header is rewritten as the
// file grows, so a run that is killed leaves a file that plays up to the
// last block written (at most a few tens of milliseconds are held back).
// Writing never throws: the first failure (a full disk, a vanished mount) is
// remembered, later frames are dropped, and error() and close() tell, as the
// port trace's file does.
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
    // Takes over fd, open for writing at the start of an empty file; path
    // names the file in messages. Throws as above when the header cannot be
    // written; fd is closed then.
    WavSink(int fd, const std::string& path);
    ~WavSink() override;  // closes the file (see close)
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    void write(const int16_t* frames, std::size_t frameCount) override;

    // Writes what is held back, finalizes the header and closes the file.
    // Returns false, with one line in error(), when any part of the capture
    // could not be written. Idempotent; frames written after it are dropped.
    bool close();
    const std::string& error() const;  // the first failure; empty when nothing failed

private:
    struct File;
    std::unique_ptr<File> file_;
};

}  // namespace audio
