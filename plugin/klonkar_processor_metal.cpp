// The METAL origin material (what the corner Yours is built from) and the material the
// lane plays. Message thread.

#include "plugin/klonkar_processor.h"

#include "metal/wave_material.h"

#include <algorithm>
#include <cmath>

void KlonkarProcessor::rebuildOrigin()
{
    const juce::ScopedLock sl (messageLock);

    lastSource = (int) p ("source");
    lastWave = (int) p ("wave");
    lastStretch = p ("stretch");

    // "Loaded sound" without a sound plays the wave's material.
    if (lastSource == 1 && hasSound)
    {
        originMaterial = userMaterial;
    }
    else
    {
        const int frame = std::clamp (lastWave, 0, orvalis::dsp::WaveBank::numWaves - 1);
        originMaterial =
            klonkar::metal::fromWave (waveBank.wave (frame), orvalis::dsp::WaveBank::waveSize, lastStretch);
    }

    mutated = false;
    setPlayed (originMaterial);

    if (listener)
        listener();
}

void KlonkarProcessor::rebuildOriginIfChanged()
{
    const juce::ScopedLock sl (messageLock);

    if ((int) p ("source") != lastSource || (int) p ("wave") != lastWave ||
        std::abs (p ("stretch") - lastStretch) > 0.0001f)
        rebuildOrigin();
}

void KlonkarProcessor::setPlayed (const klonkar::metal::Material& m)
{
    // messageLock for the host's own thread, which saves the played material; the spin lock
    // for the audio thread, which only tries it.
    const juce::ScopedLock sl (messageLock);
    const juce::SpinLock::ScopedLockType lock (materialLock);
    playedMaterial = m;
}
