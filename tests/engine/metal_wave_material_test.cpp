/*
 * Tests for fromWave, which reads one sampled cycle of a wave and returns a Material of numModes
 * partials with a ratio, decay and gain each. The wave helper builds test cycles from chosen
 * harmonics. The expect helpers check the two results that are not spectra: filler modes past the
 * last harmonic taken, and the Bar material returned when no harmonic is found. Each test feeds
 * one cycle and checks the ratios, decays and gains against closed-form values.
 */
#include "metal/wave_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace klonkar::metal;

namespace
{
// Builds n samples of a single cycle: harmonic h runs through h whole sine periods across the
// buffer, scaled by its level, and the harmonics are summed sample by sample.
std::vector<float> wave (const std::vector<std::pair<int, double>>& harmonics, int n = 128)
{
    std::vector<float> w ((size_t) n, 0.0f);
    for (int k = 0; k < n; ++k)
        for (const auto& [h, level] : harmonics)
            w[(size_t) k] += (float) (level * std::sin (2.0 * M_PI * h * k / n));
    return w;
}

void expectBar (const Material& m)
{
    // The reference is material (MaterialId::Bar, 1), compared mode by mode with exact equality.
    const Material bar = material (MaterialId::Bar, 1);
    for (int k = 0; k < numModes; ++k)
    {
        EXPECT_EQ (m.ratio[k], bar.ratio[k]);
        EXPECT_EQ (m.decay[k], bar.decay[k]);
        EXPECT_EQ (m.gain[k], bar.gain[k]);
    }
}

// Every mode from first on must follow the filler pattern: ratio 1.07 times the mode below, decay
// 0.1 and gain 0, so it adds no sound.
void expectFilledFrom (const Material& m, int first)
{
    for (int k = first; k < numModes; ++k)
    {
        EXPECT_EQ (m.ratio[k], m.ratio[k - 1] * 1.07f);
        EXPECT_EQ (m.decay[k], 0.1f);
        EXPECT_EQ (m.gain[k], 0.0f);
    }
}
} // namespace

TEST (MetalWaveMaterial, PureSineGivesOneMode)
{
    for (const float stretch : { 0.0f, 1.0f })
    {
        const auto w = wave ({ { 1, 0.8 } });
        // Both stretch values give the same result, because ratios are divided by the first
        // partial's stretch and a lone partial stays at 1.
        const Material m = fromWave (w.data(), (int) w.size(), stretch);
        EXPECT_EQ (m.ratio[0], 1.0f);
        EXPECT_EQ (m.decay[0], 1.0f);
        EXPECT_EQ (m.gain[0], 1.0f);
        expectFilledFrom (m, 1);
        EXPECT_EQ (m.baseHz, 0.0f);
        EXPECT_EQ (m.baseDecay, 0.0f);
    }
}

TEST (MetalWaveMaterial, SawtoothGivesItsTwelveLowestHarmonics)
{
    std::vector<std::pair<int, double>> saw;
    for (int h = 1; h < 64; ++h)
        saw.push_back ({ h, 1.0 / h });
    const auto w = wave (saw);

    const Material flat = fromWave (w.data(), (int) w.size(), 0.0f);
    for (int k = 0; k < numModes; ++k)
    {
        const double h = k + 1;
        EXPECT_EQ (flat.ratio[k], (float) h) << k;
        // Decay falls as the ratio to the power 0.45, so harmonic 4 gets 4^-0.45, about 0.536.
        // Gain is the square root of the level relative to the loudest, so the saw's 1/4 gives
        // 0.5.
        EXPECT_EQ (flat.decay[k], (float) std::pow (1.0 / h, 0.45)) << k;
        EXPECT_NEAR (flat.gain[k], std::sqrt (1.0 / h), 1e-4) << k;
    }

    // Stiff-string stretch: partial h at h * sqrt (1 + B h^2), B = 0.06 stretch^2.
    const float stretch = 0.7f;
    const double b = 0.06 * (double) stretch * (double) stretch;
    const Material stiff = fromWave (w.data(), (int) w.size(), stretch);
    for (int k = 0; k < numModes; ++k)
    {
        const double h = k + 1;
        // Worked case for stretch 0.7: b = 0.0294, and harmonic 2 lands at 2 * sqrt (1.1176) /
        // sqrt (1.0294), about 2.084. Decays stay those of the unstretched harmonic numbers.
        EXPECT_EQ (stiff.ratio[k], (float) (h * std::sqrt (1.0 + b * h * h) / std::sqrt (1.0 + b))) << k;
        EXPECT_EQ (stiff.decay[k], flat.decay[k]);
    }
}

TEST (MetalWaveMaterial, RatiosCountFromTheLowestHarmonicTaken)
{
    const auto w = wave ({ { 3, 1.0 }, { 5, 0.25 }, { 9, 0.003 } }); // the last is below 0.004 of the loudest
    const Material m = fromWave (w.data(), (int) w.size(), 0.0f);
    EXPECT_EQ (m.ratio[0], 1.0f);
    // Harmonic 3 becomes ratio 1, so 5 sits at 5/3. Its level of 0.25 relative to the loudest
    // gives gain sqrt (0.25) = 0.5, and its decay uses the ratio 5/3.
    EXPECT_EQ (m.ratio[1], (float) (5.0 / 3.0));
    EXPECT_EQ (m.decay[1], (float) std::pow (3.0 / 5.0, 0.45));
    EXPECT_NEAR (m.gain[1], 0.5f, 1e-5f);
    expectFilledFrom (m, 2);
}

TEST (MetalWaveMaterial, OnlyHarmonicsBelowSixtyFourOrHalfTheLength)
{
    // 16 samples: harmonics 1..7 are looked at; 7 is the strongest one there.
    const auto w = wave ({ { 7, 1.0 } }, 16);
    const Material m = fromWave (w.data(), 16, 0.0f);
    EXPECT_EQ (m.ratio[0], 1.0f);
    EXPECT_EQ (m.gain[0], 1.0f);
    expectFilledFrom (m, 1);
}

TEST (MetalWaveMaterial, WaveWithoutHarmonicsFallsBackToBar)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> zeros (128, 0.0f);
    const std::vector<float> constant (128, 0.5f);
    const std::vector<float> broken (128, nan);
    // Silence, a constant offset, NaN samples, short zero buffers and a null pointer all end in
    // the Bar fallback, whatever the stretch.
    expectBar (fromWave (zeros.data(), 128, 0.5f));
    expectBar (fromWave (constant.data(), 128, 0.5f));
    expectBar (fromWave (broken.data(), 128, 0.5f));
    expectBar (fromWave (zeros.data(), 4, 0.0f));
    expectBar (fromWave (zeros.data(), 3, 0.0f));
    expectBar (fromWave (nullptr, 128, 0.0f));
}
