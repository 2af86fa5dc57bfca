#pragma once

// Cutting MACHINE wave frames out of a sound: trim the quiet ends, find the pitch, then take one period
// at each of evenly spaced places and resample it to a 128-sample frame.

#include <cstdint>
#include <vector>

namespace klonkar::wavetable
{

// Longest stretch of a sound file that is read, in seconds.
constexpr double maxSoundSeconds = 20.0;

// How many samples of a file to read: its real length, at most 20 s; 0 when the file is empty or claims a
// sample rate outside 8000..768000 Hz (such a file is refused).
int64_t samplesToRead (int64_t fileLength, double sampleRate);

// Adds the mean of `numChannels` channels of `numSamples` samples to `mono`.
void mixDown (const float* const* channels, int numChannels, int numSamples, float* mono);

// Writes up to maxFrames (clamped to 1..64) strengthened frames of 128 samples to `out` and returns their
// number. 0 means refused, with `out` left empty: a sample rate outside 8000..768000 Hz, silence, less than
// 10 ms above 2 % of the peak, a sound shorter than two periods, or frames that are not all finite.
// `hz` (may be null) receives the pitch found, 0 when none was; such a sound is cut as if it were at 110 Hz.
int fromSound (const std::vector<float>& mono, double sampleRate, std::vector<float>& out, int maxFrames, double* hz);

} // namespace klonkar::wavetable
