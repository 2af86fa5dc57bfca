/*
 * Tests the chorus effect through its three calls, prepare, setParameters and process, and through
 * the public state they leave behind. Some tests read the lookup tables and parameter mappings
 * directly. Others feed impulse trains through makeChorus instances and use impulseTrain to
 * measure each echo's weight and delay. Later tests also change fields such as mixTarget between
 * process calls, or step one sample at a time, to watch glides, voice fades and LFO phases as they
 * happen.
 */
#include "orvalis/chorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using orvalis::dsp::VsChorus;

namespace
{
// Builds a heap instance, prepared at sr and then given its first settings. The second test shows
// that this first setParameters after prepare snaps each value at once instead of gliding to it.
std::unique_ptr<VsChorus> makeChorus (double sr, float rate, float depth, float mix, float type)
{
    auto c = std::make_unique<VsChorus>();
    c->prepare (sr);
    c->setParameters (rate, depth, mix, type);
    return c;
}

// Measurement of one window. sum is the left-channel total, so one inverted voice gives about -1.
// centre is the echo's delay in samples.
struct Echo
{
    double sum = 0.0;    // left
    double centre = 0.0; // mean of the left and right centroids, samples after the impulse
};

// Feeds one impulse every `spacing` samples, `lead` samples into each window, and
// returns the weight and centroid of each window's echoes. The mean of the two
// sides cancels the stereo drift, which pulls them apart symmetrically.
std::vector<Echo> impulseTrain (VsChorus& c, int spacing, int count, int lead = 100)
{
    // Both channels get the same impulses, because r is copied from l only after it is filled. Any
    // difference between the sides therefore comes from the chorus.
    std::vector<float> l ((size_t)spacing * (size_t)count, 0.0f), r;
    for (int k = 0; k < count; ++k)
        l[(size_t)(k * spacing + lead)] = 1.0f;
    r = l;
    c.process (l.data(), r.data(), (int)l.size());

    std::vector<Echo> echoes;
    for (int k = 0; k < count; ++k)
    {
        // Each window keeps a sum and a first moment for each channel, measured from the impulse
        // as (i - lead). For example, one echo of -1 at i = 1180 with lead 100 gives a moment of
        // -1080 and a sum of -1, so the centroid is 1080 samples.
        double sums[2] = {}, weighted[2] = {};
        for (int i = 0; i < spacing; ++i)
        {
            const size_t at = (size_t)(k * spacing + i);
            sums[0] += l[at];
            sums[1] += r[at];
            weighted[0] += l[at] * (i - lead);
            weighted[1] += r[at] * (i - lead);
        }
        // Dividing each side's moment by that side's own sum cancels the sign of an inverted echo,
        // so the centroid stays positive.
        echoes.push_back ({sums[0], 0.5 * (weighted[0] / sums[0] + weighted[1] / sums[1])});
    }
    return echoes;
}
} // namespace

