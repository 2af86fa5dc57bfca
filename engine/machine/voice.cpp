#include "machine/voice.h"

#include "common.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace klonkar::machine
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// Clamps that also map NaN onto the low end: std::max (lo, NaN) gives lo.
inline double clampTo (double v, double lo, double hi) noexcept
{
    return std::min (hi, std::max (lo, v));
}

inline double clamp01 (double v) noexcept
{
    return clampTo (v, 0.0, 1.0);
}

// Fraction of a phase in cycles, kept inside [0, 1) so that it always indexes a frame
// safely, even for a non-finite phase.
KLONKAR_ALWAYS_INLINE double fraction (double phase) noexcept
{
    const double f = phase - std::floor (phase);
    return f >= 0.0 && f < 1.0 ? f : 0.0;
}

// Frames of 128 samples at `base`: linear inside a frame, then linear between the two
// frames around `position` (only one frame is read when it sits on a frame).
KLONKAR_ALWAYS_INLINE double readFrames (const float* base, int count, double position, double phase) noexcept
{
    position = clampTo (position, 0.0, (double)(count - 1));
    const int f0 = (int)position;
    const double t = position - (double)f0;

    const double x = phase * (double)frameSize;
    const int whole = (int)x;
    const double frac = x - (double)whole;
    const int i0 = whole & (frameSize - 1);
    const int i1 = (whole + 1) & (frameSize - 1);

    const auto at = [&] (int f)
    {
        const float* frame = base + (size_t)f * frameSize;
        return (double)frame[i0] + ((double)frame[i1] - (double)frame[i0]) * frac;
    };

    const double a = at (f0);
    if (t < 1.0e-6)
        return a;
    const double b = at (std::min (f0 + 1, count - 1));
    return a + (b - a) * t;
}

// The bodies of readWave, oscillator and shape, forced inline so that the sample loop
// does not pay a call per oscillator read.
KLONKAR_ALWAYS_INLINE double waveAt (const Voice& v, double phase) noexcept
{
    const double p = fraction (phase);
    if (v.hit.frames == nullptr || v.hit.frameCount <= 0)
        return fastSine (p);
    return readFrames (v.hit.frames, v.hit.frameCount, v.scan, p);
}

KLONKAR_ALWAYS_INLINE double builtInAt (const Voice& v, int table, double phase) noexcept
{
    const float* base = v.hit.builtIn + (size_t)table * (size_t)v.hit.builtInCount * frameSize;
    return readFrames (base, v.hit.builtInCount, v.tableScan, fraction (phase));
}

KLONKAR_ALWAYS_INLINE double oscillatorAt (const Voice& v, double phase) noexcept
{
    if (v.tableCount == 0)
        return waveAt (v, phase);

    double sum = v.kindWeight[fromFile] > 0.0f ? (double)v.kindWeight[fromFile] * waveAt (v, phase) : 0.0;
    for (int e = 0; e < v.tableCount; ++e)
        sum += (double)v.tableWeight[e] * builtInAt (v, v.tableKind[e], phase);
    return sum / v.waveWeight;
}

KLONKAR_ALWAYS_INLINE double shapeOf (float fold, double v) noexcept
{
    if (!(fold > 0.0f))
        return v;
    // sin (pi b v / 2), scaled back a little as the fold deepens.
    const double b = 1.0 + 6.0 * (double)fold;
    return (0.75 + 0.25 / b) * fastSine (v * b * 0.25);
}
} // namespace

double Voice::Svf::coefficient (double hz, double sampleRate) noexcept
{
    const double f = hz < 20.0 ? 20.0 : std::min (hz, 0.45 * sampleRate);
    return std::tan (pi * f / sampleRate);
}

double Voice::readWave (double phase) const noexcept
{
    return waveAt (*this, phase);
}

double Voice::readBuiltIn (int table, double phase) const noexcept
{
    return builtInAt (*this, table, phase);
}

double Voice::oscillator (double phase) const noexcept
{
    return oscillatorAt (*this, phase);
}

double Voice::shape (double v) const noexcept
{
    return shapeOf (hit.fold, v);
}

