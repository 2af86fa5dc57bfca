#pragma once

// The strike that the METAL voice plays as its exciter, cut from a recorded sound.
// Message thread or the host's prepare call; allocates.

#include <vector>

namespace klonkar::metal
{

// From the onset on, resampled from sourceRate to targetRate by linear
// interpolation, at most `seconds` long, with a 20 ms fade-out and the peak
// normalised to 1. Empty for an empty input, rates that are not finite and
// positive, or a time that is not finite.
std::vector<float> exciterFrom (const std::vector<float>& samples, double sourceRate, double targetRate,
                                float seconds);

} // namespace klonkar::metal
