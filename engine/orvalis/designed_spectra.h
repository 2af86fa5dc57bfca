#pragma once

// The spectra of the wave bank's designed waves: sine and cosine amplitudes of harmonics 1..63.

#include <array>

namespace orvalis::dsp
{

struct Spectrum
{
    static constexpr int maxHarmonic = 63;

    // Index h holds harmonic h; index 0 is unused.
    std::array<double, maxHarmonic + 1> sine{};
    std::array<double, maxHarmonic + 1> cosine{};
};

// Fills the spectrum of designed wave `index`; false (spectrum untouched) when the index holds no designed wave.
bool designedSpectrum (int index, Spectrum& spectrum);

} // namespace orvalis::dsp
