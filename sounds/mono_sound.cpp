#include "sounds/mono_sound.h"
#include "sounds/sound_chunks.h"

#include "wavetable/from_sound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>

namespace klonkar::sounds
{
namespace
{
// Samples per chunk summed over all channels: keeps the scratch buffer small whatever channel
// count a header claims.
constexpr int chunkBudget = 1 << 16;

constexpr double maxRate = 768000.0;

// How many samples to read: the claimed length, at most maxSeconds; an uncompressed file cannot
// hold more frames than its bytes allow, whatever its header says.
juce::int64 lengthToRead (const juce::AudioFormatReader& reader, juce::int64 fileBytes, double maxSeconds)
{
    auto n = std::min (reader.lengthInSamples, (juce::int64) std::trunc (maxSeconds * reader.sampleRate));

    const auto format = reader.getFormatName();
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) std::max (1u, reader.bitsPerSample / 8);

    if (format == "WAV file" || format == "AIFF file")
        n = std::min (n, fileBytes / bytesPerFrame);

    return n;
}

void zeroNonFinite (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite (x[i]))
            x[i] = 0.0f;
}

bool readMono (const juce::File& file, std::vector<float>& mono, double& sampleRate, const SoundLimits& limits)
{
    if (!isRegularFile (file))
        return false;

    {
        juce::FileInputStream in (file);
        if (!in.openedOk() || !chunksFitStream (in))
            return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > (unsigned int) maxSoundChannels)
        return false;

    // The uncompressed readers size their frames as channels x bits / 8 and divide by it; fewer
    // than 8 bits make that 0.
    if (reader->bitsPerSample < 8 || reader->bitsPerSample > 32)
        return false;

    // The rate decides how much is read, so a header's claim is checked before anything is
    // allocated.
    const double rate = reader->sampleRate;
    if (!std::isfinite (rate) || !(rate > 0.0) || rate < limits.minRate || rate > maxRate)
        return false;

    const auto total = lengthToRead (*reader, file.getSize(), limits.maxSeconds);
    if (total < 1)
        return false;

    const int channels = (int) reader->numChannels;
    const int chunk = std::max (1, chunkBudget / channels);
    juce::AudioBuffer<float> buffer (channels, chunk);
    std::vector<float> sum ((size_t) total, 0.0f);

    for (juce::int64 position = 0; position < total; position += chunk)
    {
        const int count = (int) std::min<juce::int64> (chunk, total - position);
        buffer.clear();

        if (!reader->read (buffer.getArrayOfWritePointers(), channels, position, count))
            return false;

        if (limits.nonFiniteAsZero)
            for (int c = 0; c < channels; ++c)
                zeroNonFinite (buffer.getWritePointer (c), count);

        wavetable::mixDown (buffer.getArrayOfReadPointers(), channels, count, sum.data() + position);
    }

    mono = std::move (sum);
    sampleRate = rate;
    return true;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());
    return std::filesystem::is_regular_file (path, error);
}

bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate, const SoundLimits& limits)
{
    mono.clear();
    sampleRate = 0.0;

    try
    {
        return readMono (file, mono, sampleRate, limits);
    }
    catch (const std::bad_alloc&)
    {
        mono.clear();
        sampleRate = 0.0;
        return false;
    }
}

bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate)
{
    return readMonoSound (file, mono, sampleRate, SoundLimits{});
}

} // namespace klonkar::sounds
