#pragma once

// A small oversampled hard-clip drive: the input is scaled by a drive gain taken from a
// twelve-point curve, upsampled four times, clipped, filtered back down and mixed with the
// dry signal. Used per channel by GRIND and inside the BODY growl loop.

#include <array>

namespace brask
{

struct MiniDist
{
    static constexpr int numTaps = 21;
    static constexpr int numHistory = 6;
    static constexpr int overLength = 32;
    static constexpr int numCurvePoints = 12;

    // Low-pass below the base-rate Nyquist, used both to interpolate and to decimate; symmetric, sums to 1.
    static constexpr double taps[numTaps] = {
        0.00261530901, 0.00252459504, -0.00333421823, -0.0153444562, -0.0263660325,  -0.0225179463, 0.00939923074,
        0.0714795821,  0.148742982,   0.213445174,    0.238711562,   0.213445174,    0.148742982,   0.0714795821,
        0.00939923074, -0.0225179463, -0.0263660325,  -0.0153444562, -0.00333421823, 0.00252459504, 0.00261530901,
    };

    // Drive curve, amount -> gain, interpolated in the log domain.
    static constexpr double curveAmount[numCurvePoints] = {0.0, 0.05, 0.1, 0.15, 0.2,  0.3,
                                                           0.4, 0.5,  0.6, 0.7,  0.85, 1.0};
    static constexpr double curveGain[numCurvePoints] = {1.0,   1.0,  1.012, 1.04, 1.096, 1.486,
                                                         2.536, 4.75, 8.78,  15.4, 30.7,  36.8};

    static constexpr double clipLevel = 0.15133795227097765;

    std::array<double, numHistory> history{};  // gain-scaled inputs, newest first
    std::array<double, 2 * overLength> over{}; // clipped oversampled values, each stored at i and i + 32
    int pos{0};                                // newest entry of `over`, 0..31
    double lastAmount{-1.0};                   // amount that `gain` and `mix` belong to
    double mix{0.0};                           // wet share, 0..1
    double gain{1.0};                          // drive gain before oversampling

    // One sample. An amount at or below 0 (or not a number) returns x untouched and changes
    // nothing; above 1 it acts as 1. The wet part sits near the clip level whatever the gain.
    double process (double x, double amount) noexcept;

    // Forgets the signal (history, oversampled buffer, position) but keeps the cached gain and mix.
    void reset() noexcept;

    // The drive gain for an amount: the curve, 36.8 from 1 up, 1 at or below 0.
    static double gainFor (double amount) noexcept;

    // The wet share for an amount: amount / 0.2, capped at 1, 0 at or below 0.
    static double mixFor (double amount) noexcept;
};

} // namespace brask
