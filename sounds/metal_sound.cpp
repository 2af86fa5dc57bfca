// The METAL user sound: loading a sound file as the material of Yours, the kept strike the
// exciter is cut from, its SOUND element, and the source text the editor shows. Message thread.

#include "plugin/klonkar_processor.h"
#include "plugin/value_texts.h"
#include "sounds/audio_xml.h"
#include "sounds/material_xml.h"
#include "sounds/mono_sound.h"
#include "sounds/param_gesture.h"

#include "metal/analysis.h"

#include <cmath>

namespace
{
// Up to 10 s of a file are read; any positive rate up to 768000 Hz may be measured, though
// only sounds at 8000 Hz or more keep a strike. Values that are not finite count as silence.
const klonkar::sounds::SoundLimits soundLimits{ 10.0, 0.0, true };

constexpr double minStrikeRate = 8000.0;
constexpr double maxStrikeRate = 768000.0;
constexpr double strikeSeconds = 2.0;

// A value from outside that is not a number counts as silence.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// The strike of a mono sound: from the first sample above 5 % of the peak, at most 2 s and 2
// samples, normalised to its own peak and put on the 16-bit grid. Empty when there is none.
std::vector<float> strikeOf (const std::vector<float>& x, double rate)
{
    if (x.empty() || !(rate >= minStrikeRate))
        return {};

    float peak = 0.0f;
    for (float v : x)
        peak = std::fmax (peak, std::fabs (finiteOrZero (v)));

    if (peak <= 0.0f)
        return {};

    size_t j = 0;
    while (j < x.size() && !(std::fabs (finiteOrZero (x[j])) > 0.05f * peak))
        ++j;

    if (j == x.size())
        return {};

    const auto end = std::min (x.size(), j + (size_t) std::trunc (strikeSeconds * rate) + 2);

    float m = 0.0f;
    for (size_t i = j; i < end; ++i)
        m = std::fmax (m, std::fabs (finiteOrZero (x[i])));

    std::vector<float> kept;
    kept.reserve (end - j);

    for (size_t i = j; i < end; ++i)
        kept.push_back (std::nearbyint (finiteOrZero (x[i]) / m * 32767.0f) / 32767.0f);

    return kept;
}
} // namespace

bool KlonkarProcessor::loadSound (const juce::File& file)
{
    std::vector<float> mono;
    double rate = 0.0;

    if (!klonkar::sounds::readMonoSound (file, mono, rate, soundLimits))
        return false;

    const auto analysis = klonkar::metal::analyze (mono, rate, 40.0f, 12000.0f, 2.5f);
    if (analysis.modes == 0)
        return false;

    {
        const juce::ScopedLock sl (messageLock);
        userMaterial = analysis.material;
        hasSound = true;
        soundName = file.getFileNameWithoutExtension();
        soundPath = file.getFullPathName();
        keepStrike (mono, rate);
    }

    // Outside messageLock: the host may answer the change on its own thread.
    if (auto* source = apvts.getParameter ("source"))
        klonkar::sounds::setByGesture (*source, 1.0f);
    rebuildOrigin();
    return true;
}

void KlonkarProcessor::keepStrike (const std::vector<float>& samples, double sampleRate)
{
    auto kept = strikeOf (samples, sampleRate);

    const juce::ScopedLock sl (messageLock);
    strike = std::move (kept);
    strikeRate = sampleRate;
    makeExciter();
}

void KlonkarProcessor::forgetSound()
{
    const juce::ScopedLock sl (messageLock);
    hasSound = false;
    soundName = {};
    soundPath = {};
    strike.clear();
    clearExciter();
}

void KlonkarProcessor::writeSound (juce::XmlElement& element) const
{
    const juce::ScopedLock sl (messageLock);
    element.setAttribute ("name", soundName);
    element.setAttribute ("path", soundPath);
    writeMat (element, userMaterial);

    if (!strike.empty())
    {
        element.setAttribute ("sr", strikeRate);
        element.setAttribute ("pcm", klonkar::sounds::pcm16Text (strike));
    }
}

void KlonkarProcessor::readSound (const juce::XmlElement& element)
{
    const juce::ScopedLock sl (messageLock);

    // The material stands even when the strike cannot be restored.
    soundName = element.getStringAttribute ("name");
    soundPath = element.getStringAttribute ("path");
    userMaterial = readMat (element);
    hasSound = true;

    const double rate = element.getDoubleAttribute ("sr", 0.0);
    std::vector<float> pcm;

    if (rate >= minStrikeRate && rate <= maxStrikeRate &&
        klonkar::sounds::readPcm16Text (element.getStringAttribute ("pcm"), 4,
                                        klonkar::sounds::pcm16Limit (strikeSeconds, rate), pcm))
    {
        strike = std::move (pcm);
        strikeRate = rate;
        makeExciter();
        return;
    }

    // The sound file the strike came from, when the document still names one; the reader opens
    // nothing but a regular file and reads no more than it holds.
    std::vector<float> mono;
    double fileRate = 0.0;

    if (soundPath.isNotEmpty() && juce::File::isAbsolutePath (soundPath) &&
        klonkar::sounds::readMonoSound (juce::File (soundPath), mono, fileRate, soundLimits))
    {
        keepStrike (mono, fileRate);
        return;
    }

    strike.clear();
    clearExciter();
}

juce::String KlonkarProcessor::sourceInfo() const
{
    const juce::ScopedLock sl (messageLock);
    juce::String text;

    if ((int) p ("source") == 1)
    {
        // + 0.0 turns a rounded -0 into 0.
        text = hasSound
                   ? "\"" + soundName + "\"  (" + juce::String (std::nearbyint (userMaterial.baseHz) + 0.0, 0) + " Hz)"
                   : juce::String ("No sound loaded: Load WAV...");
    }
    else
    {
        text = value_text::waveBank ((int) p ("wave"));
    }

    if (mutated)
        text << "  - mutated";

    return text;
}
