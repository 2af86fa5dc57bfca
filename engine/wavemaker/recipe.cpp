/*
 * Generates wave tables from recipes. The function part evaluates one waveform shape at a phase,
 * with morph m and shape s. The function render samples part eight times per output sample and
 * averages those samples. It sweeps m across the frames, normalises each frame to its own peak,
 * optionally folds and crushes the result, and then passes the finished frame to strengthen.
 */
#include "wavemaker/recipe.h"

#include "wavetable/strengthen.h"

#include <algorithm>
#include <cmath>

namespace klonkar::wavemaker
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Formant centres (in harmonics) of the Vox shape at morph 0, 0.5 and 1.
constexpr double f1[] = {7.0, 3.0, 3.5};
constexpr double f2[] = {12.0, 22.0, 8.0};

// Organ registrations: nine drawbar levels 0..8 each.
constexpr int sets[6][9] = {
    {8, 8, 8, 0, 0, 0, 0, 0, 0}, {8, 0, 8, 0, 8, 0, 0, 0, 8}, {0, 8, 0, 8, 0, 6, 0, 6, 0},
    {8, 6, 4, 8, 3, 2, 8, 1, 8}, {3, 8, 0, 0, 8, 0, 0, 8, 0}, {8, 8, 8, 8, 8, 8, 8, 8, 8},
};
constexpr double drawbarHarmonic[9] = {1, 2, 1, 2, 3, 4, 5, 6, 8};

// Gives the fractional part in [0, 1), for negative x too, so frac(-0.25) is 0.75.
double frac (double x)
{
    return x - std::floor (x);
}

// Rounded to the nearest integer, halves away from zero.
double nearest (double x)
{
    return std::round (x);
}

// Step and level counts stay at least 1 even for morphs beyond 0..1.
double atLeastOne (double n)
{
    return std::max (n, 1.0);
}

// Sums 40 sine harmonics, each weighted by a 1/h rolloff plus two Gaussian formant bumps. The bump
// centres glide between table entries: m = 0.25 gives t = 0.5, so the centres are at 5 and 17.
double vox (double a, double m)
{
    const int i = m < 0.5 ? 0 : 1;
    const double t = 2.0 * m - std::floor (2.0 * m);
    const double e = f1[i] + (f1[i + 1] - f1[i]) * t;
    const double d = f2[i] + (f2[i + 1] - f2[i]) * t;
    double sum = 0.0;
    for (int h = 1; h <= 40; ++h)
    {
        const double first = (h - e) / 1.6;
        const double second = (h - d) / 2.2;
        sum += std::sin (twoPi * h * a) *
               (0.15 / h + std::exp (-0.5 * first * first) + 0.7 * std::exp (-0.5 * second * second));
    }
    return sum;
}

double organ (double a, double m, double s)
{
    const double r = 5.0 * m;
    const int i = std::clamp ((int)r, 0, 4);
    const double t = r - i;
    double sum = 0.0;
    for (int d = 0; d < 9; ++d)
    {
        const double level = (sets[i][d] + (sets[i + 1][d] - sets[i][d]) * t) / 8.0;
        sum += level * std::sin (twoPi * drawbarHarmonic[d] * a + d * s);
    }
    return sum;
}

// Splits the cycle into 6 steps at m = 0, up to 64 steps at m = 1, and gives each step a level
// hashed from the seed and the step index.
double noiseSteps (double a, double m, uint32_t seed)
{
    const double steps = atLeastOne (nearest (58.0 * m + 6.0));
    // The min keeps the step index at steps - 1 or below, even if a * steps rounds up.
    const double n = std::min (steps - 1.0, std::trunc (a * steps));
    uint32_t x = seed * 977u + (uint32_t)n * 131u + 7u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    // XORs the low and high halves into a value from 0 to 65535, which maps to -1..1.
    return (double)((x & 0xFFFFu) ^ (x >> 16)) / 32767.5 - 1.0;
}

} // namespace

