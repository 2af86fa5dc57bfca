/*
 * Fills a Spectrum of sine and cosine harmonic amplitudes for each designed wave index. A case
 * either writes a closed-form series straight into the arrays or calls analyse(), which samples
 * one cycle of a function and takes its Fourier coefficients numerically. Each case writes only
 * the harmonics it names, and several add to harmonic 1, so the result is the listed spectrum only
 * when the arrays start at zero. Indices without a case return false and write nothing.
 */
#include "orvalis/designed_spectra.h"

#include <cmath>
#include <functional>
#include <vector>

namespace orvalis::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Points per cycle in analyse(), far above the 63 harmonics that are read.
constexpr int analysisPoints = 8192;

double frac (double x)
{
    return x - std::floor (x);
}

double gauss (double h, double centre, double width)
{
    // One width from the centre the weight is e^-1: gauss(11, 8, 3) is about 0.37.
    const double d = (h - centre) / width;
    return std::exp (-d * d);
}

bool isPrime (int n)
{
    if (n < 2)
        return false;
    // Trial division up to √n suffices for the primes below 62 used here.
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// Harmonics 1..maxH of one cycle of f, sampled at cell centres; the roll-off keeps the top harmonics from
// ringing when the 128-point table is drawn from them.
void analyse (const std::function<double (double)>& f, int maxH, Spectrum& out)
{
    std::vector<double> values ((size_t)analysisPoints);
    // Midpoint sampling at (j + 0.5)/N never lands on the cycle's endpoints, where a jump may sit.
    for (int j = 0; j < analysisPoints; ++j)
        values[(size_t)j] = f ((j + 0.5) / analysisPoints);

    for (int h = 1; h <= maxH; ++h)
    {
        double s = 0.0, c = 0.0;
        for (int j = 0; j < analysisPoints; ++j)
        {
            const double angle = 2.0 * pi * h * ((j + 0.5) / analysisPoints);
            s += values[(size_t)j] * std::sin (angle);
            c += values[(size_t)j] * std::cos (angle);
        }
        // Sixth-order roll-off: about 1 for low harmonics, 0.5 at h = 48 and about 0.16 at h = 63.
        const double rollOff = 1.0 / (1.0 + std::pow (h / 48.0, 6.0));
        // 2/N turns the sums into amplitudes: sin(2πt) gives s = N/2, so sine[1] is 1 before the
        // roll-off. Harmonic 0, the offset, is never computed.
        out.sine[(size_t)h] = (2.0 / analysisPoints) * s * rollOff;
        out.cosine[(size_t)h] = (2.0 / analysisPoints) * c * rollOff;
    }
}

} // namespace

