#include "orvalis/wave_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using orvalis::dsp::WaveBank;

namespace
{
// Built once: construction analyses a dozen spectra.
const WaveBank& bank()
{
    static const auto b = std::make_unique<WaveBank>();
    return *b;
}

// Amplitude of harmonic h of a 128-point cycle.
double harmonic (const float* w, int h)
{
    double s = 0.0, c = 0.0;
    for (int k = 0; k < WaveBank::waveSize; ++k)
    {
        const double angle = 2.0 * M_PI * h * k / WaveBank::waveSize;
        s += w[k] * std::sin (angle);
        c += w[k] * std::cos (angle);
    }
    return 2.0 * std::hypot (s, c) / WaveBank::waveSize;
}

} // namespace

TEST (WaveBank, FamilyNames)
{
    const struct
    {
        int index;
        const char* name;
    } cases[] = {
        {0, "SINE"},      {1, "BRIGHT"},  {10, "SAW"},   {11, "BRIGHT"},     {12, "SAW"},        {16, "METAL"},
        {17, "SQUARE"},   {30, "SQUARE"}, {31, "PULSE"}, {37, "EXPERIMENT"}, {45, "EXPERIMENT"}, {46, "SOFT"},
        {50, "TRI-SAW"},  {61, "ORGAN"},  {68, "SOFT"},  {75, "ORGAN"},      {76, "EXPERIMENT"}, {77, "SPECTRUM"},
        {94, "SPECTRUM"}, {95, "NOISE"},  {96, "?"},     {-1, "?"},          {-1000, "?"},       {1 << 30, "?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ (WaveBank::familyName (c.index), c.name) << c.index;
}

TEST (WaveBank, FamilyParameters)
{
    const struct
    {
        int index;
        int parameter;
    } cases[] = {
        {0, 0},  {1, 1},   {9, 9},  {10, 11}, {11, 10}, {15, 16}, {17, 5},  {30, 31}, {31, 1}, {36, 6}, {46, 1},
        {50, 4}, {68, 13}, {61, 2}, {62, 3},  {76, 8},  {77, 1},  {83, 11}, {94, 18}, {95, 0}, {96, 0}, {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveBank::familyParameter (c.index), c.parameter) << c.index;
}

TEST (WaveBank, FortyThreeDesignedWavesInFourGroups)
{
    int counts[4] = {};
    const char* groups[4] = {"SOFT", "BRIGHT", "METAL", "EXPERIMENT"};
    for (int i = 0; i < WaveBank::numWaves; ++i)
        for (int g = 0; g < 4; ++g)
            if (std::string (WaveBank::familyName (i)) == groups[g])
                ++counts[g];
    EXPECT_EQ (counts[0], 13);
    EXPECT_EQ (counts[1], 10);
    EXPECT_EQ (counts[2], 9);
    EXPECT_EQ (counts[3], 11);
}

TEST (WaveBank, WaveZeroIsASine)
{
    const float* w = bank().wave (0);
    EXPECT_FLOAT_EQ (w[32], 1.0f);
    EXPECT_FLOAT_EQ (w[96], -1.0f);
    EXPECT_NEAR (w[0], 0.0f, 1e-6f);
    EXPECT_NEAR (w[64], 0.0f, 1e-6f);
    for (int k = 0; k < WaveBank::waveSize; ++k)
        EXPECT_NEAR (w[k], std::sin (2.0 * M_PI * k / 128.0), 1e-6) << k;
}

TEST (WaveBank, NarrowestPulseIsFourPoints)
{
    const float* w = bank().wave (31);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (w[k], 1.0f) << k;
    for (int k = 4; k < WaveBank::waveSize; ++k)
        EXPECT_NEAR (w[k], -1.0f / 31.0f, 1e-6f) << k;
}

TEST (WaveBank, EveryWaveHasZeroMeanAndUnitPeak)
{
    for (int i = 0; i < WaveBank::numWaves; ++i)
    {
        const float* w = bank().wave (i);
        double sum = 0.0;
        float peak = 0.0f;
        for (int k = 0; k < WaveBank::waveSize; ++k)
        {
            ASSERT_TRUE (std::isfinite (w[k])) << i;
            sum += w[k];
            peak = std::max (peak, std::fabs (w[k]));
        }
        EXPECT_NEAR (sum, 0.0, 1e-5) << i;
        EXPECT_EQ (peak, 1.0f) << i;
    }
}

TEST (WaveBank, SpectrumWavesAreTheSameOnEveryConstruction)
{
    const auto other = std::make_unique<WaveBank>();
    for (int i = 0; i < WaveBank::numWaves; ++i)
        EXPECT_EQ (std::memcmp (bank().wave (i), other->wave (i), sizeof (float) * WaveBank::waveSize), 0) << i;

    // The seed is the index: neighbouring SPECTRUM waves differ.
    EXPECT_NE (std::memcmp (bank().wave (77), bank().wave (78), sizeof (float) * WaveBank::waveSize), 0);
}

TEST (WaveBank, FamiliesHaveTheirHarmonics)
{
    // SAW 12 (n = 11) sums 13 harmonics at 1/h.
    EXPECT_NEAR (harmonic (bank().wave (12), 13) / harmonic (bank().wave (12), 1), 1.0 / 13.0, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (12), 14), 0.0, 1e-5);

    // SQUARE 17 (n = 1) stops at harmonic 5 and has no even ones.
    EXPECT_NEAR (harmonic (bank().wave (17), 5) / harmonic (bank().wave (17), 1), 0.2, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (17), 2), 0.0, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (17), 7), 0.0, 1e-5);

    // ORGAN 61 (n = 0) adds harmonic 2 at 0.7.
    EXPECT_NEAR (harmonic (bank().wave (61), 2) / harmonic (bank().wave (61), 1), 0.7, 1e-5);

    // SPECTRUM waves stop at harmonic 16.
    for (int i = 77; i < WaveBank::numWaves; ++i)
    {
        if (std::string (WaveBank::familyName (i)) == "SPECTRUM")
        {
            EXPECT_NEAR (harmonic (bank().wave (i), 17), 0.0, 1e-5) << i;
        }
    }
}

