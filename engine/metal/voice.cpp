#include "metal/voice.h"

#include "common.h"
#include "metal/saturate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace klonkar::metal
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float pi = 3.14159265358979f;

// A corner material may come from a file, so any float can arrive here. A value
// that is not a usable number plays as 1, the way a gain of 0 already does;
// otherwise a single bad corner (ln 0, 0 * inf) would poison the whole blend,
// even at zero weight.
float usableRatio (float r) noexcept { return (std::isfinite (r) && r > 0.0f) ? r : 1.0f; }
float usableGain (float g) noexcept { return (std::isfinite (g) && g > 0.0f) ? g : 1.0f; }
float usableDecay (float d) noexcept { return std::isfinite (d) ? d : 1.0f; }

// Huge finite corners could still round past the float range in the sums.
float finite (float v) noexcept { return std::clamp (v, -FLT_MAX, FLT_MAX); }
} // namespace

float Voice::rnd() noexcept
{
    rng = rng * 1664525u + 1013904223u;
    return (float) (int32_t) rng * (1.0f / 2147483648.0f);
}

void Voice::start (const Hit& h, float vel) noexcept
{
    hit = h;
    velocity = std::clamp (vel, 0.0f, 1.0f);
    rng = hit.seed * 747796405u - 1403630843u;

    Material corners[4];

    for (int c = 0; c < 4; ++c)
    {
        const auto id = (MaterialId) hit.materials[c];
        corners[c] = (id == MaterialId::Yours && hit.userMaterial != nullptr) ? *hit.userMaterial
                                                                               : material (id, hit.seed);
    }

    const float x = std::clamp (hit.x, 0.0f, 1.0f);
    const float y = std::clamp (hit.y, 0.0f, 1.0f);
    const float w[4] = { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };

    for (int k = 0; k < numModes; ++k)
    {
        float logRatio = 0.0f, d = 0.0f, g = 0.0f;

        for (int c = 0; c < 4; ++c)
        {
            if (w[c] == 0.0f)
                continue;

            // Pitches blend geometrically so a half-way dot sits half-way in musical terms.
            logRatio += w[c] * std::log (usableRatio (corners[c].ratio[k]));
            d += w[c] * usableDecay (corners[c].decay[k]);
            g += w[c] * usableGain (corners[c].gain[k]);
        }

        ratio[k] = finite (std::exp (logRatio));
        decay[k] = finite (d);
        gain[k] = finite (g);
    }

    // Striking at `position` along the body favours the modes with an antinode there;
    // brightness below 1 tilts the levels down towards the higher modes.
    const float t = 0.05f + 0.9f * hit.position;
    const float p = -2.2f * (1.0f - hit.brightness);

    for (int k = 0; k < numModes; ++k)
    {
        auto& md = modes[k];
        md.y1 = 0.0f;
        md.y2 = 0.0f;
        md.amplitude = gain[k] * (0.25f + 0.75f * std::fabs (std::sin (pi * (float) (k + 1) * t)))
                       * std::pow ((float) (k + 1), p);
    }

    dropSemis = hit.drop;
    dropFade = (float) std::exp (-6.907755278982137 / (0.06 * sampleRate)); // glide falls 60 dB in 60 ms
    tune (std::exp2 (hit.drop / 12.0f));

    sampleIndex = 0;
    malletLength = std::max (1, saturatingTrunc ((0.004 - 0.0037 * (double) hit.hardness) * sampleRate));
    malletPos = 0;
    malletLevel = 1.0f;

    noiseLeft = saturatingTrunc ((double) hit.noiseLength * sampleRate);
    noiseLevel = hit.noise;
    noiseFade = noiseLeft > 0 ? (float) std::exp (-4.605170185988091 / noiseLeft) : 0.0f; // -40 dB over the burst

    rattleEnd = saturatingTrunc ((double) hit.rattleTime * sampleRate);
    rattleNext = hit.rattle > 0.0f ? saturatingTrunc (sampleRate * (0.008 + 0.03 * (1.0 - (double) hit.rattle))) : -1;
    rattleLevel = 0.75f;

    ringPhase = 0.0;
    quietCount = 0.0f;
    active = true;
}

void Voice::tune (float factor) noexcept
{
    const double limit = 0.45 * sampleRate;
    const double nrm = std::sin (twoPi * 200.0 / sampleRate);
    modeCount = numModes;

    for (int k = 0; k < numModes; ++k)
    {
        auto& md = modes[k];
        const float f = ratio[k] * hit.baseHz * factor;

        if ((double) f >= limit)
        {
            // Above the limit the resonator would alias. A silenced upper mode stays
            // silent for the strike, so a glide never brings it in half-way.
            md.a1 = 0.0f;
            md.a2 = 0.0f;
            md.input = 0.0f;

            if (k >= 1)
                md.amplitude = 0.0f;

            modeCount = k == 0 ? 1 : std::min (modeCount, k);
            continue;
        }

        const float seconds = std::max (0.005f, hit.decay * decay[k]
                                                    * std::pow ((float) (k + 1), -1.6f * hit.damping));
        const double r = std::exp (-6.9078 / ((double) seconds * sampleRate));
        const double w = twoPi * (double) f / sampleRate;
        // Low modes get less excitation in proportion to sin w, so a low strike is not a thump.
        const double norm = std::min (1.0, std::sin (w) / nrm);

        md.radius = (float) r;
        md.omega = (float) w;
        md.norm = (float) norm;
        md.a1 = (float) (2.0 * r * std::cos (w));
        md.a2 = (float) (-r * r);
        md.input = (float) (40.0 * (1.0 - r) * norm * (double) md.amplitude);
    }
}

