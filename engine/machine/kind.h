#pragma once

#include <cstdint>

namespace klonkar::machine
{

// What a corner of the MACHINE pad plays: four noise and impulse generators, the lane's
// own wave frames, and the sixteen built-in scanned tables (kind - 5 is the table).
enum Kind : int32_t
{
    steam = 0,
    grind,
    pulse,
    squeal,
    fromFile,
    sawRip,
    pulseSnap,
    foldFire,
    fmClang,
    vox,
    bitGrit,
    organBars,
    chipSteps,
    noiseShards,
    hollow,
    razor,
    resoSweep,
    rectifier,
    growl,
    glass,
    stack
};

inline constexpr int32_t numKinds = 21;
inline constexpr int32_t firstTableKind = sawRip;
inline constexpr int32_t numTableKinds = numKinds - firstTableKind;

// Display name of a kind; "" outside 0..20. Constant text, safe from any thread.
const char* kindName (int kind) noexcept;

} // namespace klonkar::machine
