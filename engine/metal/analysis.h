#pragma once

// Measuring a METAL material from a recorded strike: the strongest spectral
// peaks become the modes, their fall over time the decays. Message thread only;
// allocates freely.

#include "metal/material.h"

#include <cstdint>
#include <vector>

namespace klonkar::metal
{

struct Analysis
{
    Material material;     // the measured material; Bar when the analysis failed
    int32_t modes { 0 };   // measured modes, 1..12; 0 = failed
    float onset { 0.0f };  // seconds from the start of the input to the strike
};

// Measures up to twelve modes between lowHz and highHz from the first `seconds`
// after the strike. Fails (modes = 0, Bar) for fewer than 4096 samples, a
// sample rate that is not a positive number, an empty band and a sound without
// a spectral peak in the band (silence included). Samples that are not finite
// count as 0, and a sound whose peak passes 1 is measured as if normalised to
// it, so every field of the material is finite.
Analysis analyze (const std::vector<float>& samples, double sampleRate, float lowHz, float highHz, float seconds);

} // namespace klonkar::metal
