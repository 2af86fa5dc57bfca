/*
 * Measures 48 kHz float signals: integrated loudness, true peak, a band-energy map over time, and
 * a distance between two such maps. Loudness filters each channel through a shelf biquad and then
 * a high-pass biquad, averages the squared output over overlapping blocks and applies two gates.
 * The true peak is the larger of the raw sample peak and a four-phase windowed-sinc interpolation
 * of each channel. The band map filters the mid signal into 30 bands per 10 ms frame, and
 * mapDistance compares two maps after setting each relative to its own total energy.
 */
#include "sounds/loudness_meter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace klonkar::measure
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// One direct-form I biquad, a0 = 1.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    // The last two inputs and outputs carry from call to call and start at zero, so a filter is
    // built anew for each signal it runs over.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting at 48 kHz as the recommendation tabulates it: a high shelf of about +4 dB
// that models the head, then the RLB high-pass.
std::vector<double> kWeighted (const float* in, int n)
{
    // Both filters are built here on each call, so left and right each start from zero state.
    Biquad shelf{ 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad highPass{ 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    std::vector<double> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = highPass.run (shelf.run ((double) in[i]));
    return out;
}

double lufsOf (double meanSquare)
{
    // A mean square of zero or less reads as silence instead of a log of zero; a mean square of 1
    // reads -0.691 LUFS.
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : silence;
}

// Windowed-sinc interpolator for 4x oversampling: 24 input samples per output phase,
// Blackman window, cut off at the input's Nyquist frequency.
constexpr int overFactor = 4;
constexpr int tapsPerPhase = 24;

const std::array<std::array<double, tapsPerPhase>, overFactor>& interpolator()
{
    static const auto table = []
    {
        std::array<std::array<double, tapsPerPhase>, overFactor> t{};
        constexpr int length = overFactor * tapsPerPhase;
        // With length 96 the centre is 48, so for phase 0 x = k - 12 is a whole number and the
        // sinc is 1 at k = 12 and 0 at every other tap.
        const double centre = (length - 1) / 2.0 + 0.5; // phase 0 lands exactly on input samples
        for (int phase = 0; phase < overFactor; ++phase)
        {
            double sum = 0.0;
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const int j = k * overFactor + phase;
                const double x = (j - centre) / overFactor;
                const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
                // This reduces to j / 96, so the Blackman window runs over all 96 taps of the four
                // phases together.
                const double w = (j - centre + length / 2.0) / length;
                const double window = 0.42 - 0.5 * std::cos (2 * pi * w) + 0.08 * std::cos (4 * pi * w);
                t[(size_t) phase][(size_t) k] = sinc * window;
                sum += sinc * window;
            }
            // Dividing each phase by its sum gives it a gain of exactly 1 on a constant signal.
            for (auto& v : t[(size_t) phase])
                v /= sum;
        }
        return t;
    }();
    return table;
}

double channelTruePeak (const float* x, int n)
{
    const auto& table = interpolator();
    double peak = 0.0;
    // The raw samples count too, so the result is never below the sample peak.
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, (double) std::abs (x[i]));

    // i runs past n by up to tapsPerPhase - 2, so outputs whose taps reach beyond the last sample
    // still count, with those samples taken as zero.
    for (int i = 0; i + 1 < n + tapsPerPhase; ++i)
        for (int phase = 0; phase < overFactor; ++phase)
        {
            double sum = 0.0;
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const int at = i - k;
                if (at >= 0 && at < n)
                    sum += table[(size_t) phase][(size_t) k] * x[at];
            }
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}

constexpr int numBands = 30;
constexpr int hop = 480; // 10 ms

// Third-octave bands from 20 Hz to 16 kHz: centres 1000 * 2^(k/3), k = -17..12, each a pair of
// band-pass biquads (constant peak gain) in cascade.
std::array<Biquad, 2> bandFilter (int band)
{
    // Band 0 is centred near 19.7 Hz and band 29 at 16000 Hz.
    const double centre = 1000.0 * std::pow (2.0, (band - 17) / 3.0);
    // This Q is about 4.32.
    const double q = 1.0 / (std::pow (2.0, 1.0 / 6.0) - std::pow (2.0, -1.0 / 6.0));
    const double w = 2 * pi * centre / rate;
    const double alpha = std::sin (w) / (2 * q);
    const double a0 = 1 + alpha;
    const Biquad one{ alpha / a0, 0.0, -alpha / a0, -2 * std::cos (w) / a0, (1 - alpha) / a0 };
    // Both copies start from the same coefficients but keep their own state through the cascade.
    return { one, one };
}
} // namespace

