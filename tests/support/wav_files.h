#pragma once

// Hand-built WAV files for the sound-file tests: any rate or channel count a header may claim,
// 16-bit or float data, and headers that claim more data than follows.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace klonkar::test
{

struct WavData
{
    std::vector<std::vector<float>> channels; // equal lengths
    std::uint32_t rate = 44100;
    bool floatData = false;
    std::int64_t claimedDataBytes = -1; // -1: the real size
};

inline juce::MemoryBlock makeWav (const WavData& wav)
{
    const auto numChannels = (std::uint16_t) wav.channels.size();
    const std::size_t frames = wav.channels.empty() ? 0 : wav.channels.front().size();
    const std::uint16_t bits = wav.floatData ? 32 : 16;
    const std::uint16_t blockAlign = (std::uint16_t) (numChannels * bits / 8);
    const auto dataBytes = (std::uint32_t) (frames * blockAlign);
    const auto claimed = wav.claimedDataBytes >= 0 ? (std::uint32_t) wav.claimedDataBytes : dataBytes;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + claimed));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (wav.floatData ? 3 : 1);
    out.writeShort ((short) numChannels);
    out.writeInt ((int) wav.rate);
    out.writeInt ((int) (wav.rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimed);

    for (std::size_t i = 0; i < frames; ++i)
    {
        for (const auto& channel : wav.channels)
        {
            if (wav.floatData)
                out.writeFloat (channel[i]);
            else
                out.writeShort ((short) std::lround (juce::jlimit (-1.0f, 1.0f, channel[i]) * 32767.0f));
        }
    }

    return out.getMemoryBlock();
}

inline std::vector<float> sine (double hz, double rate, double seconds, float amplitude = 0.8f)
{
    std::vector<float> x ((std::size_t) (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

inline std::vector<float> noise (std::size_t length, std::uint32_t seed = 0x1234567u)
{
    std::vector<float> x (length);
    for (auto& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
        v *= 0.7f;
    }
    return x;
}

// Writes the bytes as `file` and gives the file back.
inline juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

inline juce::File writeWav (const juce::File& file, const WavData& wav)
{
    return writeBytes (file, makeWav (wav));
}

// A fresh folder of its own under the system's temporary folder, removed with everything in it when this ends.
class ScratchFolder
{
public:
    ScratchFolder()
        // A unique name: test processes run side by side and must not share or remove each other's files.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("klonkar_sound_test_" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        return writeBytes (folder.getChildFile (name), bytes);
    }

    juce::File write (const juce::String& name, const WavData& wav) const
    {
        return writeWav (folder.getChildFile (name), wav);
    }

    const juce::File folder;
};

} // namespace klonkar::test
