#pragma once

// Synthetic frames and signal measurements shared by the MACHINE lane tests.

#include "machine/lane.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace machine_test
{

using klonkar::machine::frameSize;

constexpr double twoPi = 6.283185307179586;

// `count` frames of one cycle each; frame f holds harmonic `harmonicOf (f)` of a sine.
template <typename HarmonicOf> std::vector<float> sineFrames (int count, HarmonicOf harmonicOf)
{
    std::vector<float> frames ((size_t)count * frameSize);
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < frameSize; ++i)
            frames[(size_t)(f * frameSize + i)] = (float)std::sin (twoPi * harmonicOf (f) * i / frameSize);
    return frames;
}

inline std::vector<float> sineFrames (int count)
{
    return sineFrames (count, [] (int) { return 1; });
}

// A falling ramp from 1 to -1 per frame.
inline std::vector<float> sawFrames (int count)
{
    std::vector<float> frames ((size_t)count * frameSize);
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < frameSize; ++i)
            frames[(size_t)(f * frameSize + i)] = 1.0f - 2.0f * (float)i / frameSize;
    return frames;
}

// Renders one voice for n samples in calls of `block`.
inline std::vector<float> renderVoice (klonkar::machine::Voice& v, int n, int block = 64)
{
    std::vector<float> out ((size_t)n, 0.0f);
    for (int pos = 0; pos < n; pos += block)
        v.render (out.data() + pos, std::min (block, n - pos));
    return out;
}

inline std::vector<float> renderHit (const klonkar::machine::Hit& hit, double sr, int n, float velocity = 1.0f)
{
    klonkar::machine::Voice v;
    v.sampleRate = sr;
    v.start (hit, velocity);
    return renderVoice (v, n);
}

// Frequency from upward zero crossings (linearly interpolated) over [from, to).
inline double zeroCrossingHz (const std::vector<float>& x, double sr, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
        {
            const double t = (double)(i - 1) + (double)x[i - 1] / ((double)x[i - 1] - (double)x[i]);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    return count > 0 ? sr * count / (last - first) : 0.0;
}

// Magnitude of one frequency over [from, to) by the Goertzel recurrence, normalised so
// that a unit sine gives 0.5.
inline double magnitudeAt (const std::vector<float>& x, double hz, double sr, size_t from, size_t to)
{
    const double c = 2.0 * std::cos (twoPi * hz / sr);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double s = (double)x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / (double)(to - from);
}

// The strongest frequency between lo and hi Hz, on a grid of `step` Hz.
inline double peakHz (const std::vector<float>& x, double sr, size_t from, size_t to, double lo, double hi, double step)
{
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = magnitudeAt (x, f, sr, from, to);
        if (m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w (std::cos (-twoPi / (double)len), std::sin (-twoPi / (double)len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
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
inline std::vector<double> psd (const std::vector<float>& x, size_t from, size_t to)
{
    constexpr size_t size = 2048;
    std::vector<double> power (size / 2, 0.0);
    for (size_t start = from; start + size <= to; start += size / 2)
    {
        std::vector<std::complex<double>> seg (size);
        for (size_t i = 0; i < size; ++i)
            seg[i] = x[start + i] * (0.5 - 0.5 * std::cos (twoPi * (double)i / (double)size));
        fft (seg);
        for (size_t k = 0; k < size / 2; ++k)
            power[k] += std::norm (seg[k]);
    }
    return power;
}

// Centre of the loudest band: the PSD smoothed over +-20 % in frequency, searched above `lowestHz`.
inline double bandPeakHz (const std::vector<float>& x, double sr, size_t from, size_t to, double lowestHz)
{
    const auto p = psd (x, from, to);
    const double binHz = sr / 2048.0;
    double best = 0.0, bestPower = -1.0;
    for (size_t k = 1; k < p.size(); ++k)
    {
        const double f = (double)k * binHz;
        if (f < lowestHz)
            continue;
        const auto lo = (size_t)std::max (1.0, f * 0.8 / binHz);
        const auto hi = std::min (p.size() - 1, (size_t)(f * 1.2 / binHz));
        double sum = 0.0;
        for (size_t i = lo; i <= hi; ++i)
            sum += p[i];
        sum /= (double)(hi - lo + 1);
        if (sum > bestPower)
        {
            bestPower = sum;
            best = f;
        }
    }
    return best;
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return std::sqrt (sum / (double)std::max<size_t> (to - from, 1));
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

// A hit with one kind at all four corners.
inline klonkar::machine::Hit hitOf (int kind)
{
    klonkar::machine::Hit h;
    for (auto& k : h.kinds)
        k = kind;
    return h;
}

} // namespace machine_test
