#pragma once

// The METAL lane: six voices reused in turn, the oldest strike cut off by the
// seventh. No prepare: the owner writes the rate into the lane and every voice.

#include "metal/hit.h"
#include "metal/voice.h"

#include <cstdint>

namespace klonkar::metal
{

struct Lane
{
    static constexpr int numVoices = 6;

    Voice voices[numVoices];
    int32_t next { 0 };
    double sampleRate { 48000.0 };

    // Restarts voice `next` whether it is sounding or not, then moves on.
    void trigger (const Hit& hit, float velocity) noexcept;

    // Adds every voice, in index order, into the mono buffer.
    void render (float* out, int n) noexcept;

    // Silences every voice at once; `next` stays where it is.
    void panic() noexcept;
};

} // namespace klonkar::metal
