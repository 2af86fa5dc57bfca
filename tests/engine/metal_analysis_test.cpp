/*
 * Checks analyze, which takes mono samples, a sample rate, a low and a high band edge in Hz and a
 * time in seconds. It returns an Analysis holding the onset time, the number of modes found and a
 * Material with a base frequency, a base decay and per-mode ratio, decay and gain. strike
 * synthesises decaying sine partials behind optional silence, heardLevel predicts the gain a
 * partial should get, and expectBar checks the result that failing calls give. The tests push the
 * analysis through several rates, one-frame inputs, close peaks, decay limits, silence, empty
 * bands, bad rates, overloud samples and non-finite samples.
 */
#include "metal/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace klonkar::metal;

namespace
{
// One synthetic sine partial for strike.
struct Partial
{
    // t60 is the time in seconds over which strike lets the partial's amplitude fall by a factor
    // of 1000, that is 60 dB.
    double hz, level, t60; // t60 <= 0: no decay
};

// Returns silence * rate zero samples followed by seconds * rate samples of the summed partials,
// so the true onset sits at exactly silence seconds; 0.1 s at 48000 Hz gives 4800 leading zeros.
std::vector<float> strike (const std::vector<Partial>& partials, double rate, double seconds, double silence = 0.0)
{
    const auto lead = (size_t) (silence * rate);
    std::vector<float> x (lead + (size_t) (seconds * rate), 0.0f);
    for (size_t i = lead; i < x.size(); ++i)
    {
        // Time restarts at zero at the onset, so every partial begins there at phase zero and full
        // level.
        const double t = (double) (i - lead) / rate;
        double s = 0.0;
        for (const auto& p : partials)
            s += p.level * (p.t60 > 0.0 ? std::exp (-6.907755 * t / p.t60) : 1.0) * std::sin (2.0 * M_PI * p.hz * t);
        x[i] = (float) (0.5 * s);
    }
    return x;
}

// What the analysis hears of a partial's level: its magnitude summed over the
// Hann-windowed frames of the first 0.15 s, which a faster decay makes smaller.
double heardLevel (const Partial& p, double rate)
{
    // Per-sample decay rate: exp(-alpha * j) is the envelope j samples after a frame starts. It
    // divides by t60, so p.t60 must be positive.
    const double alpha = 6.907755 / (p.t60 * rate);
    double inFrame = 0.0;
    // Sums the Hann window over a 4096-sample frame, weighted by the decay inside it: what one
    // frame collects from a unit-level partial.
    for (int j = 0; j < 4096; ++j)
        inFrame += (0.5 - 0.5 * std::cos (2.0 * M_PI * j / 4095.0)) * std::exp (-alpha * j);
    // Frames start every 1024 samples within the first 0.15 s. At 48000 Hz, 0.15 * 48000 / 1024 =
    // 7.03 truncates to 7, and the frame at zero makes 8.
    const int frames = (int) (0.15 * rate / 1024.0) + 1;
    double sum = 0.0;
    // Each later frame starts 1024 samples further into the decay, so its share is the envelope at
    // its start; the loop sums that geometric series.
    for (int f = 0; f < frames; ++f)
        sum += std::exp (-alpha * 1024.0 * f);
    // Level times the per-frame weight times the frame sum; the test compares the square root of
    // ratios of these with the reported gains.
    return p.level * inFrame * sum;
}

// The result that failing calls must give: no modes, the per-mode tables of the built-in Bar
// material, and zero base frequency and base decay.
void expectBar (const Analysis& a)
{
    const Material bar = material (MaterialId::Bar, 1);
    EXPECT_EQ (a.modes, 0);
    for (int k = 0; k < numModes; ++k)
    {
        EXPECT_EQ (a.material.ratio[k], bar.ratio[k]);
        EXPECT_EQ (a.material.decay[k], bar.decay[k]);
        EXPECT_EQ (a.material.gain[k], bar.gain[k]);
    }
    EXPECT_EQ (a.material.baseHz, 0.0f);
    EXPECT_EQ (a.material.baseDecay, 0.0f);
}
} // namespace

