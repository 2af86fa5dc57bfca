#include "metal/material.h"

#include <cmath>

namespace klonkar::metal
{

namespace
{
// Measured ratios of free-free bars, clamped plates, open pipes and church bells.
// Bar's and Pipe's upper four modes carry on from mode 7 by 1.37 per mode.
constexpr float barRatios[numModes] = { 1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f,
                                        24.81f, 31.87f, 43.6619f, 59.8168f, 81.949f, 112.27f };
constexpr float plateRatios[numModes] = { 1.0f, 1.594f, 2.136f, 2.296f, 2.653f, 2.918f,
                                          3.156f, 3.5f, 3.74f, 4.06f, 4.57f, 5.13f };
constexpr float pipeRatios[numModes] = { 1.0f, 2.32f, 4.25f, 6.63f, 9.38f, 12.48f,
                                         15.9f, 19.6f, 26.852f, 36.7872f, 50.3985f, 69.046f };
constexpr float bellRatios[numModes] = { 0.5f, 1.0f, 1.183f, 1.506f, 2.0f, 2.514f,
                                         2.662f, 3.011f, 4.166f, 5.433f, 6.796f, 8.215f };

Material table (const float (&ratios)[numModes], double decayPower) noexcept
{
    Material m;

    for (int k = 0; k < numModes; ++k)
    {
        m.ratio[k] = ratios[k];
        // Higher modes ring shorter, by a power of the mode number.
        m.decay[k] = (float) std::pow ((double) (k + 1), -decayPower);
        m.gain[k] = 1.0f;
    }

    return m;
}

Material scrap (uint32_t seed) noexcept
{
    uint32_t s = seed * 2654435761u + 12345u;

    auto draw = [&s]
    {
        s = s * 1664525u + 1013904223u;
        return (float) (s >> 8) * (1.0f / 16777216.0f);
    };

    Material m;
    m.ratio[0] = 1.0f;

    // Each mode lands between 1.18 and 2.08 times the one below: inharmonic, never crowded.
    for (int k = 1; k < numModes; ++k)
        m.ratio[k] = m.ratio[k - 1] * (1.18f + 0.9f * draw());

    draw();
    draw();

    m.decay[0] = 1.0f;

    for (int k = 1; k < numModes; ++k)
        m.decay[k] = 0.25f + 0.75f * draw();

    for (auto& g : m.gain)
        g = 1.0f;

    return m;
}
} // namespace

Material material (MaterialId id, uint32_t seed) noexcept
{
    switch (id)
    {
        case MaterialId::Bar:   return table (barRatios, 0.35);
        case MaterialId::Plate: return table (plateRatios, 0.25);
        case MaterialId::Pipe:  return table (pipeRatios, 0.15);
        case MaterialId::Bell:  return table (bellRatios, 0.1);
        default:                return scrap (seed);
    }
}

} // namespace klonkar::metal