TEST (WaveBank, DesignedWavesFollowTheirRecipes)
{
    // BRIGHT 2: odd harmonics at 1/h only.
    EXPECT_NEAR (harmonic (bank().wave (2), 3) / harmonic (bank().wave (2), 1), 1.0 / 3.0, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (2), 2), 0.0, 1e-5);

    // SOFT 1: the fundamental and a quarter of the octave.
    EXPECT_NEAR (harmonic (bank().wave (46), 2) / harmonic (bank().wave (46), 1), 0.25, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (46), 3), 0.0, 1e-5);

    // METAL 2: partials 17..21 at 0.6 of the fundamental, nothing in between.
    for (int h = 17; h <= 21; ++h)
        EXPECT_NEAR (harmonic (bank().wave (18), h) / harmonic (bank().wave (18), 1), 0.6, 1e-5) << h;
    EXPECT_NEAR (harmonic (bank().wave (18), 5), 0.0, 1e-5);

    // EXPERIMENT 10: octaves at (5/7)^m.
    EXPECT_NEAR (harmonic (bank().wave (81), 8) / harmonic (bank().wave (81), 4), 5.0 / 7.0, 1e-5);
    EXPECT_NEAR (harmonic (bank().wave (81), 3), 0.0, 1e-5);

    // EXPERIMENT 1 is analysed from an odd function of odd symmetry: no even harmonics.
    EXPECT_NEAR (harmonic (bank().wave (37), 2), 0.0, 1e-4);
    EXPECT_GT (harmonic (bank().wave (37), 3), 0.05);
}
