#include "orvalis/delay.h"

#include <algorithm>
#include <cmath>

namespace orvalis::dsp
{

VsDelay::VsDelay() : line ((size_t)lineSize, 0.0f)
{
    prepare (48000.0);
}

void VsDelay::prepare (double newSampleRate)
{
    sampleRate = (float)newSampleRate;
    samplesPerMs = 0.001f * sampleRate;
    smoothCoef = (float)(1.0 - std::exp (-1.0 / (0.003 * newSampleRate)));
    maxMs = 262143.98f * 1000.0f / sampleRate;
    fadeInc = (float)(1.0 / (0.02 * newSampleRate));

    timeMs = 1000.0f;
    delay = fadeDelay = targetDelay = (int)newSampleRate;
    fading = false;
    fadePos = 0.0f;
    mixTarget = mix = 1.0f;

    std::fill (line.begin(), line.end(), 0.0f);
    lastWritten = 0;
    writePos = 0;
}

void VsDelay::clear() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    lastWritten = 0;
    writePos = 0;
}

void VsDelay::setTimeMs (float ms) noexcept
{
    timeMs = std::min (ms, maxMs);

    // In single precision maxMs x samplesPerMs can round up to a whole line,
    // which the mask would fold to a one-sample delay: hold the count inside
    // the line instead (and a negative or undefined time at zero).
    const float samples = timeMs * samplesPerMs;
    if (!(samples >= 0.0f))
        targetDelay = 0;
    else if (samples >= (float)lineMask)
        targetDelay = lineMask;
    else
        targetDelay = (int)samples;
}

void VsDelay::setFeedback (float f) noexcept
{
    feedbackTarget = std::min (f, 0.99f);
}

float VsDelay::timeMsFromParam (float p) noexcept
{
    const float t = p > 0.0f ? std::min (p, 1.0f) : 0.0f;
    return std::pow (2000.0f, t);
}

float VsDelay::softLimit (float w) noexcept
{
    const float a = std::abs (w);
    if (a > 4.0f)
        return std::copysign (4.0f + std::tanh (a - 4.0f), w);
    return w;
}

void VsDelay::process (float* buffer, int n) noexcept
{
    float* const l = line.data();

    // Whether to glide or to settle is asked before every sample, as a block of one sample
    // would ask it, so the settings land on their targets on the same sample whatever the
    // block size. Once settled, nothing moves again until the owner's next settings.
    const auto settled = [this]
    {
        return !fading && targetDelay == delay && std::abs (feedbackTarget - feedback) <= 1e-4f &&
               std::abs (mixTarget - mix) <= 1e-4f;
    };

    int j = 0;

    for (; j < n && !settled(); ++j)
    {
        // A target that moves during a fade waits for the running fade to end.
        if (!fading && delay != targetDelay)
        {
            fadeDelay = targetDelay;
            fadePos = 0.0f;
            fading = true;
        }

        mix += (mixTarget - mix) * smoothCoef;
        feedback += (feedbackTarget - feedback) * smoothCoef;

        float x = l[(lastWritten - delay) & lineMask];

        if (fading)
        {
            fadePos += fadeInc;
            const float v = std::min (fadePos, 1.0f);
            const float s = v * v * (3.0f - 2.0f * v);
            x = s * l[(lastWritten - fadeDelay) & lineMask] + (1.0f - s) * x;

            if (fadePos >= 1.0f)
            {
                fading = false;
                delay = fadeDelay;
            }
        }

        const float in = buffer[j];
        l[writePos] = softLimit (feedback * x + in);
        buffer[j] = x * mix + (1.0f - mix) * in;
        lastWritten = writePos;
        writePos = (writePos + 1) & lineMask;
    }

    if (j >= n)
        return;

    mix = mixTarget;
    feedback = feedbackTarget;
    const float dryGain = 1.0f - mix;

    for (; j < n; ++j)
    {
        const float x = l[(lastWritten - delay) & lineMask];
        const float in = buffer[j];
        l[writePos] = softLimit (feedback * x + in);
        buffer[j] = x * mix + in * dryGain;
        lastWritten = writePos;
        writePos = (writePos + 1) & lineMask;
    }
}

} // namespace orvalis::dsp
