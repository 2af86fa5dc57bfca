/*
 * Stereo chorus that writes the mono average of both channels into a 65536-sample ring and reads
 * it back through up to three modulated taps per side. The constructor fills the sine and
 * exponential tables and calls prepare(48000). prepare() resets the state and sets first, so the
 * next setParameters() snaps glides and voice gains instead of ramping them. Each sample,
 * process() glides mix, depth and base delay, ramps voices B and C toward their gains, reads each
 * voice at its LFO-bent delay plus the side's drift offset, then advances the LFOs for the next
 * sample.
 */
#include "orvalis/chorus.h"

#include "common.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace orvalis::dsp
{

namespace
{
// Eleven points at knob positions 0, 0.1 … 1.0; rateFromParam and depthFromParam handle the ends
// themselves and read the rest through lookup().
constexpr float kRateTable[11] = {0.0001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
constexpr float kDepthTable[11] = {0.0001f, 0.001f, 0.01f, 0.02f, 0.05f, 0.07f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};

// Knob position p in [0, 1) read from an 11-point table with linear interpolation.
float lookup (const float (&table)[11], float p) noexcept
{
    const float x = p * 10.0f;
    // Clamping i to 9 keeps table[i + 1] among the 11 entries. Example: p = 0.25 gives x = 2.5, i
    // = 2, f = 0.5, so the rate table yields 0.1 + 0.1 × 0.5 = 0.15.
    const int i = std::min ((int)x, 9);
    const float f = x - (float)i;
    return table[i] + (table[i + 1] - table[i]) * f;
}

KLONKAR_ALWAYS_INLINE float moveToward (float value, float target, float step) noexcept
{
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}

// The per-sample steps, forced inline into process(); the members below delegate to them.
KLONKAR_ALWAYS_INLINE void stepLfo (VsChorus::Lfo& lfo, const float* table) noexcept
{
    // Advances sineSize × rate / sampleRate table points per sample: at 1 Hz and 48 kHz, 8192 /
    // 48000, about 0.171.
    lfo.phase += lfo.inc * (float)VsChorus::sineSize * lfo.rate;
    // Wrapping only past sineSize - 1 keeps i + 1 at most sineSize, the guard entry that repeats
    // the first sample.
    while (lfo.phase > (float)(VsChorus::sineSize - 1))
        lfo.phase -= (float)VsChorus::sineSize;

    // Just after a wrap the phase sits a little below 0; extrapolating from the
    // first table segment is still the sine there.
    const int i = (int)lfo.phase;
    const float f = lfo.phase - (float)i;
    lfo.value = table[i] + (table[i + 1] - table[i]) * f;
}

KLONKAR_ALWAYS_INLINE float mapDepth (const float* expTable, float depth, float value) noexcept
{
    // Maps value × depth in -1..1 onto indices 0..8190 with 4095 as unity: value -1 at depth 0.5
    // gives 2047.5, which reads 2^(2(2047.5/4095 - 1)) = 0.5. With depth at most 0.5 from
    // depthFromParam the multiplier stays within 0.5..2.
    const float position = value * depth * 4095.0f + 4095.0f;
    const int whole = (int)position;
    const int i = std::min (whole, VsChorus::expSize - 2);
    const float f = position - (float)whole;
    return expTable[(size_t)i] + (expTable[(size_t)i + 1] - expTable[(size_t)i]) * f;
}

KLONKAR_ALWAYS_INLINE float readSpline (const float* buffer, int mask, uint16_t pos, float delay) noexcept
{
    // The weights sum to 1: at f = 0 they are 0.5, 0.5 and 0, averaging the samples i and i + 1
    // behind pos; at f = 1 they are 0, 0.5 and 0.5.
    const int i = (int)delay;
    const double f = (double)delay - (double)i;
    const int p0 = ((int)pos - i) & mask;
    const int p1 = (p0 - 1) & mask;
    const int p2 = (p1 - 1) & mask;
    return (float)-(0.5 * (1.0 - f) * (1.0 - f) * buffer[p0] + (0.5 + f - f * f) * buffer[p1] +
                    0.5 * f * f * buffer[p2]);
}
} // namespace

void VsChorus::Lfo::step (const float* table) noexcept
{
    stepLfo (*this, table);
}

// sineTable gets one extra entry so the last segment can read table[i + 1].
VsChorus::VsChorus() : line ((size_t)lineSize, 0.0f), sineTable ((size_t)sineSize + 1), expTable ((size_t)expSize)
{
    for (int i = 0; i < sineSize; ++i)
        sineTable[(size_t)i] = (float)std::sin (2.0 * M_PI * (double)i / (double)sineSize);
    sineTable[(size_t)sineSize] = sineTable[0];

    // Entry i holds 2^(2(i/4095 - 1)): 0.25 at i = 0, 1 at i = 4095, about 4 at i = 8191.
    for (int i = 0; i < expSize; ++i)
        expTable[(size_t)i] = (float)std::exp2 (2.0 * ((double)i / 4095.0 - 1.0));

    // Preparing at 48 kHz leaves the object usable even if the owner never calls prepare().
    prepare (48000.0);
}

void VsChorus::prepare (double newSampleRate)
{
    sampleRate = (float)newSampleRate;
    samplesPerMs = 0.001f * sampleRate;
    // One-pole glide with a 40 ms time constant: at 48 kHz, 1 - e^(-1/1920), about 0.00052 per
    // sample.
    smoothCoef = (float)(1.0 - std::exp (-1.0 / (0.04 * newSampleRate)));
    // Voice gains move by this step and go from 0 to 1 in 10 ms: 1/480 per sample at 48 kHz.
    rampStep = (float)(1.0 / (0.01 * newSampleRate));

    std::fill (line.begin(), line.end(), 0.0f);

    // With first set below, the next setParameters copies its targets straight over these values.
    mixTarget = dryTarget = mix = dry = 0.5f;
    depthTarget = depth = 0.5f;
    base = 5.0f;

    for (Lfo* lfo : {&lfoA, &lfoB, &lfoC, &drift})
        *lfo = Lfo{(float)(1.0 / newSampleRate), 0.0f, 0.015f, 0.0f};

    mod[0] = mod[1] = mod[2] = 0.0f;
    driftOffset[0] = driftOffset[1] = 0.0f;
    writePos = 0;
    driftDepth = 0.1f;
    first = true;
}

float VsChorus::rateFromParam (float p) noexcept
{
    if (p >= 1.0f)
        return 1.0f;
    // Written as !(p >= 0) so that NaN as well as a negative knob gets the slowest rate.
    if (!(p >= 0.0f))
        return 0.0001f;
    return lookup (kRateTable, p);
}

float VsChorus::depthFromParam (float p) noexcept
{
    if (p >= 1.0f)
        return 0.5f;
    if (!(p >= 0.0f))
        return 0.0001f;
    return std::min (lookup (kDepthTable, p), 1.0f);
}

int VsChorus::typeFromParam (float p) noexcept
{
    // As process() reads it, type 0 plays voice A alone, 1 adds voice B, and 2 adds B and C.
    if (p < 0.23333335f)
        return 0;
    if (p < 0.56666666f)
        return 1;
    return 2;
}

void VsChorus::setParameters (float rate, float depthValue, float mixValue, float typeValue)
{
    mixTarget = mixValue;
    dryTarget = 1.0f - mixValue;
    type = typeFromParam (typeValue);
    baseTarget = 20.0f;
    depthTarget = depthFromParam (depthValue);

    const float r = rateFromParam (rate);
    // Voices B and C run at r/√2 and r/(2√2) of voice A's rate; the 1e-6 floor keeps each rate
    // positive.
    lfoA.rate = std::max (r, 1e-6f);
    lfoB.rate = std::max (0.707106f * r, 1e-6f);
    lfoC.rate = std::max (0.353553f * r, 1e-6f);

    driftDepth = 0.05f;
    drift.rate = 0.02f;

    // The first call after prepare() copies targets and voice gains directly, so the first block
    // starts at its settings instead of gliding from prepare()'s values.
    if (first)
    {
        mix = mixTarget;
        dry = dryTarget;
        depth = depthTarget;
        base = baseTarget;
        gainB = type >= 1 ? 1.0f : 0.0f;
        gainC = type == 2 ? 1.0f : 0.0f;

        // The reads start where the LFOs and the drift put them, not at zero delay: a first
        // read of the sample just written would click.
        mod[0] = mapped (lfoA);
        mod[1] = mapped (lfoB);
        mod[2] = mapped (lfoC);
        // In ms: 50 × 0.05 × (1 ± drift) spans 0..5 ms, moving the left and right reads in
        // opposite directions.
        driftOffset[0] = 50.0f * driftDepth * (1.0f + drift.value);
        driftOffset[1] = 50.0f * driftDepth * (1.0f - drift.value);
        first = false;
    }
}

float VsChorus::mapped (const Lfo& lfo) const noexcept
{
    return mapDepth (expTable.data(), depth, lfo.value);
}

float VsChorus::interpolate (const float* buffer, int mask, uint16_t pos, float delay) noexcept
{
    return readSpline (buffer, mask, pos, delay);
}

float VsChorus::delayMs (int voice, int side) const noexcept
{
    // The result is in ms; process() multiplies the same expression by samplesPerMs to get a delay
    // in samples.
    return mod[voice] * base + driftOffset[side];
}

void VsChorus::process (float* left, float* right, int n) noexcept
{
    // The glide-or-settle test is made for every sample, as a block of one sample would make
    // it, so the glide lands on its targets on the same sample whatever the block size.
    const auto gliding = [this]
    {
        return std::abs (mix - mixTarget) > 1e-4f || std::abs (depth - depthTarget) > 1e-4f ||
               std::abs (base - baseTarget) > 0.01f;
    };
    const auto settle = [this]
    {
        mix = mixTarget;
        dry = dryTarget;
        depth = depthTarget;
        base = baseTarget;
    };

    bool settled = !gliding();
    if (settled)
        settle();

    // Voice B sounds for types 1 and 2, voice C only for type 2; the gains ramp toward these at
    // rampStep per sample.
    const float targetB = type >= 1 ? 1.0f : 0.0f;
    const float targetC = type == 2 ? 1.0f : 0.0f;
    float* const buffer = line.data();
    const float* const sine = sineTable.data();
    const float* const exps = expTable.data();

    for (int j = 0; j < n; ++j)
    {
        if (!settled && !gliding())
        {
            settle();
            settled = true;
        }

        if (!settled)
        {
            mix += (mixTarget - mix) * smoothCoef;
            dry += (dryTarget - dry) * smoothCoef;
            depth += (depthTarget - depth) * smoothCoef;
            base += (baseTarget - base) * smoothCoef;
        }

        const float inL = left[j];
        const float inR = right[j];
        buffer[writePos] = (inL + inR) * 0.5f;

        float wet[2];
        // Reads use mod and driftOffset from the previous sample: at base 20 ms and multiplier 1,
        // voice A reads 960 samples back at 48 kHz, plus the drift.
        for (int s = 0; s < 2; ++s)
            wet[s] = readSpline (buffer, lineMask, writePos, (mod[0] * base + driftOffset[s]) * samplesPerMs);

        gainB = moveToward (gainB, targetB, rampStep);
        gainC = moveToward (gainC, targetC, rampStep);

        if (gainB > 0.0f)
            for (int s = 0; s < 2; ++s)
                wet[s] += gainB * readSpline (buffer, lineMask, writePos, (mod[1] * base + driftOffset[s]) * samplesPerMs);

        if (gainC > 0.0f)
        {
            for (int s = 0; s < 2; ++s)
                wet[s] += gainC * readSpline (buffer, lineMask, writePos, (mod[2] * base + driftOffset[s]) * samplesPerMs);
            stepLfo (lfoC, sine);
            mod[2] = mapDepth (exps, depth, lfoC.value);
        }

        // A silent voice's LFO holds still, so it resumes where it stopped.
        if (gainB > 0.0f)
        {
            stepLfo (lfoB, sine);
            mod[1] = mapDepth (exps, depth, lfoB.value);
        }

        stepLfo (lfoA, sine);
        mod[0] = mapDepth (exps, depth, lfoA.value);

        left[j] = mix * wet[0] + dry * inL;
        right[j] = mix * wet[1] + dry * inR;

        stepLfo (drift, sine);
        driftOffset[0] = 50.0f * driftDepth * (1.0f + drift.value);
        driftOffset[1] = 50.0f * driftDepth * (1.0f - drift.value);

        // writePos is a uint16_t, so it wraps from 65535 to 0, matching lineSize without a mask.
        ++writePos;
    }
}

} // namespace orvalis::dsp
