// Test support: reading back what a sink wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audio_test {

// A sound file as libsndfile reads it: its header's description and its
// interleaved 16-bit samples.
struct Sound {
    int format = 0;  // SF_FORMAT_* bits
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Reads a sound file; throws std::runtime_error when libsndfile cannot.
Sound readSound(const std::string& path);

// How a WAV file's header describes the file, read straight from its bytes
// (libsndfile forgives a header that lags behind the data; other readers do
// not).
struct WavLayout {
    uint64_t fileSize = 0;
    uint64_t riffSize = 0;    // as the header says: the file size minus 8 when whole
    uint64_t dataOffset = 0;  // of the first sample byte
    uint64_t dataSize = 0;    // as the data chunk's header says
    uint64_t dataOnDisk() const { return fileSize > dataOffset ? fileSize - dataOffset : 0; }
    // The header tells the file's true length: it was finished or kept up to date.
    bool whole() const { return riffSize + 8 == fileSize && dataSize == dataOnDisk(); }
};

// Reads the RIFF header and the chunk headers up to the data chunk; throws
// std::runtime_error when the file is no RIFF/WAVE file or has no data chunk.
WavLayout readWavLayout(const std::string& path);

// The whole content of a file, as 16-bit little-endian samples (the raw
// output of the disk sound driver).
std::vector<int16_t> readRawSamples(const std::string& path);

// Interleaved stereo test frames: a tone of the given period in frames,
// different on the two channels, never silent.
std::vector<int16_t> toneFrames(std::size_t frameCount, double periodFrames, int16_t amplitude = 12000);

}  // namespace audio_test
