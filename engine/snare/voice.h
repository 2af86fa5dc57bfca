#pragma once

// One SNARE voice: a three-mode membrane with a pitch drop, filtered wire noise
// that buzzes with the membrane, and a band-passed snap with a click.

#include "common.h"
#include "snare/hit.h"

#include <cstdint>

namespace klonkar::snare
{

struct Voice
{
    double sampleRate{48000.0};
    bool active{false};

    Hit hit;
    float velocity{1.0f};

    double time{0.0}; // seconds since the strike

    // The pitch drop is a control-rate value, refreshed every 16 samples of the strike's own
    // life: counted here rather than per render call, it comes out the same however the host
    // slices its blocks.
    int64_t age{0};
    double pitch{1.0};

    double phase1{0.0}, phase2{0.0}, phase3{0.0};
    double modeEnv1{0.0}, modeEnv2{0.0}, modeEnv3{0.0};
    double modeCoef1{0.0}, modeCoef2{0.0}, modeCoef3{0.0};

    double wireEnv{0.0}, wireCoef{0.0};   // long wire tail
    double shortEnv{0.0}, shortCoef{0.0}; // short wire burst
    double snapEnv{0.0}, snapCoef{0.0};

    double wireHigh{0.0}, prevNoise{0.0}, wireLow1{0.0}, wireLow2{0.0};
    double snapIc1{0.0}, snapIc2{0.0};

    uint32_t noiseState{1};

    // White noise in [-1, 1).
    double rnd() noexcept
    {
        noiseState = klonkar::xorshift32 (noiseState);
        return (double)(noiseState >> 8) * (1.0 / 8388608.0) - 1.0;
    }

    void start (const Hit& newHit, float newVelocity) noexcept;

    // Adds n samples into out.
    void render (float* out, int n) noexcept;
};

} // namespace klonkar::snare
