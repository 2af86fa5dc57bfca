#pragma once

#include "sample/hit.h"

namespace klonkar::sample
{

// Plays one Data with linear interpolation, a decay, a one-knob tone filter and a drive.
struct Voice
{
    double sampleRate { 48000.0 };
    double pos { 0.0 }; // read position in source samples
    double env { 1.0 }, decayCoef { 1.0 };
    double chokeEnv { 1.0 }, chokeCoef { 1.0 };
    double lpCoef { 1.0 }; // 1 = bypassed
    double hpCoef { 1.0 }; // 1 = bypassed
    double lpState { 0.0 }, hpState { 0.0 }, hpPrev { 0.0 };
    float velocity { 1.0f };
    bool active { false };
    Hit hit {};

    // Restarts the voice on a hit; it stays idle when the hit has no samples.
    void start (const Hit& h, float vel) noexcept;

    // Adds the voice into out until its sample ends or it has fallen silent.
    void render (float* out, int n) noexcept;
};

} // namespace klonkar::sample
