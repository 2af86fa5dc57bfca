#pragma once

// A fixed bank of 95 single-cycle waves of 128 points: seven families whose members differ by one number,
// with 43 places holding designed spectra instead. Built once, then only read (from any thread).

#include <array>
#include <cstddef>

namespace orvalis::dsp
{

class WaveBank
{
public:
    static constexpr int numWaves = 95;
    static constexpr int waveSize = 128;
    // Not a table: the index the owners use for a noise source.
    static constexpr int noiseIndex = 95;

    WaveBank();

    // "NOISE" for 95, "?" outside 0..94, the group of a designed wave, otherwise the family.
    static const char* familyName (int index);

    // The number that sets the wave apart within its family or group; 0 outside 0..94.
    static int familyParameter (int index);

    const float* wave (int index) const { return waves[(std::size_t)index].data(); }

    // Every wave has zero mean and a peak magnitude of exactly 1.
    std::array<std::array<float, waveSize>, numWaves> waves{};
};

} // namespace orvalis::dsp
