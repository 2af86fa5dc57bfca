#pragma once

// Random variations of a METAL material in a chosen direction, with suggested
// settings for the knobs that shape the strike. Message thread; pure.

#include "metal/material.h"

#include <cstdint>

namespace klonkar::metal
{

// The direction of a mutation, as the lean choices list them.
enum class Lean : int32_t
{
    Any = 0,
    Brighter = 1, // higher modes louder, harder mallet
    Darker = 2,   // higher modes quieter, softer mallet
    Shorter = 3,  // shorter decays, more damping
    Longer = 4,   // longer decays, less damping
    Weirder = 5,  // wider spread, inharmonic jumps, drop, rattle, drive, ring and transposition
    Cleaner = 6   // small spread, ratios pulled towards whole numbers
};

struct Mutation
{
    Material material;        // the varied material
    float damping { 0.3f };
    float position { 0.5f };
    float drop { 0.0f };      // semitones
    float rattle { 0.0f };
    float drive { 0.0f };
    float ring { 0.0f };
    float ringHz { 440.0f };
    float hardness { 0.9f };
    float tuneRatio { 1.0f }; // suggested transposition as a frequency ratio
};

// The same origin, seed, amount (0..1) and lean always give the same Mutation.
Mutation mutate (const Material& origin, uint32_t seed, float amount, Lean lean);

} // namespace klonkar::metal
