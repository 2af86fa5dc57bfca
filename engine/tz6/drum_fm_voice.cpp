/*
 * Synthesizes one FM drum hit per voice. start() turns HitParams into per-sample state: T60 decay
 * factors, a time-constant pitch sweep, filter coefficients, drive normalisation, crush hold
 * length and levels, burst timing and a noise seed. render() then steps each sample through the
 * sweep, three phase accumulators, the mode's FM topology, optional folding, a noise branch with
 * repeated bursts, a short onset ramp, an optional sample-and-hold crush, a tanh drive and an
 * output high-pass, and adds the result into out. Exponentials, tan and tanh go through fdlibm.
 * The voice stops itself once its levels have fallen away.
 */
#include "tz6/drum_fm.h"
#include "tz6/fdlibm.h"

#include <algorithm>
#include <cmath>

namespace tz6::drumfm
{

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr double ln0001 = -6.907755;                 // ln 0.001: a T60 falls by this in natural-log units
constexpr double semitoneLog = 0.057762265046662105; // ln 2 / 12

double t60Coef (double seconds, double sampleRate)
{
    // After seconds·sampleRate samples the product falls to 0.001. For example, 0.5 s at 48 kHz
    // gives exp(−6.9078/24000) ≈ 0.99971.
    return fdlibm::exp (ln0001 / (seconds * sampleRate));
}

double wrapPhase (double p)
{
    return p - std::floor (p);
}

// Linear reading of a 128-sample single cycle at a phase argument in radians.
double readCycle (const float* table, double argument)
{
    double cycles = argument / twoPi;
    cycles -= std::floor (cycles);
    if (!(cycles >= 0.0 && cycles < 1.0)) // NaN or rounding up to 1
        cycles = 0.0;
    const double x = cycles * 128.0;
    const int i = (int) x;
    const double frac = x - i;
    const double a = table[i & 127];
    const double b = table[(i + 1) & 127];
    return a + (b - a) * frac;
}
} // namespace

void Processor::Svf::set (double cutoffHz, double q, double sampleRate)
{
    // The cutoff is held between 10 Hz and 0.45 of the rate (21.6 kHz at 48 kHz), so tan stays
    // finite. k is 1/q with q floored at 0.1, and norm is stored as a reciprocal so that tick()
    // can multiply.
    const double fc = std::min (0.45 * sampleRate, std::max (cutoffHz, 10.0));
    g = fdlibm::tan (pi * fc / sampleRate);
    k = 1.0 / std::max (q, 0.1);
    norm = 1.0 / (1.0 + g * (g + k));
}

void Processor::Voice::start (const HitParams& hit, double random01)
{
    params = hit;
    active = true;
    releasing = false;
    fade = 1.0;
    fadeCoef = 1.0;
    carrierPhase = op2Phase = op3Phase = 0.0;
    fb1 = fb2 = 0.0;

    ampEnv = 1.0;
    ampCoef = t60Coef (std::max (params.ampDecay, 0.005), sampleRate);
    indexEnv = 1.0;
    indexCoef = t60Coef (std::max (params.indexDecay, 0.001), sampleRate);
    sweepEnv = 1.0;
    // Unlike the T60 factors, this factor brings the sweep envelope to 1/e after sweepTime
    // seconds.
    sweepCoef = fdlibm::exp (-1.0 / (std::max (params.sweepTime, 0.0005) * sampleRate));
    noiseEnv = 1.0;
    noiseCoef = t60Coef (std::max (params.noiseDecay, 0.002), sampleRate);

    attack = 0.0;
    // At 48 kHz the ramp takes about 20 samples, with a step of 0.052.
    attackStep = 1.0 / (0.0004 * sampleRate); // 0.4 ms onset ramp

    noiseFilter.set (params.noiseHz, params.noiseQ, sampleRate);
    outFilter.set (params.highPassHz, 0.707, sampleRate);
    noiseFilter.ic1 = noiseFilter.ic2 = noiseFilter.hp = noiseFilter.bp = 0.0;
    outFilter.ic1 = outFilter.ic2 = outFilter.hp = outFilter.bp = 0.0;

    driveGain = 1.0 + 24.0 * params.drive * params.drive;
    driveNorm = 1.0 / fdlibm::tanh (driveGain);
    // Drive 0 gives gain 1 and a norm of 1/tanh 1 ≈ 1.31, while drive 1 gives gain 25. The stop
    // threshold shrinks by the same gain.
    endLevel = 0.0001 / driveGain;

    feedbackAmount = 2.6 * params.feedback * params.feedback;

    if (params.mode == 3)
    {
        holdLength = std::floor (40.0 * params.fold * params.fold) + 1.0;
        // Fold 0.5 holds each sample for 11 samples and quantizes to 256 levels. Fold 1 holds for
        // 41 samples and uses 8 levels. A fold at or below 0.001 turns quantizing off.
        levels = params.fold > 0.001 ? std::exp2 (13.0 - 10.0 * params.fold) : 0.0;
    }
    else
    {
        holdLength = 1.0;
        levels = 0.0;
    }
    holdCount = held = sampleCount = 0.0;

    burstPeriod = std::max (std::floor (params.repeatPeriod * sampleRate + 0.5), 1.0);
    // A repeatPeriod of 0.01 s at 48 kHz gives a 480-sample burst period, and 3 repeats give a
    // 1440-sample burst span. Zero repeats skip the bursts.
    burstSpan = std::trunc (params.repeats) * burstPeriod;
    burstEnv = 0.0;
    burstCoef = t60Coef (0.009, sampleRate);

    const double r = std::clamp (random01, 0.0, 1.0);
    // The seed spans the whole 32-bit range. Zero is replaced because xorshift would stay at zero.
    noiseState = (uint32_t) (r * 4294967295.0);
    if (noiseState == 0)
        noiseState = 1;
}

