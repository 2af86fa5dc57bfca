#pragma once

// The seven drum recipes of the BODY lane and the corner blend that turns a hit
// into one FM hit for the drum engine.

#include "body/hit.h"
#include "tz6/drum_fm.h"

namespace klonkar::body
{

constexpr int numDrums = 7;

// "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap"; an empty name out of range.
const char* drumName (int index) noexcept;

// Blends the four corner recipes by the dot: pitches, times and filter settings in the
// logarithm, levels and depths linearly; the algorithm, noise mode and bursts come from
// the dominant corner alone. The hit's wave is not copied (the caller attaches it).
tz6::drumfm::HitParams resolve (const Hit& hit, float velocity) noexcept;

} // namespace klonkar::body
