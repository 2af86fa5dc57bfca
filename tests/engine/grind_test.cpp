#include "grind.h"

#include "common.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using klonkar::Grind;
using signal_tools::allFinite;
using signal_tools::rms;

namespace
{

constexpr double rates[] = {44100.0, 48000.0};

Grind makeGrind (double sr, float amount, float tone = 0.7f)
{
    Grind g;
    g.prepare (sr);
    g.amount = amount;
    g.tone = tone;
    return g;
}

std::vector<float> sine (double freq, double sr, float amplitude, int n)
{
    std::vector<float> v ((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = amplitude * (float)std::sin (2.0 * M_PI * freq * i / sr);
    return v;
}

// Runs a mono signal through both channels in blocks; returns the left output.
std::vector<float> run (Grind& g, std::vector<float> signal, int blockSize = 256)
{
    std::vector<float> right = signal;
    const int n = (int)signal.size();
    for (int start = 0; start < n; start += blockSize)
        g.process (signal.data() + start, right.data() + start, std::min (blockSize, n - start));
    return signal;
}

// Magnitude of the harmonic at `freq` over whole periods from `from` on.
double magnitudeAt (const std::vector<float>& v, double freq, double sr, size_t from)
{
    return signal_tools::toneAmplitude (v, freq, sr, from, v.size());
}

} // namespace

TEST (Grind, ConstructionAndPrepare)
{
    Grind g;
    EXPECT_EQ (g.sampleRate, 48000.0);
    EXPECT_EQ (g.current, 0.0);
    EXPECT_EQ (g.amount, 0.0f);
    EXPECT_EQ (g.tone, 0.7f);

    g.amount = 1.0f;
    auto noise = sine (3000.0, 48000.0, 0.8f, 500);
    run (g, noise);
    EXPECT_NE (g.lowL, 0.0);

    g.prepare (44100.0);
    EXPECT_EQ (g.sampleRate, 44100.0);
    EXPECT_EQ (g.current, 0.0);
    EXPECT_EQ (g.lowL, 0.0);
    EXPECT_EQ (g.lowR, 0.0);
    EXPECT_EQ (g.left.pos, 0);
    for (double v : g.right.over)
        EXPECT_EQ (v, 0.0);
    // The drive stages keep their cached curve point.
    EXPECT_EQ (g.left.lastAmount, 0.6);
    EXPECT_NEAR (g.left.gain, 8.78, 1e-12);
}

TEST (Grind, ToneCornerRunsFrom700HzTo19600Hz)
{
    EXPECT_NEAR (Grind::toneCornerHz (0.0), 700.0, 1e-9);
    EXPECT_NEAR (Grind::toneCornerHz (1.0), 19600.0, 1e-9);
    EXPECT_NEAR (Grind::toneCornerHz (0.5), 700.0 * std::sqrt (28.0), 1e-9);
}

TEST (Grind, OffLeavesTheBufferUntouched)
{
    Grind g = makeGrind (48000.0, 0.0f);
    std::vector<float> l{0.5f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), 1.0e-40f, 3.0f};
    std::vector<float> r{-0.25f, 7.0f, 0.0f, -1.0e-40f, std::numeric_limits<float>::infinity()};
    const auto l0 = l, r0 = r;
    g.process (l.data(), r.data(), 5);
    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_EQ (std::memcmp (&l[i], &l0[i], sizeof (float)), 0) << i;
        EXPECT_EQ (std::memcmp (&r[i], &r0[i], sizeof (float)), 0) << i;
    }
}

TEST (Grind, SwitchingOffFadesOverOneBlockThenSkips)
{
    Grind g = makeGrind (48000.0, 1.0f);
    run (g, sine (200.0, 48000.0, 0.9f, 2048), 512);
    EXPECT_EQ (g.current, 1.0);

    g.amount = 0.0f;
    const auto input = sine (200.0, 48000.0, 0.9f, 512);
    const auto faded = run (g, input, 512);
    EXPECT_EQ (g.current, 0.0);
    EXPECT_NE (faded, input);
    // Near the end of the fade the stage is almost transparent again.
    EXPECT_NEAR (faded[511], input[511], 0.02f);

    EXPECT_EQ (run (g, input, 512), input);
}

