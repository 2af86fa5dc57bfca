/*
 * Tests for MiniDist, a one-knob drive stage: process (x, amount) applies a gain and a wet mix
 * taken from amount through a symmetric FIR filter and a clip at clipLevel. Gain and mix are
 * cached with lastAmount, so the tests read d.gain and d.mix after a single call. The tests also
 * read the filter state (history, over, pos) to check bypass and reset. The helpers measure a
 * single harmonic of a steady sine over whole cycles, so linear gain, odd-harmonic growth and
 * bounded output can each be checked.
 */
#include "brask/mini_dist.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using brask::MiniDist;
using signal_tools::rms;

namespace
{

// With the defaults, 48 cycles in 4800 samples is exactly 100 samples per cycle, the period that
// harmonic assumes.
std::vector<double> runSine (MiniDist& d, double amplitude, double amount, double cycles = 48.0, int n = 4800)
{
    std::vector<double> out ((size_t)n);
    for (int i = 0; i < n; ++i)
        out[(size_t)i] = d.process (amplitude * std::sin (2.0 * M_PI * cycles * i / n), amount);
    return out;
}

// Magnitude of harmonic k of the sines runSine makes (100 samples per cycle), measured over
// whole cycles after the first so that the filter's start-up is left out.
double harmonic (const std::vector<double>& v, int k)
{
    double re = 0.0, im = 0.0;
    const size_t from = 100;
    // 4700 samples is 47 whole cycles, so the other harmonics cancel. Scaling by 2/n returns the
    // peak amplitude: a sine of amplitude A measures A.
    const double n = (double)(v.size() - from);
    for (size_t i = from; i < v.size(); ++i)
    {
        const double w = 2.0 * M_PI * k * (double)i / 100.0;
        re += v[i] * std::cos (w);
        im += v[i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / n;
}

} // namespace

TEST (MiniDist, FilterTapsAreSymmetricAndSumToOne)
{
    double sum = 0.0, magnitude = 0.0;
    for (int k = 0; k < MiniDist::numTaps; ++k)
    {
        EXPECT_EQ (MiniDist::taps[k], MiniDist::taps[MiniDist::numTaps - 1 - k]);
        sum += MiniDist::taps[k];
        magnitude += std::fabs (MiniDist::taps[k]);
    }
    EXPECT_NEAR (sum, 1.0, 1e-8);
    // The sum of absolute tap values is the largest factor the filter can apply to a bounded
    // signal. The full-scale test uses it as the output bound.
    EXPECT_NEAR (magnitude, 1.2703, 1e-4);
    EXPECT_EQ (MiniDist::taps[10], 0.238711562);
    EXPECT_EQ (MiniDist::clipLevel, 0.15133795227097765);
}

TEST (MiniDist, GainAndMixFollowTheCurve)
{
    struct Case
    {
        double amount, gain, mix;
    };
    // Mix grows as five times the amount up to 1 at 0.2, for example 0.1 gives 0.5. Gain starts at
    // 1 and saturates at 36.8 from amount 1, even for 1e9. The 0.65 row expects sqrt (8.78 *
    // 15.4), about 11.63.
    const Case cases[] = {
        {0.6, 8.78, 1.0},
        {0.025, 1.0, 0.125},
        {1.2, 36.8, 1.0},
        {1.0, 36.8, 1.0},
        {0.05, 1.0, 0.25},
        {0.1, 1.012, 0.5},
        {0.2, 1.096, 1.0},
        {0.3, 1.486, 1.0},
        {0.4, 2.536, 1.0},
        {0.5, 4.75, 1.0},
        {0.7, 15.4, 1.0},
        {0.85, 30.7, 1.0},
        {0.15, 1.04, 0.75},
        {1.0e9, 36.8, 1.0},
        // Halfway between 0.6 and 0.7 the log-domain interpolation gives the geometric mean.
        {0.65, std::sqrt (8.78 * 15.4), 1.0},
    };
    for (const auto& c : cases)
    {
        MiniDist d;
        // One call is enough to compute and cache the curve for this amount.
        d.process (0.1, c.amount);
        EXPECT_NEAR (d.gain, c.gain, 1e-12 * c.gain) << c.amount;
        EXPECT_NEAR (d.mix, c.mix, 1e-15) << c.amount;
        EXPECT_EQ (d.lastAmount, c.amount);
        EXPECT_EQ (MiniDist::gainFor (c.amount), d.gain);
    }
}

TEST (MiniDist, GainRisesMonotonicallyWithAmount)
{
    double previous = 0.0;
    for (int i = 0; i <= 1000; ++i)
    {
        const double g = MiniDist::gainFor (i / 1000.0);
        EXPECT_GE (g, previous) << i;
        EXPECT_TRUE (std::isfinite (g));
        previous = g;
    }
}

TEST (MiniDist, ZeroNegativeOrNanAmountBypassesExactlyAndKeepsState)
{
    // For zero, negative zero, negatives, minus infinity and NaN, the input comes back bit for
    // bit. The filter state and the cached amount from the earlier 0.5 call stay as they were.
    const double bypassAmounts[] = {0.0, -0.0, -0.5, -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
    for (double amount : bypassAmounts)
    {
        MiniDist d;
        d.process (0.3, 0.5);
        const auto history = d.history;
        const auto over = d.over;
        const int pos = d.pos;
        for (double x : {0.0, 0.123456789, -1.0, 1.0e6, 1.0e-300})
            EXPECT_EQ (d.process (x, amount), x) << amount;
        EXPECT_EQ (d.history, history);
        EXPECT_EQ (d.over, over);
        EXPECT_EQ (d.pos, pos);
        EXPECT_EQ (d.lastAmount, 0.5);
    }
}

TEST (MiniDist, QuietSignalPassesLinearlyScaledByTheGain)
{
    // Below the clip level the stage is a pure filter: a low sine comes out at gain times its level.
    for (double amount : {0.2, 0.3, 0.4})
    {
        MiniDist d;
        // The input level is chosen so that gain times amplitude is 0.05, well under clipLevel
        // (about 0.151). The RMS divided by the input RMS should then equal the gain. At these
        // amounts the mix is already 1.
        const double amplitude = 0.05 / MiniDist::gainFor (amount);
        const auto out = runSine (d, amplitude, amount);
        EXPECT_NEAR (rms (out, 100) / (amplitude / std::sqrt (2.0)), MiniDist::gainFor (amount), 0.01) << amount;
        EXPECT_LT (harmonic (out, 3), 1e-4 * harmonic (out, 1)) << amount;
    }
}

TEST (MiniDist, FullScaleInputStaysNearTheClipLevel)
{
    MiniDist d;
    // Clipped samples are at most clipLevel, and the filter can raise them by at most its absolute
    // tap sum.
    const double bound = 1.2703 * MiniDist::clipLevel;
    double peak = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        // A ±1 pattern with period 7 times a slow sine makes loud, jagged input, so the clip is
        // hit hard.
        const double x = (i % 7 < 3) ? 1.0 : -1.0;
        const double y = d.process (x * std::sin (0.01 * i), 1.0);
        peak = std::fmax (peak, std::fabs (y));
    }
    EXPECT_LE (peak, bound);
    EXPECT_GT (peak, 0.9 * MiniDist::clipLevel);
}

TEST (MiniDist, HarderDriveAddsOddHarmonics)
{
    // A driven sine squares off: the third harmonic grows with the amount, the second stays absent.
    double previousRatio = -1.0;
    for (double amount : {0.3, 0.5, 0.7, 1.0})
    {
        MiniDist d;
        const auto out = runSine (d, 0.5, amount);
        const double h1 = harmonic (out, 1);
        const double h2 = harmonic (out, 2);
        const double h3 = harmonic (out, 3);
        EXPECT_LT (h2, 1e-3 * h1) << amount;
        EXPECT_GT (h3 / h1, previousRatio) << amount;
        previousRatio = h3 / h1;
    }
    EXPECT_GT (previousRatio, 0.2);
}

TEST (MiniDist, ResetForgetsTheSignalButKeepsTheCachedCurve)
{
    MiniDist d;
    for (int i = 0; i < 50; ++i)
        d.process (0.9, 0.6);
    // Reset clears the position, history and oversampled buffers but keeps the cached amount and
    // gain. Afterwards the unit must match a fresh one sample for sample.
    d.reset();
    EXPECT_EQ (d.pos, 0);
    for (double v : d.history)
        EXPECT_EQ (v, 0.0);
    for (double v : d.over)
        EXPECT_EQ (v, 0.0);
    EXPECT_EQ (d.lastAmount, 0.6);
    EXPECT_NEAR (d.gain, 8.78, 1e-12);

    MiniDist fresh;
    for (int i = 0; i < 40; ++i)
    {
        const double x = 0.3 * std::sin (0.2 * i);
        EXPECT_EQ (d.process (x, 0.6), fresh.process (x, 0.6)) << i;
    }
}

TEST (MiniDist, OutputIsFiniteAndFlushedForAnyAmountAndFiniteInput)
{
    MiniDist d;
    uint32_t seed = 99;
    for (int i = 0; i < 20000; ++i)
    {
        // An LCG drives amounts from -0.2 to just under 2.2, covering bypass and saturation. Every
        // third input is ±1e30.
        seed = seed * 1664525u + 1013904223u;
        const double amount = ((seed >> 8) % 2400) / 1000.0 - 0.2;
        const double x = (i % 3 == 0) ? 1.0e30 * ((seed & 1) ? 1.0 : -1.0) : std::sin (0.1 * i);
        const double y = d.process (x, amount);
        ASSERT_TRUE (std::isfinite (y)) << i;
    }

    // Silence after a signal decays to exact zeros rather than subnormals.
    for (int i = 0; i < 100; ++i)
        d.process (0.0, 1.0);
    // After 100 silent samples the output is an exact zero.
    EXPECT_EQ (d.process (0.0, 1.0), 0.0);
}
