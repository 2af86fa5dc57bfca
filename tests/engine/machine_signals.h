#pragma once

// Synthetic frames and rendering shared by the MACHINE lane tests, with the measurements they use.

#include "machine/lane.h"

#include "signal_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace machine_test
{

using klonkar::machine::frameSize;

using signal_tools::allFinite;
using signal_tools::bandPeakHz;
using signal_tools::magnitudeAt;
using signal_tools::peakHz;
using signal_tools::rms;
using signal_tools::twoPi;
using signal_tools::zeroCrossingHz;

// `count` frames of one cycle each; frame f holds harmonic `harmonicOf (f)` of a sine.
template <typename HarmonicOf> std::vector<float> sineFrames (int count, HarmonicOf harmonicOf)
{
    std::vector<float> frames ((size_t)count * frameSize);
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < frameSize; ++i)
            frames[(size_t)(f * frameSize + i)] = (float)std::sin (twoPi * harmonicOf (f) * i / frameSize);
    return frames;
}

inline std::vector<float> sineFrames (int count)
{
    return sineFrames (count, [] (int) { return 1; });
}

// A falling ramp from 1 to -1 per frame.
inline std::vector<float> sawFrames (int count)
{
    std::vector<float> frames ((size_t)count * frameSize);
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < frameSize; ++i)
            frames[(size_t)(f * frameSize + i)] = 1.0f - 2.0f * (float)i / frameSize;
    return frames;
}

// Renders one voice for n samples in calls of `block`.
inline std::vector<float> renderVoice (klonkar::machine::Voice& v, int n, int block = 64)
{
    return signal_tools::renderMono (v, n, block);
}

inline std::vector<float> renderHit (const klonkar::machine::Hit& hit, double sr, int n, float velocity = 1.0f)
{
    klonkar::machine::Voice v;
    v.sampleRate = sr;
    v.start (hit, velocity);
    return renderVoice (v, n);
}

// A hit with one kind at all four corners.
inline klonkar::machine::Hit hitOf (int kind)
{
    klonkar::machine::Hit h;
    for (auto& k : h.kinds)
        k = kind;
    return h;
}

} // namespace machine_test
