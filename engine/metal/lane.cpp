#include "metal/lane.h"

#include "voice_pool.h"

namespace klonkar::metal
{

void Lane::trigger (const Hit& hit, float velocity) noexcept
{
    // Guards a `next` written from outside; the rotation itself stays in range.
    if (next < 0 || next >= numVoices)
        next = 0;

    voices[next].start (hit, velocity);
    next = (next + 1) % numVoices;
}

void Lane::render (float* out, int n) noexcept
{
    renderVoices (voices, out, n);
}

void Lane::panic() noexcept
{
    silenceVoices (voices, sampleRate);
}

} // namespace klonkar::metal
