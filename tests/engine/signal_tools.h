#pragma once

// Measurements the engine tests take of rendered sound: level, pitch, spectrum and decay time.
// Everything is computed in double from the float samples, front to back, so a value is the
// same wherever it is measured.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace signal_tools
{

constexpr double twoPi = 6.283185307179586;

struct Stereo
{
    std::vector<float> left, right;
};

//==============================================================================
// Rendering

// Renders n samples from anything with render (float*, int), in calls of `block` samples.
template <typename Unit> std::vector<float> renderMono (Unit& unit, int n, int block)
{
    std::vector<float> out ((std::size_t) n, 0.0f);
    for (int pos = 0; pos < n; pos += block)
        unit.render (out.data() + pos, std::min (block, n - pos));
    return out;
}

// How many of an owner's voices are sounding.
template <typename Owner> int activeVoices (const Owner& owner)
{
    int n = 0;
    for (const auto& v : owner.voices)
        n += v.active ? 1 : 0;
    return n;
}

//==============================================================================
// Level

// Root mean square of n samples (0 for none).
template <typename T> double rms (const T* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<std::size_t> (n, 1));
}

// Root mean square over [from, to).
template <typename T> double rms (const std::vector<T>& x, std::size_t from, std::size_t to)
{
    return rms (x.data() + from, to - from);
}

// Root mean square from `from` to the end.
template <typename T> double rms (const std::vector<T>& x, std::size_t from)
{
    return rms (x, from, x.size());
}

// Largest magnitude over [from, to).
inline double peakIn (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max (p, (double) std::fabs (x[i]));
    return p;
}

// Half the peak-to-peak swing over [from, to): blind to a slow offset a high-pass is still removing.
inline double swingIn (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double lo = 0.0, hi = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        lo = std::min (lo, (double) x[i]);
        hi = std::max (hi, (double) x[i]);
    }
    return 0.5 * (hi - lo);
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

// Index of the first sample at or after `from` that is not zero, or -1.
inline int firstNonZero (const std::vector<float>& x, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (x[(std::size_t) i] != 0.0f)
            return i;
    return -1;
}

//==============================================================================
// Pitch

// Which sample pairs count as an upward zero crossing. A signal that rests on exact zeros
// (a sine started at phase 0, silence before a hit) crosses at different places under each.
enum class Crossing
{
    fromZeroOrBelow, // x[i-1] <= 0 < x[i]
    fromBelowZero,   // x[i-1] < 0 <= x[i]
};

// Frequency from upward zero crossings (linearly interpolated) over [from, to); 0 with fewer than two.
inline double zeroCrossingHz (const std::vector<float>& x, double sr, std::size_t from, std::size_t to,
                              Crossing rule = Crossing::fromZeroOrBelow)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
    {
        const bool up =
            rule == Crossing::fromZeroOrBelow ? (x[i - 1] <= 0.0f && x[i] > 0.0f) : (x[i - 1] < 0.0f && x[i] >= 0.0f);
        if (up)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    return count > 0 ? sr * count / (last - first) : 0.0;
}

//==============================================================================
// Spectrum

// Magnitude of one frequency over [from, to) by the Goertzel recurrence, normalised so
// that a unit sine gives 0.5.
inline double magnitudeAt (const std::vector<float>& x, double hz, double sr, std::size_t from, std::size_t to)
{
    const double c = 2.0 * std::cos (twoPi * hz / sr);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double s = (double) x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / (double) (to - from);
}

// Power of one frequency in n Hann-windowed samples, by the Goertzel recurrence (unnormalised).
inline double hannPowerAt (const float* x, int n, double hz, double sr)
{
    const double c = 2.0 * std::cos (2.0 * M_PI * hz / sr);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1));
        const double s = x[i] * w + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Amplitude of one frequency over [from, to) by a direct Fourier sum: a unit sine gives 1.
inline double toneAmplitude (const std::vector<float>& x, double hz, double sr, std::size_t from, std::size_t to)
{
    std::complex<double> acc;
    for (std::size_t i = from; i < to; ++i)
        acc += (double) x[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / sr);
    return 2.0 * std::abs (acc) / (double) (to - from);
}