TEST (Chorus, TablesHoldTheirExactValues)
{
    VsChorus c;
    // The sine table covers one cycle in 8192 steps. Entry 2048 is the quarter-cycle peak, and
    // entry 8192 repeats entry 0 as a guard.
    EXPECT_EQ (c.sineTable[0], 0.0f);
    EXPECT_FLOAT_EQ (c.sineTable[2048], 1.0f);
    EXPECT_EQ (c.sineTable[8192], c.sineTable[0]);
    // The exp table spans 0.25 to 4 over indices 0 to 8190, with 1.0 at the midpoint, 4095.
    EXPECT_FLOAT_EQ (c.expTable[0], 0.25f);
    EXPECT_FLOAT_EQ (c.expTable[4095], 1.0f);
    EXPECT_FLOAT_EQ (c.expTable[8190], 4.0f);

    const float rates[] = {0.0001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
    const float depths[] = {0.0001f, 0.001f, 0.01f, 0.02f, 0.05f, 0.07f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    for (int i = 0; i <= 10; ++i)
    {
        // Both mappings are checked at every tenth of the 0 to 1 parameter range, to within 1e-6.
        EXPECT_NEAR (VsChorus::rateFromParam ((float)i * 0.1f), rates[i], 1e-6f) << i;
        EXPECT_NEAR (VsChorus::depthFromParam ((float)i * 0.1f), depths[i], 1e-6f) << i;
    }
    EXPECT_NEAR (VsChorus::rateFromParam (0.55f), 0.45f, 1e-6f);
    // Parameters outside 0 to 1 clamp to the table ends: 0.0001 and 1.0 for rate, 0.0001 and 0.5
    // for depth.
    EXPECT_EQ (VsChorus::rateFromParam (-1.0f), 0.0001f);
    EXPECT_EQ (VsChorus::rateFromParam (7.0f), 1.0f);
    EXPECT_EQ (VsChorus::depthFromParam (-1.0f), 0.0001f);
    EXPECT_EQ (VsChorus::depthFromParam (3.0f), 0.5f);

    EXPECT_EQ (VsChorus::typeFromParam (0.05f), 0);
    EXPECT_EQ (VsChorus::typeFromParam (0.45f), 1);
    EXPECT_EQ (VsChorus::typeFromParam (0.85f), 2);
    // These two values sit at the edges between types, and each already maps to the higher type.
    EXPECT_EQ (VsChorus::typeFromParam (0.23333335f), 1);
    EXPECT_EQ (VsChorus::typeFromParam (0.56666666f), 2);
}

TEST (Chorus, FirstSettingsSnapAndRatesFollowTheVoices)
{
    auto c = makeChorus (48000.0, 1.0f, 1.0f, 1.0f, 0.85f);
    // With every parameter at 1, the first call snaps everything: base delay 20, depth at its 0.5
    // ceiling, and dry at 0 under full mix.
    EXPECT_EQ (c->base, 20.0f);
    EXPECT_EQ (c->depth, 0.5f);
    EXPECT_EQ (c->mix, 1.0f);
    EXPECT_EQ (c->dry, 0.0f);
    EXPECT_EQ (c->gainB, 1.0f);
    EXPECT_EQ (c->gainC, 1.0f);
    // Voices B and C run at the set rate times 1/sqrt 2 and 1/(2 sqrt 2), which at rate 1 gives
    // 1.0, 0.7071 and 0.3536.
    EXPECT_FLOAT_EQ (c->lfoA.rate, 1.0f);
    EXPECT_FLOAT_EQ (c->lfoB.rate, 0.707106f);
    EXPECT_FLOAT_EQ (c->lfoC.rate, 0.353553f);
    EXPECT_EQ (c->driftDepth, 0.05f);
    EXPECT_EQ (c->drift.rate, 0.02f);

    // A later call changes the LFO rate at once, but depth keeps its old value until process
    // glides it toward the new one.
    c->setParameters (0.0f, 0.0f, 1.0f, 0.85f);
    EXPECT_FLOAT_EQ (c->lfoA.rate, 0.0001f);
    EXPECT_EQ (c->depth, 0.5f) << "later settings glide in process, not here";
}

TEST (Chorus, TypeOneIsOneInvertedVoiceAtTheBaseDelayPlusDrift)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        // Depth 0 keeps the multiplier at 1; the drift starts at 2.5 ms on both sides.
        auto c = makeChorus (sr, 0.5f, 0.0f, 1.0f, 0.05f);
        // Impulses arrive every 60 ms. With lead 100, the echo near 22.5 ms always lands inside
        // its own window.
        const int spacing = (int)(0.06 * sr);
        for (const auto& e : impulseTrain (*c, spacing, 5))
        {
            // Type 0.05 gives one inverted voice, so each window's left weight is -1 at every
            // sample rate.
            EXPECT_NEAR (e.sum, -1.0, 1e-3) << sr;
            // The B-spline read is centred half a sample behind the delay.
            // Depth 0 is the table floor of 0.0001: a swing of 0.014 %.
            EXPECT_NEAR (e.centre, 22.5 * sr / 1000.0 + 0.5, 0.0003 * 20.0 * sr / 1000.0) << sr;
        }
    }
}

