#pragma once

// One METAL strike: twelve two-pole resonators excited by a half-sine mallet,
// optional noise burst, recorded exciter and mallet re-strikes, with a falling
// pitch glide, ring modulation and a drive fold on the mode sum.
// Nothing here allocates; the owner writes `sampleRate`.

#include "metal/hit.h"
#include "metal/material.h"

#include <cstdint>

namespace klonkar::metal
{

struct Voice
{
    struct Mode
    {
        float a1 { 0.0f }, a2 { 0.0f };  // feedback coefficients
        float y1 { 0.0f }, y2 { 0.0f };  // last two outputs
        float amplitude { 0.0f };        // strike level of this mode
        float omega { 0.0f };            // radians per sample
        float radius { 0.0f };           // pole radius
        float norm { 1.0f };             // low-frequency excitation normalisation, at most 1
        float input { 0.0f };            // gain from the excitation into the mode
    };

    double sampleRate { 48000.0 };
    bool active { false };
    Hit hit;
    float velocity { 1.0f };
    Mode modes[numModes];
    float ratio[numModes] {};
    float decay[numModes] {};
    float gain[numModes] {};
    int32_t modeCount { numModes };
    int32_t sampleIndex { 0 };
    int32_t malletLength { 1 };
    int32_t noiseLeft { 0 };
    float noiseLevel { 0.0f };
    float noiseFade { 1.0f };
    uint32_t rng { 1 };
    int32_t rattleNext { -1 };
    int32_t rattleEnd { 0 };
    float rattleLevel { 0.0f };
    int32_t malletPos { 0 };
    float malletLevel { 1.0f };
    float dropSemis { 0.0f };
    float dropFade { 1.0f };
    double ringPhase { 0.0 };
    float quietCount { 0.0f };

    // Starts or restarts the voice with a strike; velocity is clamped into 0..1.
    void start (const Hit& h, float vel) noexcept;

    // Recomputes the resonators for a pitch factor (1 = the hit's base pitch).
    void tune (float factor) noexcept;

    // Adds n samples to out; nothing while idle. Ends the voice once it has
    // been quiet for more than 50 ms and every source of excitation is spent.
    void render (float* out, int n) noexcept;

    // The voice's own random generator: a float in [-1, 1).
    float rnd() noexcept;

    // True once the mallet, noise, rattle window and exciter are all spent.
    bool finished() const noexcept;
};

} // namespace klonkar::metal
