#include "hihat/voice.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::hihat
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// Wraps a phase that has passed 1 back into [0, 1). Taking the whole fractional part (not
// subtracting 1 once) keeps the phase bounded even when one step is a cycle or more, as on
// the highest notes tuned up (the top partial passes 48 kHz there).
inline double wrapPhase (double p) noexcept
{
    return p >= 1.0 ? p - std::floor (p) : p;
}

inline double squareOf (double p) noexcept
{
    return p < 0.5 ? 1.0 : -1.0;
}

// Linear read of a 128-point single cycle at a phase in [0, 1).
inline double waveAt (const float* wave, double p) noexcept
{
    const double x = p * 128.0;
    const int i = (int) x;
    const double frac = x - (double) i;
    const double a = wave[i & 127];
    const double b = wave[(i + 1) & 127];
    return a + (b - a) * frac;
}
} // namespace

void Voice::start (const Hit& h, float vel) noexcept
{
    hit = h;
    velocity = std::clamp (vel, 0.0f, 1.0f);
    active = true;

    // Sizzle lets the hat ring longer, up to 1.6 times the set decay.
    const double sizzle = std::clamp ((double) hit.sizzle, 0.0, 1.0);
    env = 1.0;
    decayCoef = t60Factor ((1.0 + 0.6 * sizzle) * std::max ((double) hit.decay, 0.01), sampleRate);
    attack = 0.0;
    chokeCoef = 1.0;
    chokeEnv = 1.0;
    sizzleFollow = 0.0;
    bandIc1 = bandIc2 = highIc1 = highIc2 = 0.0;

    // Scatter the seed (golden-ratio multiply) so neighbouring seeds start far apart.
    uint32_t s = hit.seed * 0x9E3779B1u + 0x9E3779B9u;
    if (s == 0)
        s = 1;

    double* const phases[6] { &phase0, &phase1, &phase2, &phase3, &phase4, &phase5 };
    for (double* p : phases)
    {
        s = xorshift32 (s);
        *p = (double) (s >> 8) * (1.0 / 16777216.0);
    }
    noiseState = s;
}

void Voice::choke (double seconds) noexcept
{
    if (active)
        chokeCoef = t60Factor (std::max (seconds, 0.0005), sampleRate);
}

void Voice::render (float* out, int n) noexcept
{
    if (! active)
        return;

    const double fc = 3000.0 * std::pow (14.0 / 3.0, std::clamp ((double) hit.tone, 0.0, 1.0));
    const double nyquistGuard = 0.45 * sampleRate;
    const double g1 = std::tan (pi * std::min (fc, nyquistGuard) / sampleRate);
    const double k1 = 0.625;
    const double g2 = std::tan (pi * std::min (0.55 * fc, nyquistGuard) / sampleRate);
    const double k2 = 1.4;
    const double m = std::clamp ((double) hit.metal, 0.0, 1.0);
    const double sizzle = std::clamp ((double) hit.sizzle, 0.0, 1.0);
    const double driveGain = 1.0 + 9.0 * (double) hit.drive;
    const double driveNorm = std::sqrt (driveGain);
    const bool driven = hit.drive > 0.0f;
    const double attackStep = 1.0 / (0.0003 * sampleRate);
    const double c45 = 2.0 * pi * 45.0 / sampleRate;
    const double gain = 0.9 * (double) hit.level * (double) velocity;
    const float* const wave = hit.wave;

    double inc[6];
    for (int k = 0; k < 6; ++k)
        inc[k] = (double) hit.ratio * oscillatorHz[k] / sampleRate;

    double ph[6] { phase0, phase1, phase2, phase3, phase4, phase5 };

    for (int j = 0; j < n; ++j)
    {
        double cluster = 0.0;
        if (wave != nullptr)
        {
            KLONKAR_UNROLL (6)
            for (int k = 0; k < 6; ++k)
            {
                ph[k] = wrapPhase (ph[k] + inc[k]);
                cluster += waveAt (wave, ph[k]);
            }
        }
        else
        {
            KLONKAR_UNROLL (6)
            for (int k = 0; k < 6; ++k)
            {
                ph[k] = wrapPhase (ph[k] + inc[k]);
                cluster += squareOf (ph[k]);
            }
        }

        const double x = rnd() * (1.0 - m) + cluster * m / 6.0;

        // Resonant band-pass (zero-delay state-variable form), with make-up gain.
        const double hp1 = (x - (g1 + k1) * bandIc1 - bandIc2) / (1.0 + g1 * (g1 + k1));
        const double bp1 = bandIc1 + g1 * hp1;
        const double band = 2.2 * bp1;

        // Broad high-pass below the band removes the low body the squares carry.
        const double hp2 = (band - (g2 + k2) * highIc1 - highIc2) / (1.0 + g2 * (g2 + k2));
        const double bp2 = highIc1 + g2 * hp2;
        const double lp2 = highIc2 + g2 * bp2;
        const double high = band - k2 * bp2 - lp2;

        bandIc1 = bp1 + g1 * hp1;
        bandIc2 += g1 * bp1;
        highIc1 = bp2 + g2 * hp2;
        highIc2 = lp2;

        if (attack < 1.0)
            attack = std::min (attack + attackStep, 1.0);

        env *= decayCoef;
        chokeEnv *= chokeCoef;

        // Sizzle: the level dips with a 45 Hz follower of rectified noise.
        sizzleFollow += (std::fabs (rnd()) - sizzleFollow) * c45;

        double v = high * (1.0 - 0.8 * sizzle * sizzleFollow) * env * attack * chokeEnv;

        if (driven)
            v = softClip (v * driveGain) / driveNorm;

        out[j] += (float) (v * gain);

        if (env * chokeEnv < 0.0001)
        {
            active = false;
            break;
        }
    }

    phase0 = ph[0];
    phase1 = ph[1];
    phase2 = ph[2];
    phase3 = ph[3];
    phase4 = ph[4];
    phase5 = ph[5];
}

} // namespace klonkar::hihat