TEST (Chorus, MixZeroPassesTheInputExactly)
{
    // Full depth, three voices, yet zero mix. The output must match the input bit for bit, so the
    // wet path has to add exactly nothing.
    auto c = makeChorus (48000.0, 0.7f, 1.0f, 0.0f, 0.85f);
    std::vector<float> l (4000), r (4000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = std::sin ((float)i * 0.05f);
        r[i] = std::cos ((float)i * 0.031f);
    }
    auto l0 = l, r0 = r;
    c->process (l.data(), r.data(), (int)l.size());
    // Comparing the vectors checks every sample for exact equality, not within a tolerance.
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (Chorus, ModesAddVoicesThatFadeInOverTenMilliseconds)
{
    struct Case
    {
        float type;
        double voices;
    };
    for (const Case& k : {Case{0.05f, 1.0}, Case{0.45f, 2.0}, Case{0.85f, 3.0}})
    {
        auto c = makeChorus (48000.0, 0.5f, 0.5f, 1.0f, k.type);
        // Each window is 3000 samples, 62.5 ms at 48 kHz. The summed left weight counts the
        // voices, since each one is inverted.
        for (const auto& e : impulseTrain (*c, 3000, 4))
            EXPECT_NEAR (e.sum, -k.voices, 0.03) << k.type; // the moving delays stretch each echo a little
    }

    auto c = makeChorus (48000.0, 0.5f, 0.5f, 1.0f, 0.05f);
    std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
    // Processing 100 samples first makes the next setParameters a later change, so the new voices
    // glide in rather than snap.
    c->process (l.data(), r.data(), 100);
    c->setParameters (0.5f, 0.5f, 1.0f, 0.85f);
    int samples = 0;
    // The 1000-sample cap ends the loop even if the fade never reaches 1. The expected 480 samples
    // is 10 ms at 48 kHz.
    while (c->gainC < 1.0f && samples < 1000)
    {
        c->process (l.data(), r.data(), 1);
        ++samples;
        // Voices B and C fade together, sample by sample.
        EXPECT_FLOAT_EQ (c->gainB, c->gainC);
    }
    EXPECT_NEAR (samples, 480, 1);
}

// Type I, fully wet, one impulse every 60 ms: each echo's centroid traces the
// delay curve. The mean of the left and right reads cancels the stereo drift,
// leaving 20 ms x 2^(2 depth sin) + 2.5 ms, whose swing and period show the
// depth and the rate.
TEST (Chorus, DepthAndRateShapeTheDelayCurve)
{
    struct Case
    {
        float rateParam, depthParam;
    };
    for (double sr : {48000.0, 96000.0})
    {
        for (const Case& k : {Case{1.0f, 1.0f}, Case{1.0f, 0.6f}, Case{0.8f, 0.8f}, Case{0.75f, 0.4f}})
        {
            auto c = makeChorus (sr, k.rateParam, k.depthParam, 1.0f, 0.05f);
            const int spacing = (int)(0.06 * sr);
            const double rate = VsChorus::rateFromParam (k.rateParam);
            const double depth = VsChorus::depthFromParam (k.depthParam);
            // Enough windows to cover three LFO periods. At 1 Hz and 48 kHz, 3 s divided by
            // 2880-sample windows gives 50 echoes.
            const int count = (int)(3.0 / rate * sr / spacing);
            std::vector<double> t, y;
            int e = 0;
            for (const auto& echo : impulseTrain (*c, spacing, count))
            {
                // Removes the half-sample read offset, converts to ms, then takes off the 2.5 ms
                // drift.
                const double ms = (echo.centre - 0.5) / (sr / 1000.0) - 2.5;
                // Each point is placed at its echo's absolute time: window start plus centroid, in
                // seconds.
                t.push_back ((e++ * spacing + echo.centre) / sr);
                // log2(ms / 20) / (2 depth) recovers the LFO sine itself, so the ideal curve has
                // amplitude 1 and offset 0. For example, depth 0.5 and 40 ms give log2(2) / 1 = 1.
                y.push_back (std::log2 (ms / 20.0) / (2.0 * depth));
            }

            // Least-squares fit of a sin + b cos + offset at the nominal rate.
            double m[3][4] = {};
            // Builds the 3x3 normal equations for the fit, with the right-hand side in column 3.
            for (size_t i = 0; i < t.size(); ++i)
            {
                const double row[3] = {std::sin (2.0 * M_PI * rate * t[i]), std::cos (2.0 * M_PI * rate * t[i]), 1.0};
                for (int a = 0; a < 3; ++a)
                {
                    for (int b = 0; b < 3; ++b)
                        m[a][b] += row[a] * row[b];
                    m[a][3] += row[a] * y[i];
                }
            }
            // Gauss-Jordan elimination without pivoting. Afterwards m is diagonal, so each
            // coefficient is its right-hand entry divided by its pivot.
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q)
                    if (q != p)
                    {
                        const double f = m[q][p] / m[p][p];
                        for (int col = 0; col < 4; ++col)
                            m[q][col] -= f * m[p][col];
                    }
            const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], offset = m[2][3] / m[2][2];
            // hypot(a, b) is the fitted amplitude whatever the LFO's starting phase.
            EXPECT_NEAR (std::hypot (a, b), 1.0, 0.03) << sr << " " << k.rateParam << " " << k.depthParam;
            EXPECT_NEAR (offset, 0.0, 0.03) << sr << " " << k.rateParam << " " << k.depthParam;

            // Rate from interpolated upward zero crossings of the normalised curve.
            std::vector<double> ups;
            // Each upward crossing is interpolated linearly between its two neighbouring points. n
            // crossings span n - 1 periods.
            for (size_t i = 1; i < y.size(); ++i)
                if (y[i - 1] < 0.0 && y[i] >= 0.0)
                    ups.push_back (t[i - 1] + (t[i] - t[i - 1]) * (-y[i - 1]) / (y[i] - y[i - 1]));
            // Stops the test here, so the rate below never divides by a zero span.
            ASSERT_GE (ups.size(), 2u);
            const double measured = (double)(ups.size() - 1) / (ups.back() - ups.front());
            EXPECT_NEAR (measured, rate, 0.02 * rate) << sr << " " << k.rateParam;
        }
    }
}

