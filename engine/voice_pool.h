#pragma once

// What every lane does with its pool of voices, whatever the voice family.

namespace klonkar
{

// Adds every voice into out, in pool order.
template <typename Voices> void renderVoices (Voices& voices, float* out, int n) noexcept
{
    for (auto& v : voices)
        v.render (out, n);
}

// Puts every voice back to its constructed state at once, keeping the lane's sample rate.
template <typename Voices> void silenceVoices (Voices& voices, double sampleRate) noexcept
{
    for (auto& v : voices)
    {
        v = {};
        v.sampleRate = sampleRate;
    }
}

} // namespace klonkar