bool designedSpectrum (int index, Spectrum& sp)
{
    auto& s = sp.sine;
    auto& c = sp.cosine;
    // Most series run to harmonic 63; a case with a lower bound leaves the higher harmonics at
    // zero.
    const int top = Spectrum::maxHarmonic;

    switch (index)
    {
    // BRIGHT
    case 1:
        // 1/h on every harmonic is the sawtooth series; case 2 keeps the odd ones only, the square
        // series.
        for (int h = 1; h <= top; ++h)
            s[h] = 1.0 / h;
        return true;
    case 2:
        for (int h = 1; h <= top; h += 2)
            s[h] = 1.0 / h;
        return true;
    case 3:
        // Even harmonics at half strength: h = 2 gets 0.25, h = 3 gets 0.333.
        for (int h = 1; h <= top; ++h)
            s[h] = (h % 2 == 1 ? 1.0 : 0.5) / h;
        return true;
    case 4:
        for (int h = 1; h <= 48; ++h)
            s[h] = std::pow ((double)h, -0.7);
        return true;
    case 5:
        // A bump of up to 2.5× centred on harmonic 8 over a 1/h slope: h = 8 gets 2.5/8 = 0.3125.
        for (int h = 1; h <= 40; ++h)
            s[h] = (1.0 + 1.5 * gauss (h, 8.0, 3.0)) / h;
        return true;
    case 6:
        // Every multiple of 8 comes out zero, where sin(πh/8) vanishes.
        for (int h = 1; h <= top; ++h)
            c[h] = std::sin (pi * h / 8.0) / h;
        return true;
    case 7:
        for (int h = 2; h <= 62; h += 2)
            c[h] = 2.0 * std::sin (0.15 * pi * h) / h;
        return true;
    case 8:
        // 3.3 ramps per cycle do not close at the wrap, so the series comes from sampling rather
        // than a formula.
        analyse ([] (double t) { return 2.0 * frac (3.3 * t) - 1.0; }, 63, sp);
        return true;
    case 9:
        for (int h = 1; h <= top; ++h)
        {
            if (h % 2 == 1)
                s[h] = 1.0 / h;
            else
                c[h] = 0.3 / h;
        }
        return true;
    case 11:
        for (int h = 1; h <= top; ++h)
            if (h % 3 != 0)
                s[h] = 1.0 / h;
        return true;

    // METAL
    case 16:
        // Harmonic 1 is set by hand because 1 is not prime; primes 2..61 get 1/√p, 0.707 at p = 2.
        s[1] = 1.0;
        for (int p = 2; p <= 61; ++p)
            if (isPrime (p))
                s[p] = 1.0 / std::sqrt ((double)p);
        return true;
    case 18:
        s[1] = 1.0;
        s[17] = s[19] = s[21] = 0.6;
        c[18] = c[20] = 0.6;
        return true;
    case 19:
        s[1] = 0.8;
        s[9] = s[10] = s[11] = 0.7;
        for (int h = 27; h <= 31; ++h)
            c[h] = 0.4;
        return true;
    case 21:
        s[1] = 0.5;
        c[12] = 0.5;
        c[14] = -0.5;
        c[20] = 0.15;
        c[22] = -0.15;
        return true;
    case 23:
        analyse ([] (double t) { return std::sin (2.0 * pi * t + 2.5 * std::sin (6.0 * pi * t)); }, 63, sp);
        return true;
    case 24:
        analyse ([] (double t) { return std::sin (2.0 * pi * t + 1.6 * std::sin (14.0 * pi * t)); }, 63, sp);
        return true;
    case 25:
        analyse ([] (double t) { return std::sin (2.0 * pi * t + 4.0 * std::sin (10.0 * pi * t)); }, 63, sp);
        return true;
    // Only the square harmonics 1, 4, 9 … 49 sound, at h^-0.4.
    case 27:
        for (int r = 1; r * r <= 49; ++r)
            s[r * r] = std::pow ((double)(r * r), -0.4);
        return true;
    case 29:
        c[1] = 1.0;
        c[7] = 0.7;
        c[15] = 0.5;
        c[23] = 0.4;
        c[31] = 0.3;
        c[39] = 0.25;
        c[47] = 0.2;
        return true;

    // EXPERIMENT
    case 37:
        // sin(a sin x) flips sign over half a cycle, so only odd harmonics come out.
        analyse ([] (double t) { return std::sin (3.5 * std::sin (2.0 * pi * t)); }, 63, sp);
        return true;
    case 39:
        analyse (
            [] (double t)
            {
                // The phase covers half a cycle in the first 15% of the period and the other half
                // in the remaining 85%.
                const double phi = t < 0.15 ? 0.5 * t / 0.15 : 0.5 + 0.5 * (t - 0.15) / 0.85;
                return std::cos (2.0 * pi * phi);
            },
            48, sp);
        return true;
    case 40:
        // A six-step staircase.
        analyse ([] (double t) { return std::sin (2.0 * pi * std::floor (6.0 * t) / 6.0 + pi / 6.0); }, 40, sp);
        return true;
    case 42:
        analyse ([] (double t) { return std::tanh (4.0 * std::sin (2.0 * pi * t) + 1.0); }, 63, sp);
        return true;
    case 43:
        for (int h = 1; h <= top; ++h)
            s[h] = gauss (h, 5.0, 1.5) + 0.7 * gauss (h, 23.0, 3.0);
        s[1] += 0.5;
        return true;
    case 44:
        for (int h = 1; h <= top; ++h)
        {
            // Multiples of 4 stay zero and harmonics at 2 mod 4 are negative: h = 2 gets -0.5, h =
            // 6 gets -0.167.
            if (h % 2 == 1)
                s[h] = 1.0 / h;
            else if (h % 4 == 2)
                s[h] = -1.0 / h;
        }
        return true;
    case 45:
        for (int h = 1; h <= top; ++h)
        {
            // Golden-ratio and √2 multiples set an irregular amplitude and sine or cosine side: h
            // = 1 gets 0.3 + 0.7 × 0.618 = 0.733 on the sine side, since frac(1.414) = 0.414 <
            // 0.5.
            const double amplitude = (0.3 + 0.7 * frac (0.6180339887 * h)) / std::sqrt ((double)h);
            if (frac (1.4142135624 * h) < 0.5)
                s[h] = amplitude;
            else
                c[h] = amplitude;
        }
        return true;
    case 76:
        s[1] = 1.0;
        // Upper harmonics rise linearly, to 0.0125 × 40 = 0.5 at h = 40.
        for (int h = 2; h <= 40; ++h)
            s[h] = 0.0125 * h;
        return true;
    case 79:
        analyse ([] (double t) { return std::exp (-5.0 * t) * std::sin (12.0 * pi * t); }, 63, sp);
        return true;
    case 81:
        // Octaves 1, 2, 4 … 32, each 5/7 of the one below: harmonic 32 gets (5/7)^5, about 0.186.
        for (int m = 0; m <= 5; ++m)
            s[1 << m] = std::pow (5.0 / 7.0, (double)m);
        return true;
    case 83:
        analyse (
            [] (double t)
            {
                const int m = (int)std::floor (16.0 * t);
                // Gray code of the 16 steps, so neighbouring steps differ in one bit; 0..15 maps
                // onto -1..1 (15/7.5 - 1 = 1).
                const int gray = m ^ (m >> 1);
                return gray / 7.5 - 1.0;
            },
            48, sp);
        return true;

    // SOFT
    case 46:
        s[1] = 1.0;
        s[2] = 0.25;
        return true;
    case 47:
        // Odd harmonics at 1/h² with alternating sign form the triangle series.
        for (int h = 1; h <= 31; h += 2)
            s[h] = (((h - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / ((double)h * h);
        return true;
    case 48:
        for (int h = 1; h <= 24; ++h)
            s[h] = std::pow ((double)h, -1.6);
        return true;
    case 49:
        s[1] = 1.0;
        s[2] = 0.35;
        s[3] = 0.15;
        s[4] = 0.05;
        return true;
    case 51:
        for (int h = 1; h <= 15; h += 2)
            s[h] = std::pow ((double)h, -2.2);
        return true;
    case 53:
        s[1] = 1.0;
        c[2] = 0.2;
        s[3] = 0.08;
        c[4] = 0.03;
        return true;
    case 54:
        for (int h = 1; h <= 32; ++h)
            c[h] = 1.0 / ((double)h * h);
        return true;
    case 56:
        for (int h = 1; h <= 24; ++h)
            c[h] = std::sin (0.3 * pi * h) * std::pow ((double)h, -1.5);
        return true;
    case 59:
        for (int h = 1; h <= 12; ++h)
            s[h] = gauss (h, 2.0, 1.5);
        s[1] += 0.5;
        return true;
    case 60:
        for (int h = 1; h <= 16; ++h)
        {
            const double amplitude = gauss (h, 4.0, 2.2);
            if (h % 2 == 1)
                s[h] = amplitude;
            else
                c[h] = amplitude;
        }
        s[1] += 0.6;
        return true;
    case 64:
        for (int h = 1; h <= 20; ++h)
        {
            const double amplitude = std::pow ((double)h, -1.7);
            if (h % 3 == 0)
                c[h] = amplitude;
            else
                s[h] = amplitude;
        }
        return true;
    case 67:
        // A half-wave rectified sine: its fundamental plus the even cosine series.
        s[1] = 0.5;
        for (int h = 2; h <= 32; h += 2)
            c[h] = -2.0 / (pi * ((double)h * h - 1.0));
        return true;
    case 68:
        for (int h = 1; h <= 10; ++h)
            s[h] = (h % 2 == 1 ? 1.0 : -1.0) * std::pow ((double)h, -2.5);
        return true;

    // Any other index, such as 10 or 17, returns false and leaves the spectrum as it was.
    default:
        return false;
    }
}

} // namespace orvalis::dsp