TEST (Chorus, SecondAndThirdVoicesRunSlowerAndHoldStillWhenSilent)
{
    auto c = makeChorus (48000.0, 1.0f, 1.0f, 1.0f, 0.85f);
    std::vector<float> l (48000 * 3, 0.0f), r = l;
    std::vector<float> modA, modB, modC;
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Stepping one sample at a time lets mod[] be read after each step. Each mod entry is a
        // voice's delay multiplier, which is 1 at LFO phase 0.
        c->process (&l[i], &r[i], 1);
        modA.push_back (c->mod[0]);
        modB.push_back (c->mod[1]);
        modC.push_back (c->mod[2]);
    }

    auto frequency = [] (const std::vector<float>& m)
    {
        std::vector<size_t> ups;
        for (size_t i = 1; i < m.size(); ++i)
            if (m[i - 1] < 1.0f && m[i] >= 1.0f)
                ups.push_back (i);
        // Upward crossings of 1 count cycles. With fewer than two, the lambda reports 0.
        return ups.size() < 2 ? 0.0 : (double)(ups.size() - 1) * 48000.0 / (double)(ups.back() - ups.front());
    };
    EXPECT_NEAR (frequency (modA), 1.0, 0.01);
    EXPECT_NEAR (frequency (modB), 0.707, 0.01);
    // Voice C completes only about one cycle in 3 s, so its peak is checked instead: 2^(2 x 0.5) =
    // 2. Voice A's trough is 2^-1 = 0.5.
    EXPECT_NEAR (*std::max_element (modC.begin(), modC.end()), 2.0, 0.01);
    EXPECT_NEAR (*std::min_element (modA.begin(), modA.end()), 0.5, 0.01);

    // Back to type I: voice B fades out and its LFO stops where it was.
    c->setParameters (1.0f, 1.0f, 1.0f, 0.05f);
    // The first 1000 samples cover B's 480-sample fade, so B is silent before its phase is
    // sampled.
    c->process (l.data(), r.data(), 1000);
    const float phaseB = c->lfoB.phase, phaseA = c->lfoA.phase;
    c->process (l.data(), r.data(), 1000);
    EXPECT_EQ (c->gainB, 0.0f);
    // Across the second block B's phase stays put while A's moves on.
    EXPECT_EQ (c->lfoB.phase, phaseB);
    EXPECT_NE (c->lfoA.phase, phaseA);
}

