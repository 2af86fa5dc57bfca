#pragma once

// A frame is one cycle of a wave in 128 floats; the MACHINE lane scans through runs of them.

#include <cmath>
#include <cstddef>

namespace klonkar::wavetable
{

constexpr int frameSize = 128;

// Most frames a custom wave holds.
constexpr int maxCustomFrames = 64;

// The RMS every frame of the lane is driven up to.
constexpr float strengthTarget = 0.62f;

// Frames from outside (a sound file, a saved document) are installed only when this holds: one NaN or
// infinity would reach the audio thread and silence the lane until it is reset.
inline bool allFinite (const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite (values[i]))
            return false;
    return true;
}

} // namespace klonkar::wavetable