double loudness (const float* left, const float* right, int n)
{
    // block is 19200 samples and step is 4800; a signal shorter than one block reads as silence.
    const int block = (int) (0.4 * rate), step = block / 4;
    if (n < block)
        return silence;

    std::vector<std::vector<double>> channels{ kWeighted (left, n) };
    if (right != nullptr)
        channels.push_back (kWeighted (right, n));

    std::vector<double> power;
    for (int start = 0; start + block <= n; start += step)
    {
        double z = 0.0;
        for (const auto& c : channels)
        {
            double sum = 0.0;
            for (int i = start; i < start + block; ++i)
                sum += c[(size_t) i] * c[(size_t) i];
            // The channels' mean squares are summed with equal weight.
            z += sum / block;
        }
        power.push_back (z);
    }

    const auto gatedMean = [&power] (double threshold)
    {
        double sum = 0.0;
        int count = 0;
        for (const double z : power)
            if (lufsOf (z) > threshold)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    // If no block passes -70 LUFS the result is silence; with an ungated level of -20 LUFS, the
    // second pass keeps only blocks above -30 LUFS.
    const double ungated = gatedMean (-70.0);
    if (ungated <= 0.0)
        return silence;
    return lufsOf (gatedMean (lufsOf (ungated) - 10.0));
}

double truePeak (const float* left, const float* right, int n)
{
    double peak = channelTruePeak (left, n);
    if (right != nullptr)
        peak = std::max (peak, channelTruePeak (right, n));
    // A linear peak of 1.0 reads 0 dBTP, and an all-zero signal reads as silence.
    return peak > 0.0 ? 20.0 * std::log10 (peak) : silence;
}

std::vector<float> bandMap (const float* left, const float* right, int n, int frames)
{
    std::vector<float> map ((size_t) (frames * numBands), 0.0f);
    for (int band = 0; band < numBands; ++band)
    {
        // One filter pair serves every frame of a band, so its state crosses frame boundaries.
        auto filter = bandFilter (band);
        for (int f = 0; f < frames; ++f)
        {
            double e = 0.0;
            for (int i = f * hop; i < (f + 1) * hop; ++i)
            {
                double x = 0.0;
                // Samples past n are zero, so frames beyond the signal hold only the filters'
                // decaying ring.
                if (i < n)
                    x = right != nullptr ? 0.5 * ((double) left[i] + (double) right[i]) : (double) left[i];
                const double y = filter[1].run (filter[0].run (x));
                e += y * y;
            }
            // The 1e-30 keeps the log finite: a frame with no energy reads -300 dB.
            map[(size_t) (f * numBands + band)] = (float) (10.0 * std::log10 (e + 1e-30));
        }
    }
    return map;
}

double mapDistance (const std::vector<float>& a, const std::vector<float>& b)
{
    // Maps of different sizes, or empty ones, return 0, the same as two identical maps.
    if (a.size() != b.size() || a.empty())
        return 0.0;

    const auto total = [] (const std::vector<float>& m)
    {
        double e = 0.0;
        for (const float v : m)
            e += std::pow (10.0, v / 10.0);
        return 10.0 * std::log10 (e + 1e-30);
    };

    // Levels aligned by each map's whole energy. Cells more than 60 dB under the loudest cell
    // of either map count as silence, and cells silent in both say nothing about the sounds:
    // the mean runs over the others, so that a short sound is not judged by its silence.
    const double ta = total (a), tb = total (b);
    double loudest = -1e30;
    for (size_t i = 0; i < a.size(); ++i)
        loudest = std::max ({ loudest, (double) a[i] - ta, (double) b[i] - tb });
    const double floor = loudest - 60.0;
    double sum = 0.0;
    int cells = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Both values are clamped to the floor, and a cell where both sit on it is left out of the
        // mean.
        const double x = std::max ((double) a[i] - ta, floor), y = std::max ((double) b[i] - tb, floor);
        if (x > floor || y > floor)
        {
            sum += std::abs (x - y);
            ++cells;
        }
    }
    return cells > 0 ? sum / cells : 0.0;
}

} // namespace klonkar::measure