// The frequency between lo and hi Hz, on a grid of `step` Hz, where `strength (hz)` is largest;
// the lowest one on a tie.
template <typename Strength> double strongestHz (double lo, double hi, double step, Strength strength)
{
    double best = lo, bestStrength = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = strength (f);
        if (m > bestStrength)
        {
            bestStrength = m;
            best = f;
        }
    }
    return best;
}

// The strongest frequency between lo and hi Hz, on a grid of `step` Hz.
inline double peakHz (const std::vector<float>& x, double sr, std::size_t from, std::size_t to, double lo, double hi,
                      double step)
{
    return strongestHz (lo, hi, step, [&] (double f) { return magnitudeAt (x, f, sr, from, to); });
}

// In-place radix-2 transform; the size must be a power of two.
inline void fft (std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w (std::cos (-twoPi / (double) len), std::sin (-twoPi / (double) len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Power spectral density (Hann-windowed, averaged over half-overlapping segments of 2048).
inline std::vector<double> psd (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    constexpr std::size_t size = 2048;
    std::vector<double> power (size / 2, 0.0);
    for (std::size_t start = from; start + size <= to; start += size / 2)
    {
        std::vector<std::complex<double>> seg (size);
        for (std::size_t i = 0; i < size; ++i)
            seg[i] = x[start + i] * (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) size));
        fft (seg);
        for (std::size_t k = 0; k < size / 2; ++k)
            power[k] += std::norm (seg[k]);
    }
    return power;
}

// Centre of the loudest band: the PSD smoothed over +-20 % in frequency, searched above `lowestHz`.
inline double bandPeakHz (const std::vector<float>& x, double sr, std::size_t from, std::size_t to, double lowestHz)
{
    const auto p = psd (x, from, to);
    const double binHz = sr / 2048.0;
    double best = 0.0, bestPower = -1.0;
    for (std::size_t k = 1; k < p.size(); ++k)
    {
        const double f = (double) k * binHz;
        if (f < lowestHz)
            continue;
        const auto lo = (std::size_t) std::max (1.0, f * 0.8 / binHz);
        const auto hi = std::min (p.size() - 1, (std::size_t) (f * 1.2 / binHz));
        double sum = 0.0;
        for (std::size_t i = lo; i <= hi; ++i)
            sum += p[i];
        sum /= (double) (hi - lo + 1);
        if (sum > bestPower)
        {
            bestPower = sum;
            best = f;
        }
    }
    return best;
}

//==============================================================================
// Decay

// Least-squares straight line through (x, y) points: for a level in dB against time,
// the slope gives the decay rate.
struct LineFit
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;

    void add (double x, double y)
    {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++count;
    }

    double slope() const { return (count * sxy - sx * sy) / (count * sxx - sx * sx); }
};

// Four one-pole low-passes at 400 Hz. Modulated, interpolated delay lines lose some treble
// on every pass, so a decay setting is read in the lows.
inline std::vector<double> lowBand (const std::vector<float>& x, double sr)
{
    const double c = 1.0 - std::exp (-twoPi * 400.0 / sr);
    std::vector<double> y (x.begin(), x.end());
    for (int stage = 0; stage < 4; ++stage)
    {
        double z = 0.0;
        for (auto& v : y)
            v = z += (v - z) * c;
    }
    return y;
}

// 60 dB decay time of the low band, from a straight-line fit of its energy in dB over
// 20 ms windows from t0 to t1 seconds.
inline double measureT60 (const Stereo& stereo, double sr, double t0, double t1)
{
    const auto left = lowBand (stereo.left, sr);
    const auto right = lowBand (stereo.right, sr);
    const int win = (int) (0.02 * sr);
    LineFit fit;
    for (int start = (int) (t0 * sr); start + win <= (int) (t1 * sr); start += win)
    {
        double e = 0;
        for (int i = start; i < start + win; ++i)
            e += left[(std::size_t) i] * left[(std::size_t) i] + right[(std::size_t) i] * right[(std::size_t) i];
        fit.add ((start + win * 0.5) / sr, 10.0 * std::log10 (e + 1e-30));
    }
    return -60.0 / fit.slope();
}

} // namespace signal_tools
