/*
 * Synthesizes one snare strike. start() copies the Hit, clamps the velocity, zeroes the phases and
 * filter state, and turns decay times into per-sample factors. render() then adds samples into a
 * mono buffer and advances that state sample by sample, so a strike carries on across calls. Each
 * sample sums three membrane partials under a shared pitch drop, wire noise shaped by one
 * high-pass and two low-passes and modulated by the membrane, and a band-passed noise snap with an
 * onset click, then applies an optional tanh drive. The voice switches itself off once its tails
 * have died away.
 */
#include "snare/voice.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::snare
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double clickSeconds = 0.0006;
constexpr double minDecaySeconds = 0.003;

// Membrane oscillator: the borrowed single cycle when there is one, else the parabolic sine.
inline double oscillator (const float* wave, double phase) noexcept
{
    if (wave == nullptr)
        return klonkar::fastSine (phase);

    // A phase in [0, 1) maps onto the 128 table samples with linear interpolation. Masking with
    // 127 lets the last sample blend into the first, so phase 0.998 reads between wave[127] and
    // wave[0].
    const double pos = phase * 128.0;
    const int i = (int)pos;
    const double f = pos - (double)i;
    return (1.0 - f) * (double)wave[i & 127] + f * (double)wave[(i + 1) & 127];
}

// A phase that is already inside [0, 1) (nearly every sample) skips the floor.
inline double wrap (double phase) noexcept
{
    if (phase >= 0.0 && phase < 1.0)
        return phase;
    return phase - std::floor (phase);
}
} // namespace

void Voice::start (const Hit& newHit, float newVelocity) noexcept
{
    hit = newHit;
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    active = true;
    time = 0.0;
    age = 0;
    pitch = 1.0;
    phase1 = phase2 = phase3 = 0.0;

    // The upper modes die sooner, as on a real head.
    const double bodyDecay = hit.bodyDecay;
    modeEnv1 = modeEnv2 = modeEnv3 = 1.0;
    // Each decay is floored at 3 ms. For example, bodyDecay 0.2 gives the three modes 0.2, 0.14
    // and 0.09 s.
    modeCoef1 = t60Factor (std::max (bodyDecay, minDecaySeconds), sampleRate);
    modeCoef2 = t60Factor (std::max (0.7 * bodyDecay, minDecaySeconds), sampleRate);
    modeCoef3 = t60Factor (std::max (0.45 * bodyDecay, minDecaySeconds), sampleRate);

    const double length = hit.length;
    wireEnv = 1.0;
    wireCoef = t60Factor (std::max (length, minDecaySeconds), sampleRate);
    shortEnv = 1.0;
    // The short burst lasts a quarter of the length, capped at 0.12 s. Length 0.3 gives 0.075 s,
    // and length 1 gives 0.12 s.
    shortCoef = t60Factor (std::max (std::min (0.25 * length, 0.12), minDecaySeconds), sampleRate);
    snapEnv = 1.0;
    snapCoef = t60Factor (0.012, sampleRate);

    wireHigh = prevNoise = wireLow1 = wireLow2 = 0.0;
    snapIc1 = snapIc2 = 0.0;

    noiseState = hit.seed * 0x85EBCA77u + 0x165667B1u;
    // A zero state would stay zero under xorshift and give silent noise.
    if (noiseState == 0)
        noiseState = 1;
}