TEST (MetalAnalysis, RecoversTheModesOfASyntheticStrike)
{
    // Ratios 1, 2.32, 4.25 and 6.63 of 310 Hz, each higher partial quieter and shorter, so their
    // order by level matches their order by frequency.
    const std::vector<Partial> partials = {
        { 310.0, 1.0, 2.0 }, { 310.0 * 2.32, 0.6, 1.2 }, { 310.0 * 4.25, 0.4, 0.8 }, { 310.0 * 6.63, 0.25, 0.5 }
    };

    // Each of the three rates changes how many Hz one spectrum bin and one frame step span.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto x = strike (partials, rate, 3.0, 0.1);
        const Analysis a = analyze (x, rate, 40.0f, 12000.0f, 2.5f);

        ASSERT_EQ (a.modes, 4) << rate;
        // The onset must fall within 1 ms of the 0.1 s of leading silence.
        EXPECT_NEAR (a.onset, 0.1, 0.001);
        const Material& m = a.material;
        EXPECT_NEAR (m.baseHz, 310.0, 0.5);
        // The base decay is mode 0's t60, here 2.0 s.
        EXPECT_NEAR (m.baseDecay, 2.0, 0.15);

        for (int k = 0; k < 4; ++k)
        {
            // Ratios are frequencies divided by the base frequency, with 0.3 % allowed error.
            EXPECT_NEAR (m.ratio[k], partials[(size_t) k].hz / 310.0, 0.003 * m.ratio[k]) << k;
            // Decays are stored relative to the base decay: the second partial's 1.2 s becomes 1.2
            // / 2.0 = 0.6.
            EXPECT_NEAR (m.decay[k], partials[(size_t) k].t60 / 2.0, 0.06) << k;
        }

        // Mode 0 is the reference for ratios and gains, so both are exactly 1.
        EXPECT_EQ (m.ratio[0], 1.0f);
        EXPECT_EQ (m.gain[0], 1.0f);
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_LT (m.gain[k], m.gain[k - 1]);
            // A faster decay lowers heardLevel, so the expected gain lies below the square root of
            // the plain level ratio.
            const double expected = std::sqrt (heardLevel (partials[(size_t) k], rate) / heardLevel (partials[0], rate));
            EXPECT_NEAR (m.gain[k], expected, 0.08 * expected) << k; // the peak bin may sit off the partial
        }

        // Modes that were not found are filled in: each ratio is 1.07 times the one before, with
        // decay 0.1 and gain 0, so they stay silent.
        for (int k = 4; k < numModes; ++k)
        {
            EXPECT_EQ (m.ratio[k], m.ratio[k - 1] * 1.07f);
            EXPECT_EQ (m.decay[k], 0.1f);
            EXPECT_EQ (m.gain[k], 0.0f);
        }
    }
}

TEST (MetalAnalysis, PureSineGivesOneModeAndFilledRest)
{
    // A t60 of zero gives a constant sine with no decay to measure.
    const auto x = strike ({ { 1000.0, 1.0, 0.0 } }, 48000.0, 3.0);
    const Analysis a = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);

    ASSERT_EQ (a.modes, 1);
    EXPECT_NEAR (a.material.baseHz, 1000.0, 0.5);
    EXPECT_EQ (a.material.baseDecay, 5.0f); // no measurable fall: twice the seconds
    EXPECT_EQ (a.material.ratio[0], 1.0f);
    // Mode 0's decay equals the base decay, so its relative decay is 1.
    EXPECT_EQ (a.material.decay[0], 1.0f);
    EXPECT_EQ (a.material.gain[0], 1.0f);
    // The fill starts right after mode 0, so ratio 1 is followed by 1.07 and then 1.07 squared.
    EXPECT_EQ (a.material.ratio[1], 1.07f);
    EXPECT_EQ (a.material.ratio[2], 1.07f * 1.07f);
    for (int k = 1; k < numModes; ++k)
    {
        EXPECT_EQ (a.material.gain[k], 0.0f);
        EXPECT_EQ (a.material.decay[k], 0.1f);
    }

    // With 1.0 as the time argument the undecaying mode gets 2.0 s, so the value tracks that
    // argument at twice its size.
    EXPECT_EQ (analyze (x, 48000.0, 40.0f, 12000.0f, 1.0f).material.baseDecay, 2.0f);
}

