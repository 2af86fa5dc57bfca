/*
 * Computes one growl sample: the input, scaled by 0.236, is added to the high-passed feedback of
 * the last output, soft-clipped, run through a trapezoidal state-variable low-pass and the
 * MiniDist drive, whose output becomes the next feedback. holdEnv, decayed here by holdCoef, gates
 * the feedback and part of the output.
 */
#include "body/lane.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::body
{

namespace
{
constexpr double pi = 3.141592653589793;

double flushTiny (double v)
{
    return std::fabs (v) < 1e-30 ? 0.0 : v;
}
} // namespace

float Lane::growlSample (float x) noexcept
{
    const double a = amount;

    holdEnv *= holdCoef;
    if (holdEnv < 0.0001)
        holdEnv = 0.0;

    // 20 Hz high-pass keeps the feedback from building up DC.
    fbHigh = flushTiny (hpPole * fbHigh + (fbOut - fbPrev));
    fbPrev = fbOut;

    const double s0 = 0.236 * x;
    double l, m;
    if (fat)
    {
        // Fat: a darker feedback path that can run away into self-oscillation above amount 0.6.
        fbLow = flushTiny (fbLow + (fbHigh - fbLow) * lpCoef);
        // Self-oscillation share, 0 up to amount 0.6: at a = 0.8, o = 0.5 and the feedback gain is
        // 0.64 + 0.75 = 1.39.
        const double o = std::max ((a - 0.6) / 0.4, 0.0);
        const double s = s0 + fbLow * (0.8 * a + 3.0 * o * o) * holdEnv;
        l = (1.0 - a) * s + 0.3 * a * softClip (s * (1.0 + 12.0 * a * std::sqrt (a)) / 0.3);
        m = 1.0 - 0.4 * a;
    }
    else
    {
        const double s = s0 + 0.6 * softClip (5.0 * a * a * fbHigh * holdEnv / 0.6);
        l = (1.0 - a) * s + 0.3 * a * softClip (s * (1.0 + 4.0 * a) / 0.3);
        m = 1.0;
    }

    // The cutoff stays between 40 Hz and 0.45 of the rate, so tan stays finite; it is recomputed
    // only when the cutoff changes.
    const double fc = cut < 40.0f ? 40.0 : std::min ((double) cut, 0.45 * sampleRate);
    if (fc != cachedCut)
    {
        cachedG = std::tan (pi * fc / sampleRate);
        cachedCut = fc;
    }
    const double g = cachedG;
    const double k = 2.0 - 1.9 * std::clamp ((double) reso, 0.0, 1.0) * m;
    const double hp = (l - (g + k) * filterIc1 - filterIc2) / (1.0 + g * (g + k));
    const double bp = filterIc1 + g * hp;
    const double lp = filterIc2 + g * bp;
    filterIc1 = flushTiny (bp + g * hp);
    filterIc2 = flushTiny (lp + g * bp);

    const double w = dist.process (lp, 0.85 * a);
    fbOut = w;

    const double D = fat ? 1.0 : 1.0 / (1.0 + 0.6 * a * a);
    const double g2 = std::min (2.0 * a, 1.0);
    // Dividing by 0.236 undoes the input scaling; from amount 0.5 on, the output fully follows the
    // hold envelope.
    return (float) (((1.0 - g2) + g2 * holdEnv) * w * D / 0.236);
}

} // namespace klonkar::body