void Processor::Voice::release (double seconds)
{
    if (!active)
        return;
    releasing = true;
    // Only the fade factor changes here. fade starts shrinking on the next rendered sample, and
    // the voice stops once it drops below 0.0001.
    fadeCoef = t60Coef (seconds, sampleRate);
}

void Processor::Voice::render (float* out, int first, int end)
{
    if (first >= end || !active)
        return;

    const HitParams& p = params;
    const bool crush = p.mode == 3;
    const bool parallel = p.mode == 1 || p.mode == 3;
    const bool ring = p.mode == 2;
    const bool folds = !crush && p.fold > 0.0005;
    const double F = feedbackAmount;

    for (int i = first; i < end; ++i)
    {
        // The sweep is in semitones: sweepSemis 12 starts at twice hz and glides down as sweepEnv
        // decays.
        const double f = p.hz * fdlibm::exp (sweepEnv * p.sweepSemis * semitoneLog);
        sweepEnv *= sweepCoef;

        carrierPhase = wrapPhase (carrierPhase + f / sampleRate);
        op2Phase = wrapPhase (op2Phase + p.ratio2 * f / sampleRate);
        op3Phase = wrapPhase (op3Phase + p.ratio3 * p.ratio2 * f / sampleRate);

        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        // These are xorshift32 steps. Dividing by 2^31 and subtracting 1 maps the nonzero state
        // into (−1, 1).
        const double w = (double) noiseState / 2147483648.0 - 1.0;

        const double I = p.index * indexEnv;
        const double P0 = twoPi * carrierPhase;
        const double P2 = twoPi * op2Phase;
        const double P3 = twoPi * op3Phase;

        double t;
        if (parallel)
        {
            // Modes 1 and 3 add both modulators straight into the carrier, and the feedback takes
            // the mean of the last two carrier outputs.
            const double o3 = std::sin (P3);
            const double o2 = std::sin (P2);
            // Noise phase-modulates the carrier while the index envelope is open: the snare's rattle.
            const double arg = P0 + I * (o2 + 0.75 * o3) + F * (fb1 + fb2) / 2.0 + 2.0 * p.noise * w * indexEnv;
            const double c = p.wave != nullptr ? readCycle (p.wave, arg) : std::sin (arg);
            fb2 = fb1;
            fb1 = c;
            t = c;
        }
        else
        {
            // Modes 0 and 2 chain operator 3, fed back from its last two outputs, into operator 2
            // and then into the carrier. Mode 2 uses lighter indices and mixes in the carrier
            // times operator 2.
            const double o3 = std::sin (P3 + F * (fb1 + fb2) / 2.0);
            fb2 = fb1;
            fb1 = o3;
            const double o2 = std::sin (P2 + (ring ? 0.7 : 0.5) * I * o3);
            const double arg = ring ? P0 + 0.35 * I * o2 : P0 + I * o2;
            const double c = p.wave != nullptr ? readCycle (p.wave, arg) : std::sin (arg);
            t = ring ? 0.2 * c + 1.2 * c * o2 : c;
        }

        if (folds)
            t = (1.0 - p.fold) * t + p.fold * std::sin (t * (1.0 + 7.0 * p.fold) * 1.5707963);

        noiseFilter.tick (w);

        double e;
        if (sampleCount < burstSpan)
        {
            // Each burst restarts at 1 on every multiple of burstPeriod and decays with a 9 ms T60
            // until the next one.
            e = std::fmod (sampleCount, burstPeriod) == 0.0 ? 1.0 : burstEnv;
            burstEnv = e * burstCoef;
        }
        else
        {
            e = noiseEnv; // the tail only starts decaying once the bursts are over
            noiseEnv *= noiseCoef;
        }
        sampleCount += 1.0;

        const double noiseOut = p.noiseMode == 1 ? noiseFilter.hp : noiseFilter.bp;
        // Noise takes away up to 55% of the tone, so noise 1 leaves the tone at 0.45.
        double x = e * noiseOut * p.noiseGain * p.noise + t * ampEnv * (1.0 - 0.55 * p.noise);
        ampEnv *= ampCoef;
        indexEnv *= indexCoef;

        if (attack < 1.0)
        {
            x *= attack;
            attack += attackStep;
        }

        if (crush)
        {
            // The first sample is captured and then repeated for holdLength samples in all, so a
            // hold length of 1 passes every sample through.
            if (holdCount <= 0.0)
            {
                held = x;
                holdCount = holdLength;
            }
            else
            {
                x = held;
            }
            holdCount -= 1.0;
            if (levels != 0.0)
                x = std::floor (x * levels + 0.5) / levels;
        }

        // driveNorm maps an input of 1 back to 1 whatever the drive.
        const double y = fdlibm::tanh (x * driveGain) * driveNorm;
        outFilter.tick (y);
        out[i] += (float) (outFilter.hp * p.gain * fade);

        if (releasing)
            fade *= fadeCoef;

        // noiseEnv stays at 1 while bursts run, so the envelope test cannot stop a voice before
        // its bursts are over.
        if ((endLevel > ampEnv && endLevel > noiseEnv) || fade < 0.0001)
        {
            active = false;
            return;
        }
    }
}

} // namespace tz6::drumfm