TEST (Grind, AmountGlidesLinearlyAcrossEachChunkWhateverTheBlocks)
{
    // The glide steps by a 64th of the way on every sample of GRIND's own chunk, and lands on
    // the target at the chunk's end, however the calls cut it.
    for (int block : {1, 7, 64, 100})
    {
        Grind g = makeGrind (48000.0, 0.8f);
        std::vector<double> amounts;
        std::vector<float> l (256, 0.01f), r (256, 0.01f);
        for (int start = 0; start < 256; start += block)
        {
            const int n = std::min (block, 256 - start);
            g.process (l.data() + start, r.data() + start, n);
            amounts.push_back (g.current);
            if (start + n == 32)
                EXPECT_NEAR (g.current, (double)0.8f / 2.0, 1e-12) << block;
        }
        EXPECT_EQ (g.current, (double)0.8f) << block;

        // A new target starts the next chunk's glide; one set mid-chunk waits for the chunk's end.
        const double step = (0.0 - (double)0.8f) / 64.0;
        g.amount = 0.0f;
        g.process (l.data(), r.data(), 1);
        EXPECT_DOUBLE_EQ (g.current, (double)0.8f + step);
        g.amount = 0.8f;
        g.process (l.data(), r.data(), 1);
        EXPECT_DOUBLE_EQ (g.current, (double)0.8f + 2.0 * step);
    }

    // A whole chunk in one call and in single samples: the same bits.
    Grind whole = makeGrind (48000.0, 0.7f, 0.4f);
    Grind single = makeGrind (48000.0, 0.7f, 0.4f);
    const auto input = sine (200.0, 48000.0, 0.9f, 300);
    auto a = input, b = input, c = input, d = input;
    whole.process (a.data(), c.data(), 300);
    for (int i = 0; i < 300; ++i)
        single.process (b.data() + i, d.data() + i, 1);
    EXPECT_EQ (a, b);
    EXPECT_EQ (c, d);
}

TEST (Grind, LevelAndHarmonicsGrowWithTheAmount)
{
    for (double sr : rates)
    {
        const double freq = sr / 400.0; // whole periods in the measured window
        const auto input = sine (freq, sr, 0.5f, 8400);
        double previousDistortion = -1.0;
        for (float a : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f})
        {
            Grind g = makeGrind (sr, a, 1.0f);
            run (g, input); // settle the glide and the filters
            const auto out = run (g, input);
            ASSERT_TRUE (allFinite (out));
            const double h1 = magnitudeAt (out, freq, sr, 400);
            const double h3 = magnitudeAt (out, 3.0 * freq, sr, 400);
            const double h5 = magnitudeAt (out, 5.0 * freq, sr, 400);
            const double h2 = magnitudeAt (out, 2.0 * freq, sr, 400);
            const double distortion = std::hypot (h3, h5) / h1;

            if (a == 0.0f)
            {
                EXPECT_EQ (out, input);
            }
            else
            {
                EXPECT_GT (distortion, previousDistortion) << sr << " " << a;
            }
            EXPECT_LT (h2, 1e-3 * h1) << a; // a symmetric drive makes odd harmonics only
            // Driven harder the sine squares off towards the clip ceiling: louder, but within a few dB.
            const double gainDb = 20.0 * std::log10 (rms (out, 400) / rms (input, 400));
            EXPECT_GT (gainDb, -1.0) << sr << " " << a;
            EXPECT_LT (gainDb, 9.0) << sr << " " << a;
            previousDistortion = distortion;
        }
        EXPECT_GT (previousDistortion, 0.2);
    }
}

TEST (Grind, FullDriveHoldsTheOutputUnderTheClipCeiling)
{
    // At full amount the wet path alone sounds; its peak is bounded by the clip level times the
    // taps' summed magnitude, lifted back by 1 / 0.1 and cut by the 1.8 makeup.
    const double ceiling = 1.2703 * brask::MiniDist::clipLevel / 0.1 / 1.8;
    for (double sr : rates)
        for (float amplitude : {0.5f, 5.0f, 30.0f})
        {
            Grind g = makeGrind (sr, 1.0f, 1.0f);
            const auto out = run (g, sine (sr / 100.0, sr, amplitude, 4800));
            float peak = 0.0f;
            for (size_t i = 480; i < out.size(); ++i)
                peak = std::max (peak, std::fabs (out[i]));
            EXPECT_LE (peak, ceiling) << amplitude;
            EXPECT_GT (peak, 0.8 * ceiling) << amplitude;
        }
}

