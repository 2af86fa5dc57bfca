#pragma once

// The rack's tempo-synced mono tape echo: a line read with wow and flutter,
// band-limited by a 160 Hz high-pass and a tone low-pass, and saturated by the
// soft clip before it is written back and sent to both outputs.

#include "fx/settings.h"

#include <vector>

namespace klonkar::fx
{

struct TapeEcho
{
    // Loop gain of the feedback knob: linear to 0.34 at 0.4, then bending toward 0.42.
    static double feedbackGain (double f) noexcept;

    // Sizes and zeroes the line (2.1 s); the smoothed time and the wow phases stay.
    void prepare (double newSampleRate);

    void clear() noexcept;

    // Adds the echo into both outputs. Does nothing before prepare().
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, const Settings& s) noexcept;

    // Linear-interpolated read `delaySamples` behind writePos, held inside the line.
    float read (double delaySamples) const noexcept;

    double sampleRate{48000.0};
    std::vector<float> line;
    int writePos{0};
    double time{0.25}; // smoothed delay, seconds
    double wowPhase{0.0};
    double flutterPhase{0.0};
    double prevIn{0.0};
    double highPass{0.0};
    double lowPass{0.0};
};

} // namespace klonkar::fx
