#pragma once

// A METAL material from the harmonics of a single-cycle wave: the strongest
// harmonics become modes, spread like the partials of a stiff string.
// Message thread; allocates.

#include "metal/material.h"

namespace klonkar::metal
{

// `wave` holds n samples of one cycle; stretch 0..1 bends the harmonics apart.
// Gives the Bar material for fewer than 4 samples and for a wave without
// harmonics (all zeros, or a constant).
Material fromWave (const float* wave, int n, float stretch);

} // namespace klonkar::metal