TEST (Grind, ToneSetsTheLowPassCorner)
{
    // Quiet sines at full amount: the tone filter's corner decides how much of 5 kHz survives.
    const double sr = 48000.0;
    auto gainAt = [&] (double freq, float tone)
    {
        Grind g = makeGrind (sr, 1.0f, tone);
        const auto input = sine (freq, sr, 0.005f, 9600);
        run (g, input);
        const auto out = run (g, input);
        return magnitudeAt (out, freq, sr, 960);
    };
    const double dark = gainAt (5000.0, 0.0f) / gainAt (50.0, 0.0f);
    const double bright = gainAt (5000.0, 1.0f) / gainAt (50.0, 1.0f);
    EXPECT_LT (dark, 0.2);
    EXPECT_GT (bright, 0.9);
    const double atCorner = gainAt (700.0, 0.0f) / gainAt (50.0, 0.0f);
    EXPECT_NEAR (atCorner, std::sqrt (0.5), 0.05);
}

TEST (Grind, GlideEndingAtZeroNeverGoesBelowZero)
{
    // Glides whose running sum rounds below zero on the last sample: h must be held at 0 there.
    int found = 0;
    for (int n = 2; n <= 64 && found < 20; ++n)
        for (int k = 1; k <= 100 && found < 20; ++k)
        {
            const double start = k / 100.0;
            const double step = (0.0 - start) / n;
            double c = start;
            for (int i = 0; i < n; ++i)
                c += step;
            if (c >= 0.0)
                continue;
            ++found;

            Grind g = makeGrind (48000.0, (float)start);
            g.current = start;
            std::vector<float> l ((size_t)n, 1.0f), r ((size_t)n, 1.0f);
            g.amount = 0.0f;
            g.process (l.data(), r.data(), n);
            ASSERT_TRUE (allFinite (l)) << n << " " << start;
            ASSERT_TRUE (allFinite (r)) << n << " " << start;
            EXPECT_TRUE (std::isfinite (g.lowL) && std::isfinite (g.lowR));

            // Back on, the stage still sounds.
            g.amount = 0.5f;
            const auto out = run (g, sine (440.0, 48000.0, 0.8f, 1024));
            EXPECT_GT (rms (out, 512), 0.1);
        }
    EXPECT_GT (found, 0);
}