void Voice::render (float* out, int n) noexcept
{
    if (!active)
        return;

    const double sr = sampleRate;
    const double t = std::clamp ((double)hit.tone, 0.0, 1.0);
    // These are one-pole poles set by tone. The high-pass corner runs from 400 Hz at tone 0 to 3
    // kHz at tone 1, and the low-pass corner from 3 kHz to about 15.9 kHz.
    const double hpPole = std::exp (-2.0 * pi * 400.0 * std::pow (7.5, t) / sr);
    const double lpPole = std::exp (-2.0 * pi * 3000.0 * std::pow (5.3, t) / sr);
    const double lpCoef = 1.0 - lpPole;

    // Snap band-pass: state-variable filter at 3.5 kHz, Q 1.8.
    const double g = std::tan (pi * 3500.0 / sr);
    const double k = 0.5555555555555556;
    const double svfNorm = 1.0 + g * (g + k);

    const double d = std::clamp ((double)hit.drive, 0.0, 1.0);
    const double driveGain = 1.0 + 9.0 * d * d;
    // Dividing by tanh of half the gain, floored at tanh 1, keeps loud inputs near unity. Drive 1
    // gives gain 10 and divides by tanh 5; drive 0.3 gives gain 1.81 and divides by tanh 1.
    const double driveNorm = std::tanh (std::max (driveGain / 2.0, 1.0));

    const double hz = hit.hz;
    const double buzz = hit.buzz;
    const double buzzNorm = 1.0 + 0.6 * buzz;
    const float gain = hit.level * velocity;
    const double dt = 1.0 / sr;

    // Read once: the output buffer could otherwise alias them on every sample.
    const float* const wave = hit.wave;
    const double punch = hit.punch;
    const double snapLevel = hit.snap;
    const double bodyLevel = hit.body;
    const double wiresLevel = hit.wires;

    for (int j = 0; j < n; ++j)
    {
        // The pitch drop only needs control rate.
        if ((age++ & 15) == 0)
            pitch = std::exp2 (punch * std::exp (-time / 0.025));

        const double step = pitch * hz / sr;
        phase1 = wrap (phase1 + step);
        phase2 = wrap (phase2 + step * 1.59);
        phase3 = wrap (phase3 + step * 2.14);

        const double membrane = oscillator (wave, phase1) * modeEnv1 + 0.55 * oscillator (wave, phase2) * modeEnv2 +
                                0.3 * oscillator (wave, phase3) * modeEnv3;
        modeEnv1 *= modeCoef1;
        modeEnv2 *= modeCoef2;
        modeEnv3 *= modeCoef3;

        const double w1 = rnd();
        const double w2 = rnd();

        // Wires: high-passed then twice low-passed noise, rattled harder by a louder membrane.
        wireHigh = hpPole * (wireHigh + w1 - prevNoise);
        prevNoise = w1;
        wireLow1 += (wireHigh - wireLow1) * lpCoef;
        wireLow2 += (wireLow1 - wireLow2) * lpCoef;
        const double wires =
            (0.45 * wireEnv + 0.55 * shortEnv) * wireLow2 * (1.0 + 3.0 * buzz * std::fabs (membrane)) / buzzNorm;

        const double x = w2 * snapEnv;
        const double hp = (x - (g + k) * snapIc1 - snapIc2) / svfNorm;
        const double bp = snapIc1 + g * hp;
        snapIc1 = bp + g * hp;
        snapIc2 = snapIc2 + 2.0 * g * bp;
        // The click is a constant 0.25 offset during the first 0.6 ms, which is 29 samples at 48
        // kHz.
        const double snap = 1.1 * bp + (time < clickSeconds ? 0.25 : 0.0);

        double v = (snapLevel * snap + 0.9 * bodyLevel * membrane + 3.2 * wiresLevel * wires) * 0.42;
        if (d > 0.0)
            v = std::tanh (v * driveGain) / driveNorm;

        out[j] += (float)(v * gain);

        wireEnv *= wireCoef;
        shortEnv *= shortCoef;
        snapEnv *= snapCoef;
        time += dt;

        // Never before 50 ms, so the snap and click always sound in full.
        if (time > 0.05 && wireEnv < 0.0001 && modeEnv1 < 0.0001)
        {
            // Returning here leaves the rest of the buffer untouched, and later calls return at
            // once until start() runs again.
            active = false;
            return;
        }
    }
}

} // namespace klonkar::snare
