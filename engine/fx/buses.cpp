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

// Whether any sample reached the blow-up level or was not a number: a NaN fails every
// comparison, so the test is written as "not below".
bool blownUp (const float* left, const float* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        if (!(std::abs (left[j]) < blowUpLevel) || !(std::abs (right[j]) < blowUpLevel))
            return true;
    return false;
}

// First sample of from..n - 1 above `level` on either side (n when none); NaN does not count.
int firstAbove (const float* left, const float* right, int from, int n, float level) noexcept
{
    for (int j = from; j < n; ++j)
        if (std::abs (left[j]) > level || std::abs (right[j]) > level)
            return j;
    return n;
}

// Last sample of 0..n - 1 above `level` on either side (-1 when none); NaN does not count.
int lastAbove (const float* left, const float* right, int n, float level) noexcept
{
    for (int j = n - 1; j >= 0; --j)
        if (std::abs (left[j]) > level || std::abs (right[j]) > level)
            return j;
    return -1;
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

void Buses::runUnit (int bus, float* inL, float* inR, int from, int n, float*& wetL, float*& wetR) noexcept
{
    wetL = inL + from;
    wetR = inR + from;

    switch (bus)
    {
    case chorusBus:
        chorus.process (wetL, wetR, n);
        break;
    case tapeBus:
        std::fill_n (tapeOutL.data() + from, n, 0.0f);
        std::fill_n (tapeOutR.data() + from, n, 0.0f);
        tape.process (inL + from, inR + from, tapeOutL.data() + from, tapeOutR.data() + from, n, settings);
        wetL = tapeOutL.data() + from;
        wetR = tapeOutR.data() + from;
        break;
    case delayBus:
        delayL.process (wetL, n);
        delayR.process (wetR, n);
        break;
    default:
        reverb.process (wetL, wetR, n);
        break;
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

        for (int from = 0; from < n;)
        {
            if (silentSamples[k] >= idleLimit)
            {
                // Idle: the level waits at its setting, so waking up does not glide in. The
                // unit wakes on the first sample that brings input, not at the block's start.
                returnGain[k] = target;
                from = firstAbove (inL, inR, from, n, inputFloor);
                if (from >= n)
                    break;
                silentSamples[k] = 0;
            }

            // Run no further than the sample on which the bus would fall idle if nothing
            // more came in or out.
            const int len = std::min (n - from, idleLimit - silentSamples[k]);

            // The sends are processed in place: note where the input was last heard first.
            const int lastIn = lastAbove (inL + from, inR + from, len, inputFloor);

            float* wetL = nullptr;
            float* wetR = nullptr;
            runUnit (k, inL, inR, from, len, wetL, wetR);

            if (blownUp (wetL, wetR, len))
            {
                resetBus (k);
                silentSamples[k] = idleLimit;
                break;
            }

            float* const toL = outL + from;
            float* const toR = outR + from;
            if (returnGain[k] == target)
            {
                addScaled (toL, wetL, target, len);
                addScaled (toR, wetR, target, len);
            }
            else
            {
                float g = returnGain[k];
                for (int j = 0; j < len; ++j)
                {
                    if (g != target)
                    {
                        g += (target - g) * returnCoef;
                        if (std::abs (target - g) < 1.0e-5f)
                            g = target;
                    }
                    toL[j] += g * wetL[j];
                    toR[j] += g * wetR[j];
                }
                returnGain[k] = g;
            }

            const int last = std::max (lastIn, lastAbove (wetL, wetR, len, outputFloor));
            silentSamples[k] = last >= 0 ? len - 1 - last : silentSamples[k] + len;
            from += len;
        }
    }
}

} // namespace klonkar::fx
