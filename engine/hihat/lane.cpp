#include "hihat/lane.h"

#include "voice_pool.h"

#include <algorithm>
#include <cmath>

namespace klonkar::hihat
{

void Lane::trigger (const Hit& hit, float velocity, float choke) noexcept
{
    if (choke < 0.999f)
    {
        // 1 ms at 0 up to about 0.3 s just below 0.999: a closed hat cuts an open one.
        const double seconds = std::max (0.001 * std::pow (300.0, std::clamp ((double) choke, 0.0, 1.0)), 0.0005);
        for (auto& v : voices)
            v.choke (seconds);
    }

    voices[next].start (hit, velocity);
    next = (next + 1) % 4;
}

void Lane::render (float* out, int n) noexcept
{
    renderVoices (voices, out, n);
}

void Lane::panic() noexcept
{
    silenceVoices (voices, sampleRate);
}

} // namespace klonkar::hihat
