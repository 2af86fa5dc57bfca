// The samples BODY, SNARE and HIHAT play with their source on Sample: loading a sound file into
// a slot, publishing it to the audio thread, its name, its peak outline and its XML attributes.
// Message thread.

#include "plugin/klonkar_processor.h"
#include "sounds/audio_xml.h"
#include "sounds/mono_sound.h"
#include "sounds/param_gesture.h"

#include <cmath>

namespace
{
// At most 6 s are read, and only files at 8000 Hz or more; values that are not finite count
// as silence.
const klonkar::sounds::SoundLimits sampleLimits{ 6.0, 8000.0, true };

constexpr double keptSeconds = 4.0;
constexpr double fadeSeconds = 0.003;
constexpr float loadedPeak = 0.9f;
constexpr size_t minSamples = 16;
constexpr double minRate = 8000.0;
constexpr double maxRate = 768000.0;

bool isSlot (int slot) noexcept
{
    return slot >= 0 && slot < KlonkarProcessor::numSampleSlots;
}

// The kept part of a mono sound: from the first sample at or above 2 % of the peak, at most
// 4 s, normalised so that the peak of everything read becomes 0.9, faded out over its last
// 3 ms and put on the 16-bit grid. Empty for silence.
std::vector<float> keptPart (const std::vector<float>& x, double rate)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::fmax (peak, std::fabs (v));

    if (!(peak >= 1.0e-5f))
        return {};

    size_t j = 0;
    while (j < x.size() && !(std::fabs (x[j]) >= 0.02f * peak))
        ++j;

    const auto end = std::min (x.size(), j + (size_t) std::trunc (keptSeconds * rate));
    std::vector<float> pcm;
    pcm.reserve (end - j);

    for (size_t i = j; i < end; ++i)
        pcm.push_back (x[i] / peak * loadedPeak);

    const auto size = pcm.size();
    const auto fade = std::min ((size_t) std::trunc (rate * fadeSeconds), size);

    for (size_t k = 0; k < fade; ++k)
        pcm[size - 1 - k] *= (float) k / (float) fade;

    for (auto& v : pcm)
        v = std::nearbyint (v * 32767.0f) / 32767.0f;

    return pcm;
}
} // namespace

int KlonkarProcessor::sampleSlotOf (int lane) noexcept
{
    switch (lane)
    {
    case 0:
        return 0;
    case 1:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

void KlonkarProcessor::setLaneSample (int slot, std::unique_ptr<klonkar::sample::Data> data, const juce::String& name)
{
    if (!isSlot (slot))
        return;

    const juce::ScopedLock sl (messageLock);
    const bool installed = data != nullptr;
    publishSample (slot, std::move (data), juce::Time::getMillisecondCounter());
    sampleName[(size_t) slot] = installed ? name : juce::String();
}

bool KlonkarProcessor::loadLaneSample (int lane, const juce::File& file)
{
    const int slot = sampleSlotOf (lane);
    if (slot < 0)
        return false;

    std::vector<float> x;
    double rate = 0.0;

    if (!klonkar::sounds::readMonoSound (file, x, rate, sampleLimits))
        return false;

    auto data = std::make_unique<klonkar::sample::Data>();
    data->pcm = keptPart (x, rate);
    data->sampleRate = rate;

    if (data->pcm.size() < minSamples)
        return false;

    setLaneSample (slot, std::move (data), file.getFileNameWithoutExtension());

    // Outside messageLock: the host may answer the change on its own thread.
    if (auto* source = apvts.getParameter (kSourceIds[slot]))
        klonkar::sounds::setByGesture (*source, 2.0f);
    return true;
}

juce::String KlonkarProcessor::laneSampleName (int lane) const
{
    const int slot = sampleSlotOf (lane);
    if (slot < 0)
        return {};

    const juce::ScopedLock sl (messageLock);
    return sampleName[(size_t) slot];
}

std::vector<float> KlonkarProcessor::laneSamplePeaks (int lane, int n) const
{
    const int slot = sampleSlotOf (lane);
    if (slot < 0 || n <= 0)
        return {};

    const juce::ScopedLock sl (messageLock);
    const auto* data = sampleOwned[(size_t) slot].get();

    if (data == nullptr)
        return {};

    std::vector<float> peaks ((size_t) n, 0.0f);
    const auto length = (std::int64_t) data->pcm.size();

    // 64-bit: i x n passes 2^31 for a long sample drawn at a few hundred points.
    for (std::int64_t i = 0; i < length; ++i)
    {
        auto& bucket = peaks[(size_t) (i * n / length)];
        bucket = std::fmax (bucket, std::fabs (data->pcm[(size_t) i]));
    }

    return peaks;
}

void KlonkarProcessor::writeLaneSample (int slot, juce::XmlElement& element) const
{
    if (!isSlot (slot))
        return;

    const juce::ScopedLock sl (messageLock);
    const auto* data = sampleOwned[(size_t) slot].get();

    if (data == nullptr)
        return;

    element.setAttribute ("name", sampleName[(size_t) slot]);
    element.setAttribute ("sr", data->sampleRate);
    element.setAttribute ("pcm", klonkar::sounds::pcm16Text (data->pcm));
}

bool KlonkarProcessor::readLaneSample (int slot, const juce::XmlElement& element, bool keepOnFailure)
{
    if (!isSlot (slot))
        return false;

    const double rate = element.getDoubleAttribute ("sr", 0.0);
    std::vector<float> pcm;

    if (rate >= minRate && rate <= maxRate &&
        klonkar::sounds::readPcm16Text (element.getStringAttribute ("pcm"), 2 * minSamples,
                                        klonkar::sounds::pcm16Limit (keptSeconds, rate), pcm))
    {
        auto data = std::make_unique<klonkar::sample::Data>();
        data->pcm = std::move (pcm);
        data->sampleRate = rate;
        setLaneSample (slot, std::move (data), element.getStringAttribute ("name"));
        return true;
    }

    if (!keepOnFailure)
        setLaneSample (slot, nullptr, {});

    return false;
}
