#pragma once

#include "hihat/voice.h"

#include <cstdint>

namespace klonkar::hihat
{

// The HIHAT lane: four voices reused in turn. The owner writes the sample rate into
// `sampleRate` and into every voice before audio starts.
struct Lane
{
    Voice voices[4] {};
    int32_t next { 0 };
    double sampleRate { 48000.0 };

    // A choke below 0.999 first cuts every sounding voice (0 = 1 ms, just below 0.999 = about 0.3 s).
    void trigger (const Hit& hit, float velocity, float choke) noexcept;

    // Adds the four voices into out.
    void render (float* out, int n) noexcept;

    // Silences everything at once; `next` keeps its place.
    void panic() noexcept;
};

} // namespace klonkar::hihat