TEST (Chorus, SmallChangesSnapAndLargeOnesGlide)
{
    auto c = makeChorus (48000.0, 0.5f, 0.5f, 1.0f, 0.05f);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);

    // Writes the target directly, within 5e-5 of the current mix. Process then lands on it exactly
    // instead of gliding.
    c->mixTarget = 1.0f - 5e-5f;
    c->process (l.data(), r.data(), 16);
    EXPECT_EQ (c->mix, c->mixTarget);

    // A jump from 1 to 0.5 is large, so the mix glides.
    c->setParameters (0.5f, 0.5f, 0.5f, 0.05f);
    c->process (l.data(), r.data(), 16);
    EXPECT_GT (c->mix, 0.9f) << "a 40 ms glide barely moves in 16 samples";
    EXPECT_LT (c->mix, 1.0f - 5e-5f);
    c->process (l.data(), r.data(), 512);
    // About 21,000 more samples, over 0.4 s, is far past a 40 ms glide.
    for (int b = 0; b < 40; ++b)
        c->process (l.data(), r.data(), 512);
    EXPECT_EQ (c->mix, 0.5f) << "lands on the target once within the threshold";
}

TEST (Chorus, RandomSettingsStayFinite)
{
    uint32_t seed = 0x1234567;
    // A linear congruential step. Its top 24 bits divided by 2^24 give a float in [0, 1).
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (double sr : {22050.0, 48000.0, 192000.0})
    {
        auto c = makeChorus (sr, 0.3f, 0.5f, 1.0f, 0.0f);
        std::vector<float> l (777), r (777);
        for (int block = 0; block < 60; ++block)
        {
            // Rate and depth range over -0.2 to 1.2 to exercise clamping. Mix and type stay within
            // 0 to 1.
            c->setParameters (next() * 1.4f - 0.2f, next() * 1.4f - 0.2f, next(), next());
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = next() * 2.0f - 1.0f;
                r[i] = next() * 2.0f - 1.0f;
            }
            // Block lengths vary from 1 to 776. Samples past the block keep their fresh input, and
            // all 777 are checked.
            c->process (l.data(), r.data(), 1 + (int)(next() * 776.0f));
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
                ASSERT_LT (std::abs (l[i]), 8.0f);
            }
        }
    }
}

TEST (VsChorus, FirstSampleAfterPrepareReadsAtTheModulatedDelay)
{
    // A send that starts at once: the reads begin 20 ms (times the LFO's multiplier, 1 at
    // phase 0) plus the drift behind, so the wet output stays silent until the signal gets
    // there rather than answering the first sample at zero delay.
    for (const bool reset : { false, true })
    {
        auto c = makeChorus (48000.0, 0.3f, 0.5f, 1.0f, 0.0f);
        // This case runs signal first and then calls prepare again, so prepare must clear the
        // delay lines and restart the LFO at phase 0.
        if (reset)
        {
            std::vector<float> l (4096, 0.3f), r (4096, 0.3f);
            c->process (l.data(), r.data(), 4096);
            c->prepare (48000.0);
            c->setParameters (0.3f, 0.5f, 1.0f, 0.0f);
        }
        EXPECT_EQ (c->mod[0], 1.0f);
        std::vector<float> l (960, 0.84f), r (960, 0.84f);
        c->process (l.data(), r.data(), 960);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // 960 samples is 20 ms at 48 kHz, shorter than the 20 ms plus drift delay. So with mix
            // 1, every output sample must still be exactly 0.
            ASSERT_EQ (l[i], 0.0f) << i;
            ASSERT_EQ (r[i], 0.0f) << i;
        }
    }
}
