#pragma once

#include "sample/voice.h"

#include <cstdint>

namespace klonkar::sample
{

// One sample slot: eight voices reused in turn. The owner renders the voices one by one.
struct Lane
{
    Voice voices[8] {};
    int32_t next { 0 };
    double sampleRate { 48000.0 };

    // Sets the rate and silences every voice; `next` keeps its place.
    void prepare (double rate) noexcept;

    // A choke of 0 or more (seconds, held at 1 ms at least) first cuts the sounding voices;
    // a negative choke leaves them ringing.
    void trigger (const Hit& hit, float velocity, double choke) noexcept;
};

} // namespace klonkar::sample
