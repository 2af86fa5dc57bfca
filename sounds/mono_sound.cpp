#include "sounds/mono_sound.h"

#include "wavetable/from_sound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace klonkar::sounds
{
namespace
{
// Samples per chunk summed over all channels: keeps the scratch buffer small whatever channel
// count a header claims.
constexpr int chunkBudget = 1 << 16;
} // namespace

bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate)
{
    mono.clear();
    sampleRate = 0.0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 ||
        reader->numChannels > (unsigned int) std::numeric_limits<int>::max())
        return false;

    // The rate decides how much is read and how long the pitch search runs, so a header's claim is
    // checked before anything is allocated.
    const auto total = wavetable::samplesToRead (reader->lengthInSamples, reader->sampleRate);
    if (total <= 0)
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

        wavetable::mixDown (buffer.getArrayOfReadPointers(), channels, count, sum.data() + position);
    }

    mono = std::move (sum);
    sampleRate = reader->sampleRate;
    return true;
}

} // namespace klonkar::sounds