TEST (MetalAnalysis, ShortestInputIsOneFrame)
{
    // One second of the sine, cut to 4096 samples: the length of one analysis frame.
    auto x = strike ({ { 1000.0, 1.0, 0.0 } }, 48000.0, 1.0);
    x.resize (4096);
    const Analysis a = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (a.modes, 1);
    EXPECT_EQ (a.material.baseDecay, 0.08f); // a single frame cannot show a decay

    // One sample short of a frame the analysis fails, with the Bar result and an onset of 0.
    x.resize (4095);
    expectBar (analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f));
    EXPECT_EQ (analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f).onset, 0.0f);
}

TEST (MetalAnalysis, PeaksCloserThanThreePercentAreOneMode)
{
    struct Case
    {
        double apart;
        int modes;
    };

    // The second partial lies 2 %, 2.5 %, 4 % or 10 % above 4000 Hz. The first two must merge into
    // one mode and the last two must stay apart. At 48000 Hz a bin spans about 11.7 Hz, so even
    // the 80 Hz of the 2 % gap is several bins wide, and the merge comes from the rule rather than
    // from resolution.
    for (const auto c : { Case { 1.02, 1 }, Case { 1.025, 1 }, Case { 1.04, 2 }, Case { 1.1, 2 } })
    {
        const auto x = strike ({ { 4000.0, 1.0, 1.5 }, { 4000.0 * c.apart, 0.5, 1.5 } }, 48000.0, 2.0);
        const Analysis a = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);
        ASSERT_EQ (a.modes, c.modes) << c.apart;
        EXPECT_NEAR (a.material.baseHz, 4000.0, 2.0) << c.apart; // the louder one stays
        if (c.modes == 2)
            EXPECT_NEAR (a.material.ratio[1], c.apart, 0.002);
    }
}

TEST (MetalAnalysis, DecayLimits)
{
    // A very slow fall is clamped to 12 s; a mode gone within two frames gets 0.08 s.
    const auto x = strike ({ { 500.0, 1.0, 20.0 }, { 3000.0, 20.0, 0.04 } }, 48000.0, 3.0);
    const Analysis a = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (a.modes, 2);
    // The 20 s t60 exceeds the 12 s limit and is clamped to it.
    EXPECT_EQ (a.material.baseDecay, 12.0f);
    EXPECT_EQ (a.material.decay[0], 1.0f);
    // The 3000 Hz partial starts twenty times louder but falls 60 dB in 0.04 s. It still ends up
    // as mode 1, with its decay raised to 0.08 s and stored relative to the 12 s base.
    EXPECT_EQ (a.material.decay[1], 0.08f / 12.0f);

    // For this input no mode's relative decay exceeds 1.
    for (int k = 0; k < numModes; ++k)
        EXPECT_LE (a.material.decay[k], 1.0f);
}

TEST (MetalAnalysis, SilenceFails)
{
    // Silence of one frame, of one second and of just over four seconds at 48000 Hz all fail the
    // same way.
    for (const size_t n : { (size_t) 4096, (size_t) 48000, (size_t) 200000 })
    {
        const std::vector<float> zeros (n, 0.0f);
        const Analysis a = analyze (zeros, 48000.0, 40.0f, 12000.0f, 2.5f);
        expectBar (a);
        EXPECT_EQ (a.onset, 0.0f);
    }
}

