#pragma once

// The modal material of a METAL strike: twelve modes, each a frequency ratio,
// a decay factor and a gain, plus where a measured material came from.

#include <cstdint>

namespace klonkar::metal
{

constexpr int numModes = 12;

struct Material
{
    float ratio[numModes] {};  // mode frequency relative to the hit's base frequency
    float decay[numModes] {};  // mode decay time as a factor of the hit's decay
    float gain[numModes] {};   // mode level; the voice plays a gain of 0 or less as 1
    float baseHz { 0.0f };     // lowest mode of the sound it was measured from (0 when built in)
    float baseDecay { 0.0f };  // longest decay in that sound, seconds (0 when built in)
};

// Corner materials as the corner choices list them.
enum class MaterialId : int32_t
{
    Bar = 0,
    Plate = 1,
    Pipe = 2,
    Bell = 3,
    Scrap = 4,
    Yours = 5
};

// The built-in tables for Bar, Plate, Pipe and Bell; every other id gives the
// Scrap material generated from `seed`. Pure: safe on any thread, allocates nothing.
Material material (MaterialId id, uint32_t seed) noexcept;

} // namespace klonkar::metal