TEST (Grind, LoudSweepDownAndUpStaysFinite)
{
    for (double sr : rates)
        for (int blockSize : {1, 7, 64, 333, 1024})
        {
            Grind g = makeGrind (sr, 1.0f, 0.3f);
            uint32_t seed = 7;
            float peak = 0.0f;
            const int blocks = 6000 / blockSize + 40;
            for (int b = 0; b < blocks; ++b)
            {
                // 1 down to 0, a few blocks at 0, and back up to 1.
                const double phase = (double)b / (blocks - 1);
                const double a = phase < 0.45 ? 1.0 - phase / 0.45 : (phase < 0.55 ? 0.0 : (phase - 0.55) / 0.45);
                g.amount = (float)a;

                std::vector<float> l ((size_t)blockSize), r ((size_t)blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    seed = klonkar::xorshift32 (seed);
                    const float noise = (float)(seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
                    l[(size_t)i] = 25.0f * noise;
                    r[(size_t)i] = (i % 2 == 0) ? 30.0f : -30.0f;
                }
                g.process (l.data(), r.data(), blockSize);
                ASSERT_TRUE (allFinite (l)) << sr << " " << blockSize << " " << b;
                ASSERT_TRUE (allFinite (r)) << sr << " " << blockSize << " " << b;
                for (float v : l)
                    peak = std::max (peak, std::fabs (v));
            }
            // The last chunk may still be under way: finish it, then one whole chunk at the
            // final amount.
            std::vector<float> rest ((size_t)(2 * Grind::glideChunk), 0.0f);
            std::vector<float> restR ((size_t)(2 * Grind::glideChunk), 0.0f);
            g.process (rest.data(), restR.data(), 2 * Grind::glideChunk);
            EXPECT_EQ (g.current, 1.0);
            EXPECT_GT (peak, 0.1f);
        }
}

TEST (Grind, AnyAmountToneOrInputGivesFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float amounts[] = {0.0f, 1.0e-30f, 1.0e-7f, 0.3f, 1.0f, 2.0f, -1.0f, nan, inf, -inf, 0.0f, 1.0f};
    const float tones[] = {0.7f, -5.0f, nan, 40.0f, 1.0f};
    const float inputs[] = {0.0f, 1.0f, -1.0f, 1.0e-42f, big, -big, nan, inf, -inf, 30.0f};

    Grind g = makeGrind (44100.0, 0.0f);
    for (float tone : tones)
        for (float amount : amounts)
        {
            g.amount = amount;
            g.tone = tone;
            std::vector<float> l, r;
            for (int rep = 0; rep < 4; ++rep)
                for (float x : inputs)
                {
                    l.push_back (x);
                    r.push_back (-x);
                }
            const auto original = l;
            g.process (l.data(), r.data(), (int)l.size());
            EXPECT_TRUE (std::isfinite (g.current));
            EXPECT_GE (g.current, 0.0);
            EXPECT_LE (g.current, 1.0);
            EXPECT_TRUE (std::isfinite (g.lowL) && std::isfinite (g.lowR));
            if (g.current > 0.0)
            {
                EXPECT_TRUE (allFinite (l)) << amount << " " << tone;
                EXPECT_TRUE (allFinite (r)) << amount << " " << tone;
            }
        }

    // After all that, a plain signal still comes through.
    g.amount = 0.5f;
    g.tone = 0.7f;
    const auto out = run (g, sine (300.0, 44100.0, 0.5f, 2048));
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (rms (out, 1024), 0.1);
}

TEST (Grind, AmountAboveOneActsAsOne)
{
    const auto input = sine (150.0, 48000.0, 0.7f, 2048);
    Grind one = makeGrind (48000.0, 1.0f);
    Grind two = makeGrind (48000.0, 2.0f);
    EXPECT_EQ (run (one, input), run (two, input));
    EXPECT_EQ (two.current, 1.0);
}

TEST (Grind, ChannelsAreIndependent)
{
    Grind g = makeGrind (48000.0, 0.8f);
    auto l = sine (100.0, 48000.0, 0.9f, 1024);
    std::vector<float> r (1024, 0.0f);
    g.process (l.data(), r.data(), 1024);
    for (float v : r)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (g.lowR, 0.0);

    Grind same = makeGrind (48000.0, 0.8f);
    auto a = sine (100.0, 48000.0, 0.9f, 1024);
    auto b = a;
    same.process (a.data(), b.data(), 1024);
    EXPECT_EQ (a, b);
}

TEST (Grind, EmptyBlockJumpsToTheTarget)
{
    Grind g = makeGrind (48000.0, 0.6f);
    g.process (nullptr, nullptr, 0);
    EXPECT_EQ (g.current, (double)0.6f);
}

TEST (Grind, SamplesWorkedOutFromTheFormulas)
{
    // Amount 0.7 (gliding up from 0 across the first block), tone 0.4, 48 kHz, two blocks of 64
    // samples of a stepped test signal; expected values from an independent double-precision
    // calculation of the shaper, the drive stage and the tone low-pass.
    Grind g = makeGrind (48000.0, 0.7f, 0.4f);
    std::vector<float> left (128), right (128);
    for (int i = 0; i < 128; ++i)
    {
        left[(size_t)i] = (float)((i * 7) % 23 - 11) / 8.0f;
        right[(size_t)i] = (float)((i * 5) % 19 - 9) / 6.0f;
    }
    g.process (left.data(), right.data(), 64);
    g.process (left.data() + 64, right.data() + 64, 64);

    struct Expected
    {
        int index;
        double left, right;
    };
    const Expected expected[] = {
        {0, -1.3473371267318726, -1.4696266651153564},    {1, -0.5003947615623474, -0.662050724029541},
        {5, 0.03620779514312744, -0.5398797392845154},     {17, -0.165872722864151, -0.19598263502120972},
        {40, 0.6805319786071777, -0.25004684925079346},    {63, 0.5503208041191101, -0.3210046887397766},
        {64, 0.06705986708402634, 0.37501776218414307},    {73, -0.16583885252475739, 0.04408441111445427},
        {94, -0.4255739450454712, 0.21479326486587524},    {127, -0.34735581278800964, -0.5033180713653564},
    };
    for (const auto& e : expected)
    {
        EXPECT_NEAR (left[(size_t)e.index], e.left, 2e-6) << e.index;
        EXPECT_NEAR (right[(size_t)e.index], e.right, 2e-6) << e.index;
    }
}
