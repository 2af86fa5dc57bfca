#include "machine/lane.h"

#include "voice_pool.h"

#include <algorithm>
#include <cmath>

namespace klonkar::machine
{

void Lane::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& v : voices)
        v.sampleRate = newSampleRate;
    reverb.prepare (newSampleRate);
    crushHold = 0.0;
    crushPhase = 0.0;
}

void Lane::trigger (const Hit& hit, float velocity) noexcept
{
    voices[next].start (hit, velocity);
    next = (next + 1) % numVoices;
}

void Lane::panic() noexcept
{
    silenceVoices (voices, sampleRate);
    reverb.reset();
    crushHold = 0.0;
    crushPhase = 0.0;
}

void Lane::crushChunk (int n) noexcept
{
    if (!(crush > 0.0f))
    {
        // The held value belongs to the signal that was crushed; turning crush on again later
        // must not replay it.
        crushHold = 0.0;
        crushPhase = 0.0;
        return;
    }

    const double c = std::min ((double)crush, 1.0);
    const double levels = std::pow (2.0, 15.0 - 13.0 * c); // 15 bits down to 2
    const double step = std::pow (4000.0 / sampleRate, c); // hold clock: sr at c = 0, 4000 Hz at c = 1

    for (int i = 0; i < n; ++i)
    {
        crushPhase += step;
        if (crushPhase >= 1.0)
        {
            crushPhase -= std::floor (crushPhase);
            const double v = std::min (1.0, std::max (-1.0, (double)mixBuffer[i]));
            crushHold = std::round (v * levels) / levels;
        }
        mixBuffer[i] = (float)crushHold;
    }
}

void Lane::spaceChunk (int n) noexcept
{
    if (space.mix > 0.0f)
    {
        tail = 0;
        reverb.process (mixBuffer, rightBuffer, n);
        return;
    }

    // After the space is turned off its tail rings out for 0.3 s (the reverb's own glide
    // takes the mix to zero); then the network is cleared once and skipped from then on,
    // so that turning the space back up starts from silence.
    const int tailLength = (int)(0.3 * sampleRate);
    if (tail >= tailLength)
        return;

    // Counted to the sample, so the clear falls on the same sample whatever the slicing.
    const int len = std::min (n, tailLength - tail);
    tail += len;
    reverb.process (mixBuffer, rightBuffer, len);
    if (tail >= tailLength)
        reverb.reset();
}

void Lane::render (float* left, float* right, int n) noexcept
{
    for (int pos = 0; pos < n; pos += chunkSize)
    {
        const int len = std::min (chunkSize, n - pos);

        std::fill (mixBuffer, mixBuffer + len, 0.0f);
        for (auto& v : voices)
            v.render (mixBuffer, len);

        crushChunk (len);
        std::copy (mixBuffer, mixBuffer + len, rightBuffer);
        spaceChunk (len);

        for (int i = 0; i < len; ++i)
        {
            left[pos + i] += mixBuffer[i];
            right[pos + i] += rightBuffer[i];
        }
    }
}

} // namespace klonkar::machine
