/*
 * Finds the period of a sound with a YIN-style search. It builds a squared-difference function
 * over lags up to one 40 Hz period and normalises it by its running mean. It then takes the first
 * dip below 0.2 from the 1500 Hz lag on and refines it with a parabola. The rate is checked first
 * because the window and lag counts grow with it.
 */
#include "wavetable/find_period.h"

#include <algorithm>
#include <cmath>

namespace klonkar::wavetable
{

bool isUsableSoundRate (double sampleRate)
{
    return sampleRate >= minSoundRate && sampleRate <= maxSoundRate;
}

double findPeriod (const std::vector<float>& x, size_t start, double sampleRate)
{
    if (!isUsableSoundRate (sampleRate))
        return 0.0;

    // At 48000 Hz, maxLag is 1200 samples and the window is min(1920, 2048) = 1920 samples.
    const size_t maxLag = (size_t)(sampleRate / 40.0);
    const size_t window = std::min ((size_t)(0.04 * sampleRate), (size_t)2048);
    // The loop below reads base[window - 1 + maxLag + 1], so that many samples must follow start.
    // The first test keeps the unsigned subtraction from wrapping.
    if (start > x.size() || x.size() - start < maxLag + window + 2)
        return 0.0;

    // Cumulative-mean-normalised difference: nd (tau) = tau d (tau) / sum of d up to tau.
    std::vector<double> nd (maxLag + 2, 1.0);
    const float* base = x.data() + start;
    double running = 0.0;
    for (size_t tau = 1; tau <= maxLag + 1; ++tau)
    {
        double d = 0.0;
        for (size_t k = 0; k < window; ++k)
        {
            const double diff = (double)base[k] - (double)base[k + tau];
            d += diff * diff;
        }
        running += d;
        nd[tau] = (double)tau * d / std::max (running, 1.0e-12);
    }

    // At 48000 Hz the search starts at lag 32. The floor of 2 keeps nd[tau - 1] off nd[0], which
    // is never computed.
    const size_t minLag = std::max ((size_t)(sampleRate / 1500.0), (size_t)2);
    if (maxLag < minLag)
        return 0.0;

    for (size_t tau = minLag; tau <= maxLag; ++tau)
    {
        const double a = nd[tau - 1], c = nd[tau], e = nd[tau + 1];
        // The first local minimum under the threshold wins, not the deepest one, so a multiple of
        // the period is not picked over the period itself.
        if (c < 0.2 && c <= a && c <= e)
        {
            // Parabola through the three points around the dip.
            const double den = a - 2.0 * c + e;
            // The vertex offset 0.5 (a - e) / den lies within half a sample of tau. A flat triple
            // (den near 0) gives tau unrefined.
            return (double)tau + (std::fabs (den) > 1.0e-12 ? 0.5 * (a - e) / den : 0.0);
        }
    }
    return 0.0;
}

} // namespace klonkar::wavetable
