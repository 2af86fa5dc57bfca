#include "orvalis/reverb.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace orvalis::dsp
{

namespace
{
constexpr float baseLengthMs[Reverb::numLines] = {47.3f, 53.9f, 61.1f, 67.7f, 73.9f, 81.2f, 89.6f, 97.3f};
constexpr float modRateHz[Reverb::numLines] = {0.11f, 0.17f, 0.23f, 0.29f, 0.31f, 0.37f, 0.41f, 0.47f};
constexpr float initialPhase[Reverb::numLines] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
constexpr float diffuserSeconds[Reverb::numDiffusers] = {0.00477f, 0.00359f, 0.01273f, 0.00931f};

constexpr float allpassCoef = 0.7f;
constexpr float invSqrt8 = 0.35355338f;
constexpr float twoPi = 6.28318531f;

// Longest line at size 1 (136.2 ms) plus the modulation depth, with room to spare.
constexpr double lineSeconds = 0.13822;

inline float sine (float p) noexcept
{
    return klonkar::fastSine (p);
}

// Snaps a glided value onto its target once it is close enough, so that a
// settled unit stops recomputing and ramping its coefficients.
inline void glide (float& value, float target, float a) noexcept
{
    const float next = value + a * (target - value);
    value = std::fabs (next - target) <= 1.0e-6f ? target : next;
}

// In-place unnormalised Walsh-Hadamard transform in natural (Sylvester) order:
// butterflies at spans 1, 2 and 4, written out so they stay in registers.
inline void hadamard8 (float* x) noexcept
{
    const float a0 = x[0] + x[1], a1 = x[0] - x[1];
    const float a2 = x[2] + x[3], a3 = x[2] - x[3];
    const float a4 = x[4] + x[5], a5 = x[4] - x[5];
    const float a6 = x[6] + x[7], a7 = x[6] - x[7];

    const float b0 = a0 + a2, b2 = a0 - a2;
    const float b1 = a1 + a3, b3 = a1 - a3;
    const float b4 = a4 + a6, b6 = a4 - a6;
    const float b5 = a5 + a7, b7 = a5 - a7;

    x[0] = b0 + b4;
    x[4] = b0 - b4;
    x[1] = b1 + b5;
    x[5] = b1 - b5;
    x[2] = b2 + b6;
    x[6] = b2 - b6;
    x[3] = b3 + b7;
    x[7] = b3 - b7;
}
// For a ring of `size` samples written at `pos` and tapped `delay` (0 <= delay < size)
// samples behind it: how many samples run before the write position or the tap wraps,
// and the constant offset from the write position to the tap over that run.
inline int ringRun (int pos, int size, int delay, int& offset) noexcept
{
    if (pos < delay)
    {
        offset = size - delay;
        return delay - pos;
    }
    offset = -delay;
    return size - 1 - pos;
}
} // namespace

float Reverb::decaySeconds (float p) noexcept
{
    if (p < 0.0f)
        return 0.3f;
    return 0.3f * std::pow (66.666664f, std::min (p, 1.0f));
}

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double sr = sampleRate;

    const auto lineSize = (size_t)std::ceil (lineSeconds * sr) + 4;
    for (auto& line : lines)
        line.buffer.assign (lineSize, 0.0f);

    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserDelay[(size_t)k] = (int)(sr * (double)diffuserSeconds[k]);
        diffusers[(size_t)k].buffer.assign ((size_t)diffuserDelay[(size_t)k] + 1, 0.0f);
    }

    predelayBuffer.assign ((size_t)(0.2 * sr) + 4, 0.0f);
    shimmerBuffer.assign ((size_t)(0.12 * sr) + 4, 0.0f);

    for (int i = 0; i < numLines; ++i)
        lfoPhase[(size_t)i] = initialPhase[i];

    current = target;
    reset();
    updateCoefficients();
    wetGain = std::sqrt (current.mix);
    dryGain = std::sqrt (1.0f - current.mix);
}

