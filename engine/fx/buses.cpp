#include "fx/buses.h"

#include "common.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace klonkar::fx
{

namespace
{
constexpr float inputFloor = 1.0e-7f;
constexpr float outputFloor = 1.0e-6f;
constexpr float blowUpLevel = 30.0f;

// Largest magnitude of a stereo pair; NaN samples do not count.
float peakOf (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const float a = std::abs (left[j]);
        const float b = std::abs (right[j]);
        if (a > peak)
            peak = a;
        if (b > peak)
            peak = b;
    }
    return peak;
}

// Output peak with NaN left out, and whether any sample reached the blow-up
// level or was not a number: a NaN fails every comparison, so the test is
// written as "not below".
float scanOutput (const float* left, const float* right, int n, bool& blownUp) noexcept
{
    float peak = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        for (const float v : {left[j], right[j]})
        {
            const float a = std::abs (v);
            if (!(a < blowUpLevel))
                blownUp = true;
            else if (a > peak)
                peak = a;
        }
    }
    return peak;
}
} // namespace

float Buses::returnSetting (int bus) const noexcept
{
    switch (bus)
    {
    case chorusBus:
        return settings.chorusReturn;
    case tapeBus:
        return settings.tapeReturn;
    case delayBus:
        return settings.delayReturn;
    default:
        return settings.reverbReturn;
    }
}

void Buses::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    chorus.prepare (newSampleRate);
    delayL.prepare (newSampleRate);
    delayR.prepare (newSampleRate);
    reverb.prepare (newSampleRate);
    tape.prepare (newSampleRate);

    const size_t block = (size_t)std::max (maxBlock, 1);
    tapeOutL.assign (block, 0.0f);
    tapeOutR.assign (block, 0.0f);

    idleLimit = (int)(4.5 * newSampleRate);
    for (int& s : silentSamples)
        s = idleLimit;

    applySettings();
    reverb.snap();
    for (int k = 0; k < numBuses; ++k)
        returnGain[k] = returnSetting (k);
    returnCoef = (float)(1.0 - std::exp (-1.0 / (0.003 * newSampleRate)));
}

void Buses::setSettings (const Settings& s)
{
    settings = s;
    applySettings();
}

void Buses::applySettings()
{
    const Settings& s = settings;
    chorus.setParameters (s.chorusRate, s.chorusDepth, 1.0f, s.chorusType);

    const double tempo = s.bpm > 20.0 ? s.bpm : 20.0;
    const float ms = (float)(60000.0 / tempo * divisionBeats (s.delayDivision));
    const float spread = s.delaySpread < 0.0f ? 1.0f : 1.0f + 0.5f * std::min (s.delaySpread, 1.0f);
    delayL.setTimeMs (ms);
    delayR.setTimeMs (ms * spread);

    for (auto* d : {&delayL, &delayR})
    {
        d->setFeedback (0.9f * s.delayFeedback);
        d->mixTarget = 1.0f;
    }

    reverb.target = {1.0f, s.reverbSize, s.reverbDecay, s.reverbTone, 0.05f, s.reverbShimmer};
}

void Buses::resetBus (int bus)
{
    switch (bus)
    {
    case chorusBus:
        chorus.prepare (sampleRate);
        break;
    case tapeBus:
        tape.clear();
        break;
    case delayBus:
        delayL.clear();
        delayR.clear();
        break;
    default:
        reverb.reset();
        break;
    }
}

void Buses::clear()
{
    for (int k = 0; k < numBuses; ++k)
    {
        resetBus (k);
        silentSamples[k] = idleLimit;
    }
}

void Buses::process (float* const* sendL, float* const* sendR, float* outL, float* outR, int n)
{
    if (n <= 0 || tape.line.empty())
        return;

    // The one allocation on the audio thread: a block longer than prepare's bound.
    if ((size_t)n > tapeOutL.size())
    {
        tapeOutL.resize ((size_t)n);
        tapeOutR.resize ((size_t)n);
    }

    for (int k = 0; k < numBuses; ++k)
    {
        float* const inL = sendL[k];
        float* const inR = sendR[k];
        const float target = returnSetting (k);

        const float inputPeak = peakOf (inL, inR, n);
        if (!(inputPeak > inputFloor) && silentSamples[k] >= idleLimit)
        {
            // Idle: the level waits at its setting, so waking up does not glide in.
            returnGain[k] = target;
            continue;
        }

        float* wetL = inL;
        float* wetR = inR;
        switch (k)
        {
        case chorusBus:
            chorus.process (inL, inR, n);
            break;
        case tapeBus:
            std::fill (tapeOutL.begin(), tapeOutL.begin() + n, 0.0f);
            std::fill (tapeOutR.begin(), tapeOutR.begin() + n, 0.0f);
            tape.process (inL, inR, tapeOutL.data(), tapeOutR.data(), n, settings);
            wetL = tapeOutL.data();
            wetR = tapeOutR.data();
            break;
        case delayBus:
            delayL.process (inL, n);
            delayR.process (inR, n);
            break;
        default:
            reverb.process (inL, inR, n);
            break;
        }

        bool blownUp = false;
        const float outputPeak = scanOutput (wetL, wetR, n, blownUp);
        if (blownUp)
        {
            resetBus (k);
            silentSamples[k] = idleLimit;
            continue;
        }

        if (returnGain[k] == target)
        {
            addScaled (outL, wetL, target, n);
            addScaled (outR, wetR, target, n);
        }
        else
        {
            float g = returnGain[k];
            for (int j = 0; j < n; ++j)
            {
                if (g != target)
                {
                    g += (target - g) * returnCoef;
                    if (std::abs (target - g) < 1.0e-5f)
                        g = target;
                }
                outL[j] += g * wetL[j];
                outR[j] += g * wetR[j];
            }
            returnGain[k] = g;
        }

        if (inputPeak > inputFloor || outputPeak > outputFloor)
            silentSamples[k] = 0;
        else
            silentSamples[k] += n;
    }
}

} // namespace klonkar::fx
