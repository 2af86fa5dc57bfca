#include "metal/analysis.h"

#include "metal/fft.h"
#include "metal/saturate.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace klonkar::metal
{

namespace
{
constexpr int frameSize = 4096;
constexpr int hop = 1024;
constexpr int numBins = frameSize / 2;

struct Peak
{
    float hz;
    float level;
    int32_t bin;
};

// Magnitude spectra of F frames, one row of numBins per frame.
struct Spectra
{
    std::vector<float> bins;
    int64_t frames { 0 };

    const float* frame (int64_t f) const { return bins.data() + f * numBins; }
};

// A sample from outside that is not a number counts as silence.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

Spectra measureFrames (const std::vector<float>& x, double scale, int64_t start, int64_t frames)
{
    std::vector<double> window ((size_t) frameSize);

    for (int j = 0; j < frameSize; ++j)
        window[(size_t) j] = 0.5 - 0.5 * std::cos (6.283185307179586 * j / (frameSize - 1));

    Spectra s;
    s.frames = frames;
    s.bins.resize ((size_t) (frames * numBins));

    const Fft fft (frameSize);
    std::vector<std::complex<double>> buffer ((size_t) frameSize);
    const auto size = (int64_t) x.size();

    for (int64_t f = 0; f < frames; ++f)
    {
        const int64_t from = start + f * hop;

        for (int j = 0; j < frameSize; ++j)
        {
            const int64_t i = from + j;
            const double v = i < size ? (double) finiteOrZero (x[(size_t) i]) * scale : 0.0;
            buffer[(size_t) j] = { v * window[(size_t) j], 0.0 };
        }

        fft.forward (buffer.data());
        float* row = s.bins.data() + f * numBins;

        for (int k = 0; k < numBins; ++k)
            row[k] = (float) std::abs (buffer[(size_t) k]);
    }

    return s;
}

// 60 dB time of the peak around `bin`, from the straight-line fit of its level in dB over the frames.
float measureDecay (const Spectra& s, int bin, int64_t usable, double sampleRate, float seconds)
{
    auto levelOf = [&] (int64_t f)
    {
        const float* row = s.frame (f);
        return std::max ({ row[bin - 1], row[bin], row[bin + 1] });
    };

    // The loudest of the first frames: a slow attack should not read as a rising decay.
    int64_t a = 0;

    if (usable > 5119)
    {
        const int64_t look = std::min<int64_t> (s.frames, 8);

        for (int64_t f = 1; f < look; ++f)
            if (levelOf (f) > levelOf (a))
                a = f;
    }

    const float lowest = 0.001f * levelOf (a); // 60 dB below the start
    double n = 0.0, sumT = 0.0, sumDb = 0.0, sumTT = 0.0, sumTDb = 0.0;

    for (int64_t f = a; f < s.frames; ++f)
    {
        const float level = levelOf (f);

        if (! (level >= lowest))
            break;

        const double t = (double) (hop * f) / sampleRate;
        const double db = 20.0 * std::log10 ((double) level + 1e-12);
        n += 1.0;
        sumT += t;
        sumDb += db;
        sumTT += t * t;
        sumTDb += t * db;
    }

    if (n < 3.0)
        return 0.08f;

    const double slope = (n * sumTDb - sumT * sumDb) / std::max (n * sumTT - sumT * sumT, 1e-12);

    if (slope > -1.0)
        return 2.0f * seconds; // hardly falling: call it long

    return (float) std::clamp (-60.0 / slope, 0.02, 12.0);
}
} // namespace

Analysis analyze (const std::vector<float>& samples, double sampleRate, float lowHz, float highHz, float seconds)
{
    Analysis result;
    result.material = material (MaterialId::Bar, 1);

    const auto size = (int64_t) samples.size();

    if (size < frameSize || ! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return result;

    float peak = 0.0f;

    for (const float v : samples)
        peak = std::max (peak, std::fabs (finiteOrZero (v)));

    // Louder than full scale: measured at full scale, so that no magnitude or sum of magnitudes
    // leaves the float range (the levels are only compared with each other).
    const double scale = peak > 1.0f ? 1.0 / (double) peak : 1.0;

    int64_t b = 0;

    for (int64_t i = 0; i < size; ++i)
    {
        if (std::fabs (finiteOrZero (samples[(size_t) i])) > 0.05f * peak)
        {
            b = i;
            break;
        }
    }

    result.onset = (float) ((double) b / sampleRate);

    const int64_t usable = std::min<int64_t> (size - b, saturatingTrunc (sampleRate * (double) seconds));
    const int64_t frames = std::max<int64_t> (0, (usable - frameSize) / hop) + 1;
    const Spectra spectra = measureFrames (samples, scale, b, frames);

    // The attack: the first 0.15 s of frames, summed.
    const int64_t attackFrames = std::clamp<int64_t> ((int64_t) saturatingTrunc (0.15 * sampleRate / hop) + 1, 1, frames);
    std::vector<float> sum ((size_t) numBins, 0.0f);

    for (int64_t f = 0; f < attackFrames; ++f)
        for (int k = 0; k < numBins; ++k)
            sum[(size_t) k] += spectra.frame (f)[k];

    const double binHz = sampleRate / frameSize;
    const int lo = std::max (2, saturatingTrunc ((double) lowHz / binHz));
    const int hi = std::min (numBins - 2, saturatingTrunc ((double) highHz / binHz));

    if (lo > hi)
        return result;

    const float* A = sum.data();
    const float threshold = 0.003f * *std::max_element (A + lo, A + hi + 1);
    std::vector<Peak> peaks;

    for (int j = lo; j <= hi; ++j)
    {
        const float a = A[j];

        // A bin of silence is no peak, however flat its neighbours.
        if (! (a > 0.0f && a >= threshold))
            continue;

        // At low sample rates the band reaches the last bins: a neighbour past the end does not exist.
        if (a < A[j - 2] || a < A[j - 1] || a < A[j + 1] || (j + 2 < numBins && a < A[j + 2]))
            continue;

        // Parabola through the log magnitudes: the true frequency between bins.
        const float l = std::log (A[j - 1] + 1e-12f);
        const float c = std::log (a + 1e-12f);
        const float r = std::log (A[j + 1] + 1e-12f);
        float delta = 0.5f * (l - r) / (l - 2.0f * c + r);

        if (! std::isfinite (delta))
            delta = 0.0f;

        peaks.push_back ({ (float) (((double) j + delta) * binHz), a, j });
    }

    std::stable_sort (peaks.begin(), peaks.end(), [] (const Peak& p, const Peak& q) { return p.level > q.level; });

    std::vector<Peak> taken;

    for (const auto& p : peaks)
    {
        if (taken.size() == (size_t) numModes)
            break;

        // Closer than about 3 % to a louder peak: the same mode smeared.
        const bool sameMode = std::any_of (taken.begin(), taken.end(), [&] (const Peak& q)
                                       { return std::fabs (std::log (p.hz / q.hz)) < 0.03f; });
        if (! sameMode)
            taken.push_back (p);
    }

    if (taken.empty())
        return result;

    std::stable_sort (taken.begin(), taken.end(), [] (const Peak& p, const Peak& q) { return p.hz < q.hz; });

    const int count = (int) taken.size();
    float loudest = 0.0f;
    float longest = 0.0f;
    float decays[numModes] {};

    for (int k = 0; k < count; ++k)
    {
        loudest = std::max (loudest, taken[(size_t) k].level);
        decays[k] = measureDecay (spectra, taken[(size_t) k].bin, usable, sampleRate, seconds);
        longest = std::max (longest, decays[k]);
    }

    Material& m = result.material;
    m.baseHz = taken[0].hz;
    m.baseDecay = longest;

    for (int k = 0; k < numModes; ++k)
    {
        if (k < count)
        {
            m.ratio[k] = taken[(size_t) k].hz / taken[0].hz;
            m.decay[k] = decays[k] / longest;
            m.gain[k] = std::sqrt (taken[(size_t) k].level / loudest);
        }
        else
        {
            // Unmeasured modes sit just above the last one, short; the voice plays their gain of 0 as 1.
            m.ratio[k] = m.ratio[k - 1] * 1.07f;
            m.decay[k] = 0.1f;
            m.gain[k] = 0.0f;
        }
    }

    result.modes = count;
    return result;
}

} // namespace klonkar::metal