void Voice::start (const Hit& h, float vel) noexcept
{
    hit = h;
    velocity = (float)clamp01 (vel);
    active = true;

    const auto x = (float)clamp01 (hit.x);
    const auto y = (float)clamp01 (hit.y);
    const float weights[4] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};

    std::fill (std::begin (kindWeight), std::end (kindWeight), 0.0f);
    tableCount = 0;

    const bool tablesPresent = hit.builtIn != nullptr && hit.builtInCount >= 1;
    for (int c = 0; c < 4; ++c)
    {
        const int32_t k = hit.kinds[c];
        const int32_t kc = std::clamp (k, (int32_t)0, numKinds - 1);
        const float w = weights[c];

        if (k <= fromFile)
        {
            kindWeight[kc] += w;
        }
        else if (tablesPresent && w > 0.0f)
        {
            // Corners on the same table share one entry, so it is read once per sample.
            const int32_t table = kc - firstTableKind;
            int e = 0;
            while (e < tableCount && tableKind[e] != table)
                ++e;
            if (e == tableCount)
            {
                tableKind[e] = table;
                tableWeight[e] = 0.0f;
                ++tableCount;
            }
            tableWeight[e] += w;
        }
    }

    waveWeight = (double)kindWeight[fromFile];
    for (int e = 0; e < tableCount; ++e)
        waveWeight += (double)tableWeight[e];

    tableScan = hit.builtInScanA;
    scan = hit.scanA;

    attackPhase = 0.0;
    time = 0.0;
    age = 0;
    sweepRatio = 1.0;
    gNoise = gSqueal = gOsc = 0.0;
    env = 1.0;
    attackInc = 1.0 / (std::pow (1000.0, clamp01 (hit.attack)) * 0.0005 * sampleRate);
    decayCoef = t60Factor (std::max (0.01, (double)hit.decay), sampleRate);

    squealPhase = 0.0;
    grindPhase = 0.0;
    oscPhase = 0.0;
    // The side oscillators start out of step with the centre one, so a wide spread beats from the first cycle.
    oscPhaseUp = 0.31;
    oscPhaseDown = 0.67;
    pulsePhase = 1.0; // the first sample fires a pulse
    pulseEnv = 0.0;
    steamSlow = 0.0;
    squealLfo = 0.0;
    steamBand = {};
    grindBand = {};
    grindHigh = {};
    pulseBand = {};
    squealLow = {};
    oscLow = {};

    rng = hit.seed * 0x9E3779B1u + 0x9E3779B9u;
    if (rng == 0)
        rng = 1;
}

