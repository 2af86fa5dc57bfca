/*
 * Strengthens single-cycle frames in place. Each frame is made zero-mean and scaled to peak 1. A
 * bisection then finds the tanh drive k whose normalised output tanh(kx) / tanh(k) just reaches
 * the target RMS. The drive is capped at 4 and skipped when it would be negligible.
 */
#include "wavetable/strengthen.h"

#include <cmath>

namespace klonkar::wavetable
{
namespace
{
// RMS of the frame after the drive tanh (k x) / tanh (k), which keeps the peak at 1.
double drivenRms (const float* frame, double k)
{
    const double norm = std::tanh (k);
    double sum = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        const double v = std::tanh (k * frame[i]) / norm;
        sum += v * v;
    }
    return std::sqrt (sum / frameSize);
}

} // namespace

void strengthen (float* frame, float target)
{
    double sum = 0.0;
    for (int i = 0; i < frameSize; ++i)
        sum += frame[i];
    const float mean = (float)(sum / frameSize);

    float peak = 0.0f;
    for (int i = 0; i < frameSize; ++i)
    {
        frame[i] -= mean;
        peak = std::fmax (peak, std::fabs (frame[i]));
    }
    // A frame this flat is left mean-removed but unscaled, rather than divided by a near-zero
    // peak.
    if (!(peak >= 1.0e-6f))
        return;

    for (int i = 0; i < frameSize; ++i)
        frame[i] /= peak;

    const double goal = target;
    // k = 0.001 is nearly linear, so this is the RMS of the normalised frame. If that already
    // meets the goal, no drive is applied.
    if (goal <= drivenRms (frame, 0.001))
        return;

    constexpr double maxDrive = 4.0;
    double k = maxDrive;
    // Driven RMS grows with k. If even k = 4 falls short, k = 4 is used. Otherwise 24 halvings
    // narrow k to within 4 / 2^24 of the goal.
    if (goal < drivenRms (frame, maxDrive))
    {
        double lo = 0.001, hi = maxDrive;
        for (int step = 0; step < 24; ++step)
        {
            k = 0.5 * (lo + hi);
            if (drivenRms (frame, k) < goal)
                lo = k;
            else
                hi = k;
        }
    }
    // A drive this small would barely change the frame, so the peak-normalised frame stands.
    if (k <= 0.01)
        return;

    const double norm = std::tanh (k);
    for (int i = 0; i < frameSize; ++i)
        frame[i] = (float)(std::tanh (k * frame[i]) / norm);
}

} // namespace klonkar::wavetable