void Reverb::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.writePos = 0;
        line.damp = 0.0f;
    }

    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.position = 0;
    }

    std::fill (predelayBuffer.begin(), predelayBuffer.end(), 0.0f);
    predelayPos = 0;

    std::fill (shimmerBuffer.begin(), shimmerBuffer.end(), 0.0f);
    shimmerPos = 0;
    shimmerPhase = 0.0f;
    shimmerOut = 0.0f;
    shimmerLp = 0.0f;
    chunkPos = 0;
}

void Reverb::updateCoefficients() noexcept
{
    const auto sr = (float)sampleRate;
    const float scale = current.size * 1.05f + 0.35f;
    const float decaySamples = decaySeconds (current.decay) * sr;

    // Each line loses 60 dB per decay time whatever its length; shimmer shortens the tail a little.
    float largest = 0.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const auto u = (size_t)i;
        lineLength[u] = baseLengthMs[i] * scale * 0.001f * sr;
        lineGain[u] = std::pow (10.0f, -3.0f * lineLength[u] / decaySamples) * (1.0f - 0.03f * current.shimmer);
        largest = std::max (largest, lineGain[u]);
    }

    // Near-unity lines leave little headroom for the shimmer's extra feedback.
    shimmerScale = std::min (4.0f * (1.0f - largest), 1.0f);

    const float fc = std::min (1500.0f * std::pow (12.0f, current.tone), 0.45f * sr);
    toneCoef = 1.0f - std::exp (-twoPi * fc / sr);
}

void Reverb::snap() noexcept
{
    current = target;
    updateCoefficients();
    wetGain = std::sqrt (current.mix);
    dryGain = std::sqrt (1.0f - current.mix);

    // A chunk under way goes on at the new settings without a ramp.
    prevLength = lineLength;
    prevGain = lineGain;
    prevWet = wetGain;
    prevDry = dryGain;
    rampLines = rampMix = false;
}

float Reverb::readFrac (const std::vector<float>& buffer, int writePos, float delay) const noexcept
{
    return readFrac (buffer.data(), (int)buffer.size(), writePos, delay);
}

void Reverb::process (float* left, float* right, int n) noexcept
{
    // Without its buffers (prepare never ran) there is nothing to make a wet signal with: the
    // unit adds nothing, and only the dry gain of the mix applies (a full-wet owner gets silence).
    if (predelayBuffer.empty() || shimmerBuffer.empty() || lines[0].buffer.empty() || diffusers[0].buffer.empty())
    {
        active = false;
        if ((target.mix <= 0.0005f && current.mix <= 0.0005f) || left == nullptr)
            return;

        const float dry = std::sqrt (std::max (0.0f, 1.0f - target.mix));
        for (int j = 0; j < n; ++j)
        {
            left[j] *= dry;
            if (right != nullptr)
                right[j] *= dry;
        }
        return;
    }

    if (n <= 0 || left == nullptr)
    {
        if (target.mix <= 0.0005f && current.mix <= 0.0005f)
        {
            active = false;
            chunkPos = 0;
        }
        return;
    }

    for (int done = 0; done < n;)
    {
        if (!active || chunkPos == 0)
        {
            // Bypassed: the rest passes unchanged and no state moves.
            if (target.mix <= 0.0005f && current.mix <= 0.0005f)
            {
                active = false;
                chunkPos = 0;
                return;
            }

            if (!active)
            {
                // Start from silence and at the final gains: no stale tail, no fade-in ramp.
                reset();
                active = true;
                wetGain = std::sqrt (current.mix);
                dryGain = std::sqrt (1.0f - current.mix);
            }

            beginChunk();
        }

        const int len = std::min (n - done, controlChunk - chunkPos);
        processRun (left + done, right != nullptr ? right + done : nullptr, len);
        done += len;
        chunkPos += len;

        if (chunkPos == controlChunk)
        {
            // The modulation steps once per chunk.
            const auto sr = (float)sampleRate;
            for (int i = 0; i < numLines; ++i)
            {
                auto& phase = lfoPhase[(size_t)i];
                phase += modRateHz[i] * (float)controlChunk / sr;
                phase -= std::floor (phase);
            }
            chunkPos = 0;
        }
    }
}