void Voice::render (float* out, int n) noexcept
{
    if (!active)
        return;

    const double sr = sampleRate;
    const double toneFactor = std::pow (80.0, clamp01 (hit.tone));
    const double rateFactor = std::pow (100.0, clamp01 (hit.rate));
    const double gain = (double)hit.level * (double)velocity;
    const double spread = clamp01 (hit.spread);
    const double detune = std::pow (2.0, 0.3 * spread / 12.0); // 0.3 semitone at full spread
    const double decayTime = std::max (0.01, (double)hit.decay);
    const double gHigh = Svf::coefficient (180.0, sr);
    const double pulseFactor = std::exp (-(1.0 / sr) / 0.0015); // 1.5 ms impulse decay
    const double dt = 1.0 / sr;

    const double wSteam = kindWeight[steam];
    const double wGrind = kindWeight[grind];
    const double wPulse = kindWeight[pulse];
    const double wSqueal = kindWeight[squeal];
    const bool noiseFilters = wSteam > 0.0 || wGrind > 0.0 || wPulse > 0.0;

    for (int j = 0; j < n; ++j)
    {
        double e;
        if (attackPhase < 1.0)
        {
            attackPhase = std::min (attackPhase + attackInc, 1.0);
            e = attackPhase;
        }
        else
        {
            env *= decayCoef;
            e = env;
            // The sample on which the envelope drops below -80 dB is no longer written.
            if (env < 1.0e-4)
            {
                active = false;
                return;
            }
        }

        // Three tangents per 16 samples; the sweep moves slowly enough for that.
        if ((age++ & 15) == 0)
        {
            sweepRatio = hit.sweep == 0.0f ? 1.0 : std::pow (2.0, 3.0 * (double)hit.sweep * std::min (time / decayTime, 1.0));
            const double cut = 150.0 * toneFactor * std::sqrt (sweepRatio);
            if (noiseFilters)
                gNoise = Svf::coefficient (cut, sr);
            if (wSqueal > 0.0)
                gSqueal = Svf::coefficient (1.5 * cut, sr);
            if (waveWeight > 0.0)
                gOsc = Svf::coefficient (4.0 * cut, sr);
        }

        const double r = sweepRatio;
        time += dt;
        const double p = std::min (time / decayTime, 1.0);
        scan = (double)hit.scanA + ((double)hit.scanB - (double)hit.scanA) * p;
        if (tableCount > 0)
            tableScan = (double)hit.builtInScanA + ((double)hit.builtInScanB - (double)hit.builtInScanA) * p;

        double sum = 0.0;

        if (wSteam > 0.0)
        {
            // Band-passed noise whose level swells with a 9 Hz smoothed random walk.
            steamSlow += (rnd() - steamSlow) * 2.0 * pi * 9.0 / sr;
            const double bp = steamBand.tick (rnd(), gNoise, 1.25, Svf::bandPass);
            sum += (2.0 * steamSlow + 0.7) * wSteam * 2.2 * bp;
        }

        if (wGrind > 0.0)
        {
            // Noise chopped by the wave at a jittered rate.
            grindPhase += (1.0 + 0.35 * rnd()) * 2.0 * rateFactor * r / sr;
            const double a = std::fabs (waveAt (*this, grindPhase));
            const double bp = grindBand.tick (rnd() * a, gNoise, 0.25, Svf::bandPass);
            const double hp = grindHigh.tick (bp, gHigh, 1.4, Svf::highPass);
            sum += wGrind * 3.0 * hp;
        }

        if (wPulse > 0.0)
        {
            pulsePhase += 2.0 * rateFactor * r / sr;
            double level;
            if (pulsePhase >= 1.0)
            {
                pulsePhase -= std::floor (pulsePhase);
                pulseAmp = 0.6 + 0.4 * std::fabs (rnd());
                level = 1.0;
            }
            else
            {
                level = pulseEnv;
            }
            pulseEnv = level * pulseFactor;
            if (pulseEnv < 1.0e-30) // slow rates leave long gaps; keep them out of the subnormals
                pulseEnv = 0.0;
            const double xp = pulseAmp * level;
            const double bp = pulseBand.tick (xp, gNoise, 0.2, Svf::bandPass);
            sum += wPulse * (8.0 * bp + 0.3 * xp);
        }

        if (wSqueal > 0.0)
        {
            // The wave two octaves up with a 6 Hz vibrato, folded into a resonant low-pass.
            squealLfo += 6.0 / sr;
            squealPhase += (1.0 + 0.02 * fastSine (squealLfo)) * 4.0 * (double)hit.hz * r / sr;
            const double v = shapeOf (hit.fold, waveAt (*this, squealPhase));
            const double lp = squealLow.tick (v + 0.05 * rnd(), gSqueal, 1.0 / 6.0, Svf::lowPass);
            sum += wSqueal * 0.6 * lp;
        }

        if (waveWeight > 0.0)
        {
            const double inc = (double)hit.hz * r / sr;
            oscPhase += inc;
            double o = oscillatorAt (*this, oscPhase);
            if (spread > 0.001)
            {
                oscPhaseUp += inc * detune;
                oscPhaseDown += inc / detune;
                o = (o + spread * (oscillatorAt (*this, oscPhaseUp) + oscillatorAt (*this, oscPhaseDown))) / (1.0 + 1.2 * spread);
            }
            const double lp = oscLow.tick (shapeOf (hit.fold, o), gOsc, 1.4, Svf::lowPass);
            sum += waveWeight * 1.1 * lp;
        }

        out[j] += (float)(gain * e * sum);
    }
}

} // namespace klonkar::machine
