/*
 * Turns sound files back into numbers for the tests to compare, and makes a test tone. One reader
 * goes through libsndfile, while the other two take the bytes as they lie on disk, so a header can
 * be checked apart from the library's reading of it.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace audio_test {

Sound readSound(const std::string& path) {
    // libsndfile wants the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Sound sound;
    sound.format = info.format;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, sound.samples.data(), info.frames);
    sf_close(file);
    // The buffer was sized from the header; this cuts it to the frames actually read.
    sound.samples.resize(static_cast<std::size_t>(got * info.channels));
    return sound;
}

WavLayout readWavLayout(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto word = [&](std::size_t at) {
        uint32_t value = 0;
        // Goes from the last byte to the first, as the lowest comes first in the file. The cast
        // stops bytes above 127 from being sign-extended.
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    const auto tag = [&](std::size_t at) { return std::string(bytes.data() + at, 4); };
    if (bytes.size() < 12 || tag(0) != "RIFF" || tag(8) != "WAVE") throw std::runtime_error(path + " is no WAV file");
    WavLayout layout;
    layout.fileSize = bytes.size();
    layout.riffSize = word(4);
    // The condition keeps the tag and size of each chunk inside the file.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = word(at + 4);
        if (tag(at) == "data") {
            layout.dataOffset = at + 8;
            layout.dataSize = size;
            return layout;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    throw std::runtime_error(path + " has no data chunk");
}

std::vector<int16_t> readRawSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte is dropped, and a file that cannot be opened gives an empty result.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
    }
    return samples;
}

std::vector<int16_t> toneFrames(std::size_t frameCount, double periodFrames, int16_t amplitude) {
    std::vector<int16_t> frames(frameCount * 2);
    for (std::size_t i = 0; i < frameCount; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / periodFrames;
        // Offset from zero so that no frame of the tone is silent.
        frames[2 * i] = static_cast<int16_t>(amplitude * (1.5 + std::cos(phase)) / 2.5);
        // With amplitude 12000 the left channel runs from 2400 to 12000 and the right from -2400
        // to -12000, so swapped channels show up.
        frames[2 * i + 1] = static_cast<int16_t>(-amplitude * (1.5 + std::sin(phase)) / 2.5);
    }
    return frames;
}

}  // namespace audio_test