void Reverb::beginChunk() noexcept
{
    const auto sr = (float)sampleRate;

    const float a = 1.0f - std::exp (-(float)controlChunk / (0.012f * sr));
    glide (current.mix, target.mix, a);
    glide (current.size, target.size, a);
    glide (current.decay, target.decay, a);
    glide (current.tone, target.tone, a);
    glide (current.predelay, target.predelay, a);
    glide (current.shimmer, target.shimmer, a);

    prevLength = lineLength;
    prevGain = lineGain;
    updateCoefficients();
    rampLines = prevLength != lineLength || prevGain != lineGain;

    prevWet = wetGain;
    prevDry = dryGain;
    wetGain = std::sqrt (current.mix);
    dryGain = std::sqrt (1.0f - current.mix);
    rampMix = wetGain != prevWet || dryGain != prevDry;
}

void Reverb::processRun (float* left, float* right, int n) noexcept
{
    const auto sr = (float)sampleRate;
    const float oldWet = prevWet;
    const float oldDry = prevDry;
    const float newWet = wetGain;
    const float newDry = dryGain;
    const int firstInChunk = chunkPos;

    const int predelaySize = (int)predelayBuffer.size();
    int predelaySamples = (int)(current.predelay * 200.0f * 0.001f * sr) % predelaySize;
    if (predelaySamples < 0)
        predelaySamples += predelaySize;

    const float depth = 0.0006f * sr;
    const float window = 0.06f * sr;
    const float shimmerStep = 1.0f / window;
    const float shimmerFeedback = current.shimmer * 0.35f * shimmerScale;
    const float shimmerCoef = 1.0f - std::exp (-twoPi * 3500.0f / sr);
    const int shimmerSize = (int)shimmerBuffer.size();

    // The modulation phases hold still for the whole chunk.
    float modulation[numLines];
    for (int i = 0; i < numLines; ++i)
        modulation[i] = sine (lfoPhase[(size_t)i]) * depth;

    // The loop below works on local copies of the network's pointers, positions and
    // filter states so that none of them is reloaded after each buffer write.
    float* lineData[numLines];
    int lineSize[numLines];
    int linePos[numLines];
    float lineDamp[numLines];
    float fromLength[numLines], toLength[numLines], fromGain[numLines], toGain[numLines];

    for (int i = 0; i < numLines; ++i)
    {
        const auto u = (size_t)i;
        lineData[i] = lines[u].buffer.data();
        lineSize[i] = (int)lines[u].buffer.size();
        linePos[i] = lines[u].writePos;
        lineDamp[i] = lines[u].damp;
        fromLength[i] = prevLength[u];
        toLength[i] = lineLength[u];
        fromGain[i] = prevGain[u];
        toGain[i] = lineGain[u];
    }

    float* diffData[numDiffusers];
    int diffSize[numDiffusers];
    int diffPos[numDiffusers];
    int diffDelay[numDiffusers];

    for (int k = 0; k < numDiffusers; ++k)
    {
        const auto u = (size_t)k;
        diffData[k] = diffusers[u].buffer.data();
        diffSize[k] = (int)diffusers[u].buffer.size();
        diffPos[k] = diffusers[u].position;
        diffDelay[k] = diffuserDelay[u];
    }

    float* const predelayData = predelayBuffer.data();
    const float tone = toneCoef;

    float f[numLines];
    float m[numLines];

    // One sample with every wrap and ramp checked: used while a ramp runs and for the
    // few samples around a position where some ring buffer index wraps.
    const auto checkedSample = [&] (int j) KLONKAR_ALWAYS_INLINE_LAMBDA
    {
        const float inL = left[j];
        const float inR = right != nullptr ? right[j] : inL;
        const float frac = (float)(firstInChunk + j + 1) / (float)controlChunk;

        predelayData[predelayPos] = (inL + inR) * 0.5f;
        int readPos = predelayPos - predelaySamples;
        if (readPos < 0)
            readPos += predelaySize;
        float x = predelayData[readPos];
        if (++predelayPos >= predelaySize)
            predelayPos = 0;

        for (int k = 0; k < numDiffusers; ++k)
        {
            const int size = diffSize[k];
            int tap = diffPos[k] - diffDelay[k];
            if (tap < 0)
                tap += size;
            const float delayed = diffData[k][tap];
            const float v = x + allpassCoef * delayed;
            diffData[k][diffPos[k]] = v;
            if (++diffPos[k] >= size)
                diffPos[k] = 0;
            x = delayed - allpassCoef * v;
        }
        const float inject = 0.35f * x;

        for (int i = 0; i < numLines; ++i)
        {
            const float length = rampLines ? fromLength[i] + (toLength[i] - fromLength[i]) * frac : toLength[i];
            const float gain = rampLines ? fromGain[i] + (toGain[i] - fromGain[i]) * frac : toGain[i];
            const float value = readFrac (lineData[i], lineSize[i], linePos[i], length + modulation[i]);
            lineDamp[i] += (value - lineDamp[i]) * tone;
            f[i] = gain * lineDamp[i];
            m[i] = f[i];
        }

        hadamard8 (m);

        const float feedIn = shimmerFeedback * shimmerOut;
        for (int i = 0; i < numLines; ++i)
        {
            lineData[i][linePos[i]] = m[i] * invSqrt8 + inject + feedIn;
            if (++linePos[i] >= lineSize[i])
                linePos[i] = 0;
        }

        const float wetL = 0.6f * (f[0] - f[2] + f[4] - f[6]);
        const float wetR = 0.6f * (f[1] - f[3] + f[5] - f[7]);

        if (shimmerFeedback > 0.0f)
        {
            // Two read heads closing in on the write head at one sample per sample play
            // back at double speed; sine-squared weights cross-fade them as they wrap.
            shimmerBuffer[(size_t)shimmerPos] = (wetL + wetR) * 0.5f;
            const float v = shimmerPhase;
            float u = v + 0.5f;
            if (u >= 1.0f)
                u -= 1.0f;
            const float head1 = readFrac (shimmerBuffer, shimmerPos, (1.0f - v) * window + 1.0f);
            const float head2 = readFrac (shimmerBuffer, shimmerPos, (1.0f - u) * window + 1.0f);
            const float w1 = sine (v * 0.5f);
            const float w2 = sine (u * 0.5f);
            const float y = std::tanh (head1 * (w1 * w1) + head2 * (w2 * w2));
            shimmerLp += (y - shimmerLp) * shimmerCoef;
            shimmerOut = shimmerLp;
            if (++shimmerPos >= shimmerSize)
                shimmerPos = 0;
            shimmerPhase += shimmerStep;
            if (shimmerPhase >= 1.0f)
                shimmerPhase -= 1.0f;
        }
        else
        {
            shimmerOut = 0.0f;
        }

        const float wet = rampMix ? oldWet + (newWet - oldWet) * frac : newWet;
        const float dry = rampMix ? oldDry + (newDry - oldDry) * frac : newDry;
        left[j] = inL * dry + wetL * wet;
        if (right != nullptr)
            right[j] = inR * dry + wetR * wet;
    };

    if (rampLines || rampMix || shimmerFeedback > 0.0f || checkedOnly)
    {
        for (int j = 0; j < n; ++j)
            checkedSample (j);
    }
    else
    {
        // Settled block: the line delays are fixed, so the samples split into runs in
        // which no ring index (write, tap or interpolated read) wraps, and those runs go
        // without any of the wrap checks. The arithmetic is exactly the checked sample's.
        float delay[numLines];
        int wrapLast[numLines];  // last write position whose read still wraps, with margin
        int plainFirst[numLines]; // first write position whose read no longer wraps

        for (int i = 0; i < numLines; ++i)
        {
            delay[i] = toLength[i] + modulation[i];
            const int whole = (int)delay[i];
            const bool inRange = delay[i] >= 4.0f && whole < lineSize[i] - 4;
            wrapLast[i] = inRange ? whole - 3 : -1;
            plainFirst[i] = inRange ? whole + 1 : lineSize[i];
        }

        const float wet = newWet;
        const float dry = newDry;

        int j = 0;
        while (j < n)
        {
            int run = n - j;
            int predelayOffset = 0;
            run = std::min (run, ringRun (predelayPos, predelaySize, predelaySamples, predelayOffset));

            int tapOffset[numDiffusers];
            for (int k = 0; k < numDiffusers; ++k)
                run = std::min (run, ringRun (diffPos[k], diffSize[k], diffDelay[k], tapOffset[k]));

            float add[numLines];
            for (int i = 0; i < numLines; ++i)
            {
                const int pos = linePos[i];
                if (pos <= wrapLast[i])
                {
                    add[i] = (float)lineSize[i];
                    run = std::min (run, wrapLast[i] - pos + 1);
                }
                else if (pos >= plainFirst[i] && pos < lineSize[i] - 1)
                {
                    add[i] = 0.0f;
                    run = std::min (run, lineSize[i] - 1 - pos);
                }
                else
                {
                    run = 0;
                }
            }

            if (run <= 0)
            {
                checkedSample (j);
                ++j;
                continue;
            }

            for (const int stop = j + run; j < stop; ++j)
            {
                const float inL = left[j];
                const float inR = right != nullptr ? right[j] : inL;

                predelayData[predelayPos] = (inL + inR) * 0.5f;
                float x = predelayData[predelayPos + predelayOffset];
                ++predelayPos;

                KLONKAR_UNROLL (4)
                for (int k = 0; k < numDiffusers; ++k)
                {
                    float* const d = diffData[k];
                    const int pos = diffPos[k];
                    const float delayed = d[pos + tapOffset[k]];
                    const float v = x + allpassCoef * delayed;
                    d[pos] = v;
                    diffPos[k] = pos + 1;
                    x = delayed - allpassCoef * v;
                }
                const float inject = 0.35f * x;

                KLONKAR_UNROLL (8)
                for (int i = 0; i < numLines; ++i)
                {
                    const float position = ((float)linePos[i] - delay[i]) + add[i];
                    const int at = (int)position;
                    const float fr = position - (float)at;
                    const float value = (1.0f - fr) * lineData[i][at] + fr * lineData[i][at + 1];
                    lineDamp[i] += (value - lineDamp[i]) * tone;
                    f[i] = toGain[i] * lineDamp[i];
                    m[i] = f[i];
                }

                hadamard8 (m);

                const float feedIn = shimmerFeedback * shimmerOut;
                KLONKAR_UNROLL (8)
                for (int i = 0; i < numLines; ++i)
                    lineData[i][linePos[i]++] = m[i] * invSqrt8 + inject + feedIn;

                const float wetL = 0.6f * (f[0] - f[2] + f[4] - f[6]);
                const float wetR = 0.6f * (f[1] - f[3] + f[5] - f[7]);
                shimmerOut = 0.0f;

                left[j] = inL * dry + wetL * wet;
                if (right != nullptr)
                    right[j] = inR * dry + wetR * wet;
            }
        }
    }

    for (int i = 0; i < numLines; ++i)
    {
        lines[(size_t)i].writePos = linePos[i];
        lines[(size_t)i].damp = lineDamp[i];
    }

    for (int k = 0; k < numDiffusers; ++k)
        diffusers[(size_t)k].position = diffPos[k];

}

} // namespace orvalis::dsp