// Only kind and seed vary per table, so table j renders kind j with seed 1234 + j and leaves every
// other field at Recipe's default.
Recipe factoryRecipe (int table)
{
    Recipe r;
    r.kind = table;
    r.seed = 1234u + (uint32_t)table;
    return r;
}

double part (int kind, double phase, double m, double s, uint32_t seed)
{
    // Wraps any phase into [0, 1), so callers may pass phases outside one cycle.
    const double a = phase - std::floor (phase);

    switch (kind)
    {
    case 0: // hard-synced saw with a falling ramp
        return (2.0 * frac ((1.0 + 8.0 * m) * a) - 1.0) * (1.0 - 0.3 * s * a);
    case 1: // narrowing pulse with some saw
        return (a < 0.3 - 0.27 * m ? 1.0 : -1.0) + 0.3 * s * (2.0 * a - 1.0);
    case 2: // sine fold
        return std::sin ((1.0 + 9.0 * m) * std::sin (twoPi * a) + s);
    case 3: // FM at ratio 2, 3 or 4
        // The term nearest(2s) + 2 sets the modulator ratio: s = 0 gives 2, s = 0.5 gives 3 (since
        // halves round away from zero), and s = 1 gives 4.
        return std::sin (twoPi * a + (8.0 * m + 0.5) * std::sin (twoPi * (nearest (2.0 * s) + 2.0) * a));
    case 4:
        return vox (a, m);
    case 5: // sample-and-hold with coarse levels
    {
        // The value q shrinks both counts as m rises: m = 0 gives 64 steps and 16 levels, while m
        // = 1 gives 8 steps and 2 levels.
        const double q = std::pow (2.0, -3.0 * m);
        const double steps = atLeastOne (nearest (64.0 * q));
        const double levels = atLeastOne (nearest (16.0 * q));
        const double b = std::floor (a * steps) / steps;
        return nearest ((std::sin (twoPi * b) + 0.5 * s * std::sin (3.0 * twoPi * b)) * levels) / levels;
    }
    case 6:
        return organ (a, m, s);
    case 7: // stepped triangle with a blip
    {
        const double steps = atLeastOne (nearest (8.0 - 5.0 * m));
        return nearest ((1.0 - 4.0 * std::fabs (a - 0.5)) * steps) / steps + (a < 0.125 ? 0.35 * s : 0.0);
    }
    case 8:
        return noiseSteps (a, m, seed);
    case 9: // hollow odd harmonics with a phase spread
    {
        double sum = 0.0;
        for (int k = 1; k <= 21; k += 2)
            sum += std::sin (twoPi * k * a + 3.0 * m * k * (s + 0.5)) / std::pow ((double)k, 1.8 - 1.5 * m);
        return sum;
    }
    case 10: // phase-warped cosine
    {
        const double w = 0.5 - 0.48 * m;
        // Point w is where half the cosine cycle is reached, so m = 1 (w = 0.02) squeezes the
        // first half into 2% of the period.
        const double warped = a < w ? 0.5 * a / w : 0.5 + 0.5 * (a - w) / (1.0 - w);
        return std::cos (twoPi * (nearest (3.0 * s) + 1.0) * warped);
    }
    case 11: // decaying resonant sweep
        return std::sin (twoPi * (14.0 * m + 2.0) * a) * (1.0 - a) + 0.25 * s * (2.0 * a - 1.0);
    case 12: // half-wave to full-wave rectifier to spiky
    {
        const double y = std::sin (twoPi * a);
        // The offsets 1.27 and 0.64 are about 4/pi and 2/pi, the means of the scaled full-wave and
        // half-wave rectified sines.
        const double full = 2.0 * std::fabs (y) - 1.27;
        if (m < 0.5)
        {
            const double half = 2.0 * std::max (y, 0.0) - 0.64;
            return half + 2.0 * m * (full - half);
        }
        return full + (2.0 * m - 1.0) * (2.0 * std::pow (std::fabs (y), 6.0) - 0.5 - full);
    }
    case 13: // driven growl
        return std::tanh ((1.0 + 7.0 * m) *
                          (std::sin (twoPi * a) + (0.4 + 0.6 * s) * std::sin (2.0 * twoPi * a + 1.0) + 0.6 * m)) -
               std::tanh (4.2 * m);
    case 14: // glassy partials 1, 5, 9, 14, 23
    {
        const double pb = (0.65 * m + 0.35) * (0.4 * s + 0.6);
        // Since 10 pi a equals twoPi * 5 * a, the four extra terms sound harmonics 5, 9, 14 and
        // 23.
        return (1.0 - 0.6 * m) * std::sin (twoPi * a) + 0.85 * pb * std::sin (10.0 * pi * a + 1.0) +
               0.7 * pb * std::sin (18.0 * pi * a + 2.0) + 0.55 * pb * std::sin (28.0 * pi * a + 3.0) +
               0.4 * pb * std::sin (46.0 * pi * a + 4.0);
    }
    case 15: // stacked saws
        return (2.0 * a - 1.0) * (1.0 - 0.6 * m) + 0.9 * (2.0 * frac (2.0 * a + 0.25 * s) - 1.0) +
               (0.6 * m + 0.4) * (2.0 * frac (3.0 * a + 0.5 * s) - 1.0) + 0.7 * m * (2.0 * frac (5.0 * a) - 1.0);
    default:
        return std::sin (twoPi * a);
    }
}

