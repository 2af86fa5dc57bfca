/*
 * Hands each hit to the next of eight voices in turn, optionally choking the voices already
 * sounding.
 */
#include "sample/lane.h"

#include "common.h"

#include <algorithm>

namespace klonkar::sample
{

void Lane::prepare (double rate) noexcept
{
    sampleRate = rate;
    for (auto& v : voices)
    {
        v = Voice {};
        v.sampleRate = rate;
    }
}

void Lane::trigger (const Hit& hit, float velocity, double choke) noexcept
{
    // Coefficients are set before start() resets the new voice's chokeCoef to 1, so the new hit is
    // never cut, even when it reuses a sounding slot.
    if (choke >= 0.0)
    {
        const double seconds = std::max (choke, 0.001);
        for (auto& v : voices)
            if (v.active)
                v.chokeCoef = t60Factor (seconds, v.sampleRate);
    }

    voices[next].start (hit, velocity);
    next = (next + 1) % 8;
}

} // namespace klonkar::sample
