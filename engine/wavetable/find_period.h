#pragma once

// Pitch search for cutting waves out of a sound: a YIN-style detector for 40 Hz to 1500 Hz.

#include <cstddef>
#include <vector>

namespace klonkar::wavetable
{

// Sample rates a sound may claim. The search costs time in proportion to the rate, so a header claiming
// an absurd rate must be refused before anything is read or searched.
constexpr double minSoundRate = 8000.0;
constexpr double maxSoundRate = 768000.0;

bool isUsableSoundRate (double sampleRate);

// The period in samples (fractional) of the sound from `start` on, 0 when none is found, when the sound
// is too short for the longest period plus the window, or when the rate is out of range.
double findPeriod (const std::vector<float>& x, size_t start, double sampleRate);

} // namespace klonkar::wavetable
