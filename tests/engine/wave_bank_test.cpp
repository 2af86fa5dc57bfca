/*
 * Checks the wave bank: the family name and parameter each index maps to, the sample values of
 * chosen waves, and their harmonic content. Every test shares one bank that bank() builds on first
 * use, so construction is paid once per run. One test builds a second bank only to compare it
 * bitwise with the shared one. Harmonic amplitudes come from harmonic(), a single-bin Fourier
 * projection over one 128-point cycle. They are mostly compared as ratios to the fundamental, so
 * the peak scaling applied to each wave cancels out.
 */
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
    // A function-local static is built on the first call, and the language makes that
    // initialisation thread-safe; every test reads this same instance until the program exits.
    static const auto b = std::make_unique<WaveBank>();
    return *b;
}

// Amplitude of harmonic h of a 128-point cycle.
double harmonic (const float* w, int h)
{
    double s = 0.0, c = 0.0;
    for (int k = 0; k < WaveBank::waveSize; ++k)
    {
        // Projects the cycle onto the sine and cosine of harmonic h; for a unit sine at h = 1, the
        // sine sum is 64 and the cosine sum is 0.
        const double angle = 2.0 * M_PI * h * k / WaveBank::waveSize;
        s += w[k] * std::sin (angle);
        c += w[k] * std::cos (angle);
    }
    // Scaling by 2/N turns the projection into peak amplitude: 2 × 64 / 128 = 1 for a unit sine.
    // Because hypot combines both parts, the result does not depend on the wave's phase.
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
    // Index 96, the negative indices and 1 << 30 all lie outside the named range, and each expects
    // "?".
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
    // The parameter does not rise with the index (10 gives 11 while 11 gives 10), and indices
    // outside the named range give 0.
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
    // 13 + 10 + 9 + 11 = 43 designed waves across the four groups.
    EXPECT_EQ (counts[0], 13);
    EXPECT_EQ (counts[1], 10);
    EXPECT_EQ (counts[2], 9);
    EXPECT_EQ (counts[3], 11);
}

TEST (WaveBank, WaveZeroIsASine)
{
    const float* w = bank().wave (0);
    // Point 32 is a quarter of the 128-point cycle, so sin(π/2) = 1 exactly; point 96 is three
    // quarters, giving -1.
    EXPECT_FLOAT_EQ (w[32], 1.0f);
    EXPECT_FLOAT_EQ (w[96], -1.0f);
    EXPECT_NEAR (w[0], 0.0f, 1e-6f);
    EXPECT_NEAR (w[64], 0.0f, 1e-6f);
    for (int k = 0; k < WaveBank::waveSize; ++k)
        EXPECT_NEAR (w[k], std::sin (2.0 * M_PI * k / 128.0), 1e-6) << k;
}

TEST (WaveBank, NarrowestPulseIsFourPoints)
{
    // A raw four-point pulse of height 1 has mean 4/128 = 1/32. Removing the mean leaves 31/32 and
    // -1/32, and dividing by the peak 31/32 gives 1 and -1/31, as checked below.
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
        // The 128 float samples are summed in double, so only rounding is left, hence the 1e-5
        // tolerance on the mean.
        EXPECT_NEAR (sum, 0.0, 1e-5) << i;
        // Exact equality: peak scaling must put the largest magnitude on 1.0f itself, not just
        // near it.
        EXPECT_EQ (peak, 1.0f) << i;
    }
}

TEST (WaveBank, SpectrumWavesAreTheSameOnEveryConstruction)
{
    // A fresh bank must match the shared one bit for bit, so any randomness in construction has to
    // come from fixed seeds.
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
    // A sum that stops at harmonic 13 leaves bin 14 empty.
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
        // The loop filters by name, so index 95 (NOISE) is skipped.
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
    // Bin 5 lies between the fundamental and the partials at 17..21, and must stay empty.
    EXPECT_NEAR (harmonic (bank().wave (18), 5), 0.0, 1e-5);

    // EXPERIMENT 10: octaves at (5/7)^m.
    EXPECT_NEAR (harmonic (bank().wave (81), 8) / harmonic (bank().wave (81), 4), 5.0 / 7.0, 1e-5);
    // Energy sits only on octaves such as 4 and 8, so harmonic 3 must be empty.
    EXPECT_NEAR (harmonic (bank().wave (81), 3), 0.0, 1e-5);

    // EXPERIMENT 1 is analysed from an odd function of odd symmetry: no even harmonics.
    EXPECT_NEAR (harmonic (bank().wave (37), 2), 0.0, 1e-4);
    // This lower bound shows the wave has real odd-harmonic content, so the zero at harmonic 2 is
    // not just silence.
    EXPECT_GT (harmonic (bank().wave (37), 3), 0.05);
}

TEST (WaveBank, PointsWorkedOutFromTheRecipes)
{
    // Points 0, 5, 17, 40, 77, 100 and 127 of family and designed waves (SAW 11 harmonics,
    // TRI-SAW 4/14, ORGAN with harmonic 6, the seeded SPECTRUM 80, BRIGHT 5, SOFT 12 and the
    // analysed METAL 5 and EXPERIMENT 11), after mean removal and peak scaling, from an
    // independent double-precision calculation.
    struct Case
    {
        int wave;
        double points[7];
    };
    const Case cases[] = {
        {5, {0.0, 1.0, 0.47244180415411796, 0.24418584338818683, -0.12692005459892453, -0.35267941920231033, -0.7977872497355978}},
        {10, {0.0, 1.0, 0.7349754825170026, 0.3696649013076462, -0.20966460282529192, -0.5555628800492427, -0.3094601321170637}},
        {23, {0.0, 0.9382955129865888, 0.7297949537623072, 0.8452091123316671, 0.9896613020145926, 0.6475275572331607, -0.404007059954362}},
        {50, {-1.0, -0.8657718120805369, -0.5436241610738255, 0.07382550335570472, 0.4854586129753915, 0.07382550335570472, -0.40939597315436244}},
        {65, {0.0, 0.5637677581584629, 0.04265589044889637, 0.2573438140281759, -0.6238670471949143, -0.9765041487151234, -0.15136072345963736}},
        {67, {-0.4529863207447707, -0.11223144704118161, 0.6198461721419064, 0.88829267796912, -0.46774811358617296, -0.467569212935519, -0.4717235106263148}},
        {80, {0.8632497634882689, 0.34737507332612094, 0.2028406341923208, -0.2515210505439117, -0.1962662807333306, 0.28811366657134013, 0.6137988023293203}},
        {83, {-0.44532426142440473, -0.9535032076866553, -0.5771178349633566, -0.13161460705019934, 0.7090576891604425, 0.31697829153363033, 0.08280374062799073}},
    };
    // The seven sample positions, one for each column of points in a case.
    const int at[] = {0, 5, 17, 40, 77, 100, 127};
    for (const auto& c : cases)
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR (bank().wave (c.wave)[at[j]], c.points[j], 2e-6) << "wave " << c.wave << " point " << at[j];
}