void Voice::render (float* out, int n) noexcept
{
    if (! active)
        return;

    const float g = 0.25f + 0.75f * velocity;

    // Per-strike constants, read once instead of through `this` on every sample.
    const float levelGain = hit.level * g;
    const bool ringOn = hit.ring > 0.0f;
    const float ring = hit.ring;
    const double ringStep = (double) hit.ringHz / sampleRate;
    const bool driveOn = hit.drive > 0.0f;
    const float drive = hit.drive;
    const float driveIn = 1.0f + 14.0f * drive;
    const float driveBias = 0.25f * drive;
    const float biasClip = driveOn ? softClip (0.25f * drive) : 0.0f;
    const float driveOut = 0.75f - 0.2f * drive;
    const float foldIn = 1.0f + 1.5f * drive;

    // The resonators run on local copies of their coefficients and states, laid out
    // mode by mode in plain arrays: nothing the output buffer could alias, and a
    // fixed twelve-wide update the compiler can vectorise. Modes past modeCount get
    // zero coefficients and a zero state, so they add nothing, and their own state
    // is left untouched. The copies are refreshed whenever the glide retunes.
    alignas (16) float a1[numModes], a2[numModes], in[numModes], y1[numModes], y2[numModes], v[numModes];

    // The end test runs after every sample, not once per call, so a voice ends on the same
    // sample whatever the host's block size (a quiet voice still adds a little until then).
    const double quietLimit = 0.05 * sampleRate;
    bool ended = false;
    int i = 0;

    while (i < n && !ended)
    {
        if (dropSemis > 0.01f && sampleIndex % 32 == 0)
        {
            dropSemis *= std::pow (dropFade, 32.0f);
            tune (std::exp2 (dropSemis / 12.0f));
        }

        // Up to the next sample where the glide may retune.
        const int end = dropSemis > 0.01f ? std::min (n, i + 32 - sampleIndex % 32) : n;
        const int count = modeCount;

        for (int k = 0; k < numModes; ++k)
        {
            const bool run = k < count;
            a1[k] = run ? modes[k].a1 : 0.0f;
            a2[k] = run ? modes[k].a2 : 0.0f;
            in[k] = run ? modes[k].input : 0.0f;
            y1[k] = run ? modes[k].y1 : 0.0f;
            y2[k] = run ? modes[k].y2 : 0.0f;
        }

        for (; i < end; ++i)
        {
            float e = 0.0f;

            if (malletPos < malletLength)
            {
                e = malletLevel * fastSine (0.5f * (float) malletPos / (float) malletLength);
                ++malletPos;
            }

            if (noiseLeft > 0)
            {
                e += rnd() * noiseLevel;
                noiseLevel *= noiseFade;
                --noiseLeft;
            }

            float d = 0.0f;

            if (hit.exciter != nullptr && sampleIndex < hit.exciterLength)
            {
                const float s = hit.exciter[sampleIndex];
                e += 0.15f * hit.through * s;
                d = 0.5f * hit.dry * s;
            }

            if (rattleNext >= 0 && rattleNext <= sampleIndex && sampleIndex < rattleEnd)
            {
                // A loose mallet bouncing: each re-strike softer and a little later than a fixed rhythm.
                malletPos = 0;
                const float r1 = rnd();
                malletLevel = rattleLevel * (0.5f + 0.5f * std::fabs (r1));
                rattleLevel *= 0.86f;
                const float r2 = rnd();
                const double gap = sampleRate * (0.006 + 0.05 * (1.0 - (double) hit.rattle))
                                   * (0.4 + 0.9 * (double) std::fabs (r2));
                rattleNext = sampleIndex + std::max (8, saturatingTrunc (gap));
            }

            for (int k = 0; k < numModes; ++k)
            {
                v[k] = a1[k] * y1[k] + a2[k] * y2[k] + in[k] * e;
                y2[k] = y1[k];
                y1[k] = v[k];
            }

            // Summed in mode order, as a plain loop over the modes would.
            static_assert (numModes == 12);
            float m = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7] + v[8] + v[9] + v[10] + v[11];

            if (ringOn)
            {
                ringPhase += ringStep;

                if (ringPhase >= 1.0)
                    ringPhase -= 1.0;

                m = m + ring * ((float) fastSine (ringPhase) * m - m);
            }

            float o = levelGain * (0.35f * m + d);

            if (driveOn)
            {
                // Clip with a bias for even harmonics, take the bias out again, then fold through a sine.
                const float c = softClip (driveIn * o + driveBias) - biasClip;
                o = driveOut * fastSine (foldIn * c / 4.0f);
            }

            out[i] += 0.15f * o;

            quietCount = std::fabs (0.15f * o) < 1.0e-5f ? quietCount + 1.0f : 0.0f;

            if (sampleIndex < INT32_MAX)
                ++sampleIndex;

            if ((double) quietCount > quietLimit && finished())
            {
                ended = true;
                ++i;
                break;
            }
        }

        for (int k = 0; k < count; ++k)
        {
            modes[k].y1 = y1[k];
            modes[k].y2 = y2[k];
        }
    }

    if (ended || ((double) quietCount > quietLimit && finished()))
        active = false;
}

bool Voice::finished() const noexcept
{
    const bool malletDone = malletPos >= malletLength;
    const bool noiseDone = noiseLeft <= 0;
    const bool rattleDone = rattleNext < 0 || sampleIndex >= rattleEnd;
    const bool exciterDone = hit.exciter == nullptr || sampleIndex >= hit.exciterLength;
    return malletDone && noiseDone && rattleDone && exciterDone;
}

} // namespace klonkar::metal