TEST (MetalAnalysis, EmptyBandFailsButKeepsTheOnset)
{
    const auto x = strike ({ { 1000.0, 1.0, 1.0 } }, 48000.0, 1.0, 0.05);
    // The low edge, 5000 Hz, lies above the high edge, 1000 Hz, so no frequency is inside the
    // band.
    const Analysis a = analyze (x, 48000.0, 5000.0f, 1000.0f, 2.5f);
    expectBar (a);
    // The onset is still found at the end of the 0.05 s of silence, so it does not depend on the
    // band.
    EXPECT_NEAR (a.onset, 0.05, 0.001);
}

TEST (MetalAnalysis, BadRatesFail)
{
    const auto x = strike ({ { 1000.0, 1.0, 1.0 } }, 48000.0, 1.0);
    // Zero, negative, NaN and infinite rates each give the Bar result.
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity() })
        expectBar (analyze (x, rate, 40.0f, 12000.0f, 2.5f));
}

TEST (MetalAnalysis, LowRatesStayInsideTheSpectrum)
{
    struct Case
    {
        double rate, hz;
    };

    // Up to the top bin of the band, where the peak test looks two bins past its bin.
    for (const auto c : { Case { 24000.0, 11000.0 }, Case { 24000.0, 2046 * 24000.0 / 4096 },
                          Case { 22050.0, 2046 * 22050.0 / 4096 }, Case { 16000.0, 2046 * 16000.0 / 4096 },
                          Case { 8000.0, 2046 * 8000.0 / 4096 }, Case { 8000.0, 3993.0 }, Case { 8000.0, 500.0 } })
    {
        // 2046 * rate / 4096 is the centre of bin 2046 of a 4096-point transform, and two bins
        // past it is bin 2048, the Nyquist bin. 3993 Hz at 8000 Hz also sits just below Nyquist,
        // and the 12000 Hz band top lies above Nyquist for every rate here.
        const auto x = strike ({ { c.hz, 1.0, 1.0 } }, c.rate, 2.0);
        const Analysis a = analyze (x, c.rate, 40.0f, 12000.0f, 2.5f);
        ASSERT_EQ (a.modes, 1) << c.rate << " " << c.hz;
        // The tolerance is the width of two bins.
        EXPECT_NEAR (a.material.baseHz, c.hz, 2.0 * c.rate / 4096);
    }

    // Noise has peaks right up to the last bins.
    std::mt19937 gen (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (const double rate : { 8000.0, 16000.0, 22050.0 })
    {
        // Two seconds of uniform noise.
        std::vector<float> noise ((size_t) (rate * 2.0));
        for (auto& s : noise)
            s = dist (gen);
        const Analysis a = analyze (noise, rate, 40.0f, 12000.0f, 2.5f);
        // Noise offers enough peaks to fill all twelve modes.
        EXPECT_EQ (a.modes, 12);
        for (int k = 0; k < numModes; ++k)
        {
            EXPECT_TRUE (std::isfinite (a.material.ratio[k]));
            // No mode may lie above the Nyquist frequency.
            EXPECT_LE (a.material.ratio[k] * a.material.baseHz, rate / 2);
        }
    }
}

TEST (MetalAnalysis, TwelveModesAtMost)
{
    std::vector<Partial> partials;
    // Twenty partials, each 1.21 times the one before and 0.04 quieter: from 200 Hz up to about
    // 7480 Hz, all inside the band, with levels from 1 down to 0.24.
    for (int i = 0; i < 20; ++i)
        partials.push_back ({ 200.0 * std::pow (1.21, i), 1.0 - 0.04 * i, 1.0 });
    const auto x = strike (partials, 48000.0, 2.5);
    const Analysis a = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (a.modes, 12);
    EXPECT_NEAR (a.material.baseHz, 200.0, 1.0); // the twelve loudest are the lowest
    for (int k = 1; k < numModes; ++k)
        EXPECT_NEAR (a.material.ratio[k], std::pow (1.21, k), 0.003 * a.material.ratio[k]);
}

TEST (MetalAnalysis, SoundsBeyondFullScaleAreMeasuredAsIfNormalised)
{
    const std::vector<Partial> partials = { { 310.0, 1.0, 2.0 }, { 310.0 * 2.32, 0.6, 1.2 } };
    const auto x = strike (partials, 48000.0, 2.0, 0.05);
    const Analysis plain = analyze (x, 48000.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (plain.modes, 2);

    // 1e37 times louder: the float spectra of the raw samples would overflow.
    auto loud = x;
    // After scaling, the samples are still finite floats, but squaring or summing them in float
    // would not stay finite.
    for (auto& v : loud)
        v *= 1.0e37f;

    // The result must match the plain analysis: the onset exactly, everything else within small
    // tolerances.
    const Analysis a = analyze (loud, 48000.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (a.modes, 2);
    EXPECT_EQ (a.onset, plain.onset);
    EXPECT_NEAR (a.material.baseHz, plain.material.baseHz, 1.0e-3f);
    EXPECT_NEAR (a.material.baseDecay, plain.material.baseDecay, 1.0e-3f);

    for (int k = 0; k < numModes; ++k)
    {
        EXPECT_NEAR (a.material.ratio[k], plain.material.ratio[k], 1.0e-5f) << k;
        EXPECT_NEAR (a.material.decay[k], plain.material.decay[k], 1.0e-4f) << k;
        EXPECT_NEAR (a.material.gain[k], plain.material.gain[k], 1.0e-5f) << k;
    }
}

TEST (MetalAnalysis, HugeAndNonFiniteSamplesGiveAFiniteMaterial)
{
    const auto x = strike ({ { 440.0, 1.0, 1.0 }, { 1210.0, 0.5, 0.6 } }, 44100.0, 2.0);

    // Every 1000th sample at the edge of the float range, or not a number at all.
    for (const float spike :
         { 3.4e38f, 1.0e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (spike);
        auto spiky = x;
        // Every 1000th sample gets the spike, with alternating sign.
        for (size_t i = 0; i < spiky.size(); i += 1000)
            spiky[i] = (i / 1000) % 2 == 0 ? spike : -spike;

        const Analysis a = analyze (spiky, 44100.0, 40.0f, 12000.0f, 2.5f);
        // At least one mode must still be found.
        ASSERT_GE (a.modes, 1);
        const Material& m = a.material;
        EXPECT_TRUE (std::isfinite (m.baseHz) && m.baseHz > 0.0f);
        EXPECT_TRUE (std::isfinite (m.baseDecay) && m.baseDecay > 0.0f);

        for (int k = 0; k < numModes; ++k)
        {
            // Despite the spikes, ratios stay finite and at least 1, relative decays stay in (0,
            // 1] and gains stay in [0, 1].
            EXPECT_TRUE (std::isfinite (m.ratio[k]) && m.ratio[k] >= 1.0f) << k;
            EXPECT_TRUE (m.decay[k] > 0.0f && m.decay[k] <= 1.0f) << k;
            EXPECT_TRUE (m.gain[k] >= 0.0f && m.gain[k] <= 1.0f) << k;
        }
    }

    // Values that are not finite are silence: the same material as zeros in their place.
    auto holes = x;
    auto zeros = x;
    for (const size_t i : { (size_t) 3, (size_t) 5000, (size_t) 20000 })
    {
        // Sample 5000 becomes negative infinity and samples 3 and 20000 become NaN; the zeros copy
        // holds 0 at the same places.
        holes[i] = i == 5000 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
        zeros[i] = 0.0f;
    }
    holes[7000] = std::numeric_limits<float>::infinity();
    zeros[7000] = 0.0f;

    const Analysis a = analyze (holes, 44100.0, 40.0f, 12000.0f, 2.5f);
    const Analysis b = analyze (zeros, 44100.0, 40.0f, 12000.0f, 2.5f);
    ASSERT_EQ (a.modes, b.modes);
    EXPECT_EQ (a.onset, b.onset);
    // memcmp compares every byte of the two materials, which is stricter than float equality: it
    // would also catch a differing sign of zero.
    EXPECT_EQ (std::memcmp (&a.material, &b.material, sizeof (Material)), 0);
}