void render (const Recipe& r, std::vector<float>& out)
{
    constexpr int frameSize = wavetable::frameSize;
    constexpr int overSample = 8;

    out.assign ((size_t)tableSize, 0.0f);
    for (int k = 0; k < framesPerTable; ++k)
    {
        // m runs linearly from morphFrom at frame 0 to morphTo at the last frame.
        const double m = r.morphFrom + (r.morphTo - r.morphFrom) * k / (framesPerTable - 1);
        double frame[frameSize];
        for (int l = 0; l < frameSize; ++l)
        {
            double sum = 0.0;
            for (int c = 0; c < overSample; ++c)
            {
                // The eight sub-samples sit at centred offsets (c + 0.5)/8 inside sample l, and
                // averaging them smooths hard edges.
                const double p = (l + (c + 0.5) / overSample) / frameSize;
                double e = part (r.kind, p, m, r.shape, r.seed);
                if (r.kind2 >= 0)
                {
                    // The second shape uses a morph that falls from 1 to 0.3 as m rises, the
                    // opposite shape and seed + 1. With ring set it multiplies the first shape;
                    // otherwise mix crossfades the two.
                    const double o = part (r.kind2, p, 1.0 - 0.7 * m, 1.0 - r.shape, r.seed + 1u);
                    e = r.ring ? e * o * 1.5 : e * (1.0 - r.mix) + o * r.mix;
                }
                sum += e;
            }
            frame[l] = sum / overSample;
        }

        // The 1e-9 floor stops a silent frame from dividing by zero; such a frame stays zero.
        double peak = 1.0e-9;
        for (double v : frame)
            peak = std::max (peak, std::fabs (v));

        // A crush below 2 disables quantising, and crush n rounds each sample to a multiple of
        // 1/n.
        const bool crushing = r.crush >= 2;
        float* dest = out.data() + (size_t)k * frameSize;
        for (int l = 0; l < frameSize; ++l)
        {
            double x = frame[l] / peak;
            if (r.fold > 0.0)
            {
                // A larger fold drives the sine further past its peak: at fold 1, a peak of 1
                // becomes sin(3 pi) = 0.
                x = std::sin (x * (1.0 + 5.0 * r.fold) * pi / 2.0);
                if (crushing)
                    x = nearest (x * r.crush) / r.crush;
            }
            else if (crushing)
            {
                x = nearest (x * r.crush) / r.crush;
            }
            dest[l] = (float)x;
        }
        wavetable::strengthen (dest, wavetable::strengthTarget);
    }
}

} // namespace klonkar::wavemaker
