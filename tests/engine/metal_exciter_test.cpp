/*
 * Checks exciterFrom, which takes samples, a source rate, a target rate and a length in seconds.
 * It returns the samples from the onset on, resampled to the target rate by linear interpolation
 * and cut to at most seconds times the target rate. The result is faded to zero over its last 20
 * ms and scaled so that its largest magnitude is 1. Silent input keeps its length and stays zero.
 * Empty input, any rate that is zero, negative, NaN or infinite, and a negative or infinite time
 * all give an empty result.
 */
#include "metal/exciter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using klonkar::metal::exciterFrom;

namespace
{
// leadingZeros zeros, then length samples of a slow sine offset by 0.1, so the first sample after
// the zeros is 0.1 and marks the onset.
std::vector<float> ramp (size_t leadingZeros, size_t length)
{
    std::vector<float> x (leadingZeros + length, 0.0f);
    for (size_t i = 0; i < length; ++i)
        x[leadingZeros + i] = 0.5f * std::sin (0.01f * (float) i) + 0.1f;
    return x;
}
} // namespace

TEST (MetalExciter, EqualRatesCopyFromTheOnsetFadeAndNormalise)
{
    const auto x = ramp (100, 3000);
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::fabs (v));

    const auto out = exciterFrom (x, 48000.0, 48000.0, 2.0f);
    // The 100 leading zeros are skipped, which leaves the 3000 samples after them.
    ASSERT_EQ (out.size(), 3000u);

    const int fade = 960; // 20 ms
    float top = 0.0f;
    for (size_t k = 0; k < out.size(); ++k)
    {
        const auto fromEnd = (int) (out.size() - 1 - k);
        // A linear fade over the final 960 samples, ending at gain 0 on the last sample.
        const float gain = fromEnd < fade ? (float) fromEnd / (float) fade : 1.0f;
        // Each sample is the input sample at the same offset past the onset, faded and divided by
        // the input peak.
        ASSERT_NEAR (out[k], x[100 + k] * gain / peak, 1e-6f) << k;
        top = std::max (top, std::fabs (out[k]));
    }
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_FLOAT_EQ (top, 1.0f);
}

TEST (MetalExciter, LengthIsCappedBySeconds)
{
    const auto x = ramp (0, 200000);
    EXPECT_EQ (exciterFrom (x, 48000.0, 48000.0, 2.0f).size(), 96000u);
    EXPECT_EQ (exciterFrom (x, 48000.0, 44100.0, 0.5f).size(), 22050u);
    // 10 s at 48000 Hz would allow 480000 samples, but 200000 input samples at 96000 Hz yield only
    // 100000.
    EXPECT_EQ (exciterFrom (x, 96000.0, 48000.0, 10.0f).size(), 100000u);
}

TEST (MetalExciter, ResamplesByLinearInterpolation)
{
    std::vector<float> x (10000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 1.0f - 0.00005f * (float) i; // onset at 0, peak 1 at the start

    const auto down = exciterFrom (x, 96000.0, 48000.0, 2.0f); // every second sample
    ASSERT_EQ (down.size(), 5000u);
    // Output sample 10 lands on input sample 20.
    EXPECT_FLOAT_EQ (down[10], x[20]);

    const auto up = exciterFrom (x, 24000.0, 48000.0, 2.0f); // midpoints between
    ASSERT_EQ (up.size(), 20000u);
    // Even output samples land on input samples and odd ones halfway between; both indices are far
    // from the fade at the end.
    EXPECT_FLOAT_EQ (up[20], x[10]);
    EXPECT_FLOAT_EQ (up[21], 0.5f * (x[10] + x[11]));
}

TEST (MetalExciter, EmptyAndSilentInputs)
{
    EXPECT_TRUE (exciterFrom ({}, 48000.0, 48000.0, 2.0f).empty());

    const auto silent = exciterFrom (std::vector<float> (500, 0.0f), 48000.0, 48000.0, 2.0f);
    ASSERT_EQ (silent.size(), 500u);
    for (const float v : silent)
        EXPECT_EQ (v, 0.0f);
}

TEST (MetalExciter, NonsenseRatesOrTimeGiveNothing)
{
    const auto x = ramp (10, 1000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double source, target;
        float seconds;
    };

    // Each case makes one rate zero, negative, NaN or infinite, or the time negative or infinite.
    for (const auto c : { Case { 0.0, 48000.0, 2.0f }, Case { 48000.0, 0.0, 2.0f }, Case { -48000.0, 48000.0, 2.0f },
                          Case { nan, 48000.0, 2.0f }, Case { 48000.0, nan, 2.0f }, Case { 48000.0, 48000.0, -1.0f },
                          Case { inf, 48000.0, 2.0f }, Case { 48000.0, inf, 2.0f },
                          Case { 48000.0, 48000.0, std::numeric_limits<float>::infinity() } })
    {
        EXPECT_TRUE (exciterFrom (x, c.source, c.target, c.seconds).empty());
    }
}
