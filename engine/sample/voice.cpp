#include "sample/voice.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::sample
{

void Voice::start (const Hit& h, float vel) noexcept
{
    hit = h;
    velocity = vel;
    pos = 0.0;
    env = 1.0;
    chokeEnv = 1.0;
    chokeCoef = 1.0;
    lpState = hpState = hpPrev = 0.0;
    active = hit.data != nullptr && ! hit.data->pcm.empty();

    decayCoef = hit.decay >= 10.0f ? 1.0 : t60Factor (std::max ((double) hit.decay, 0.005), sampleRate);

    const double t = hit.tone < 0.0f ? 0.0 : std::min ((double) hit.tone, 1.0);

    // Low-pass from 300 Hz at 0 up to 18 kHz just below the middle.
    lpCoef = t < 0.5 ? 1.0 - std::exp (-1884.95559 * std::pow (60.0, 2.0 * t) / sampleRate) : 1.0;

    // High-pass from 20 Hz just above the middle up to 2 kHz at 1.
    hpCoef = t > 0.5 ? std::exp (-125.663706 * std::pow (100.0, 2.0 * t - 1.0) / sampleRate) : 1.0;
}

void Voice::render (float* out, int n) noexcept
{
    if (! active || hit.data == nullptr)
        return;

    const float* const pcm = hit.data->pcm.data();

    // The last start index that still has a right-hand neighbour to interpolate towards.
    const double lastPos = (double) hit.data->pcm.size() - 1.0;

    const double step = (double) hit.ratio * hit.data->sampleRate / sampleRate;
    const float gain = hit.level * velocity;
    const double driveGain = 1.0 + 9.0 * (double) hit.drive;
    const double driveNorm = std::sqrt (driveGain);
    const bool driven = hit.drive > 0.0f;

    for (int j = 0; j < n; ++j)
    {
        // Compared as a double so that no position outside the data ever becomes an index.
        if (! (pos >= 0.0 && pos < lastPos) || env * chokeEnv < 0.0001)
        {
            active = false;
            return;
        }

        const auto i = (size_t) pos;
        const float frac = (float) (pos - (double) i);
        double s = pcm[i] + (pcm[i + 1] - pcm[i]) * frac;
        pos += step;

        if (lpCoef < 1.0)
        {
            lpState += (s - lpState) * lpCoef;
            s = lpState;
        }

        if (hpCoef < 1.0)
        {
            hpState = hpCoef * (hpState + s - hpPrev);
            hpPrev = s;
            s = hpState;
        }

        if (driven)
            s = softClip (s * driveGain) / driveNorm;

        out[j] += (float) (env * (double) gain * chokeEnv * s);
        env *= decayCoef;
        chokeEnv *= chokeCoef;
    }
}

} // namespace klonkar::sample
