/*
 * Checks the shared helpers: softClip, fastSine, the decay and smoothing coefficients, and the
 * range of VoiceNoise.
 */
#include "common.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Common, SoftClipIsExactlyUnityBeyondItsKnee)
{
    EXPECT_EQ (klonkar::softClip (4.98), 1.0);
    EXPECT_EQ (klonkar::softClip (-5.0f), -1.0f);
    EXPECT_EQ (klonkar::softClip (0.0), 0.0);
    EXPECT_NEAR (klonkar::softClip (0.5), std::tanh (0.5), 1e-6);
    EXPECT_NEAR (klonkar::softClip (4.97), 1.0, 1e-3);
}

TEST (Common, FastSineFollowsSine)
{
    // fastSine takes its phase in cycles, not radians.
    for (double p = -1.0; p <= 1.0; p += 0.01)
        EXPECT_NEAR (klonkar::fastSine (p), std::sin (2.0 * M_PI * p), 0.002) << p;
}

TEST (Common, T60FallsSixtyDecibels)
{
    const double f = klonkar::t60Factor (0.5, 48000.0);
    // 0.5 s at 48 kHz is 24000 samples, and over them the per-sample factor must fall 60 dB.
    EXPECT_NEAR (20.0 * std::log10 (std::pow (f, 24000.0)), -60.0, 1e-4);
    EXPECT_DOUBLE_EQ (klonkar::smoothCoef (0.003, 48000.0), 1.0 - std::exp (-1.0 / 144.0));
}

TEST (Common, VoiceNoiseStaysInRange)
{
    klonkar::VoiceNoise n { 12345 };
    for (int i = 0; i < 10000; ++i)
    {
        const float v = n.next();
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
    }
}
