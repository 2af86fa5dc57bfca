/*
 * Varies a modal material with one seeded generator. Each mode's ratio, decay and gain gets a
 * random factor scaled by amount and biased by lean, and Weirder also jumps random modes. The
 * modes above the first are then re-sorted by ratio and spaced apart, and the gains are rescaled
 * to a peak of 1. The same generator then draws the suggested knob settings, so the order of draws
 * fixes the result for a seed.
 */
#include "metal/mutation.h"

#include <algorithm>
#include <cmath>

namespace klonkar::metal
{

namespace
{
struct Md
{
    float ratio;
    float decay;
    float gain;
};

struct Draws
{
    // Each u() advances this state once, so adding or removing a draw shifts every later value.
    uint32_t h;

    float u() noexcept
    {
        h = h * 1664525u + 1013904223u;
        return (float) (h >> 8) * (1.0f / 16777216.0f);
    }

    float v() noexcept { return 2.0f * u() - 1.0f; }
};

// Orders by ratio with NaN last, so a material read from a damaged file still
// sorts safely (a comparison that is false both ways breaks the sort).
bool lowerRatio (const Md& a, const Md& b) noexcept
{
    if (std::isnan (a.ratio))
        return false;
    if (std::isnan (b.ratio))
        return true;
    return a.ratio < b.ratio;
}
} // namespace

Mutation mutate (const Material& origin, uint32_t seed, float amount, Lean lean)
{
    Mutation result;
    result.material = origin;

    // With amount 0 every exponent below is zero, so the modes keep their values apart from the
    // decay clamp and the gain cap.
    const float a = std::clamp (amount, 0.0f, 1.0f);
    const bool weirder = lean == Lean::Weirder;
    const bool cleaner = lean == Lean::Cleaner;
    const float spread = weirder ? 0.45f : (cleaner ? 0.04f : 0.18f);
    const float decayBias = lean == Lean::Shorter ? -0.9f : (lean == Lean::Longer ? 0.9f : 0.0f);
    const float tilt = lean == Lean::Brighter ? 0.8f : (lean == Lean::Darker ? -0.8f : 0.0f);

    Draws rnd { seed * 2654435761u + 2654435769u };
    Md modes[numModes];

    for (int k = 0; k < numModes; ++k)
    {
        float r = origin.ratio[k];
        float d = origin.decay[k];
        float g = origin.gain[k];

        if (k >= 1)
        {
            // Higher modes wander further.
            r = r * std::exp ((0.5f + (float) k / 24.0f) * rnd.v() * spread * a);

            // Cleaner pulls r towards the nearest whole number in log space by amount, e.g. r =
            // 2.3 at a = 0.5 gives sqrt(2 * 2.3) ≈ 2.14.
            if (cleaner)
                r = std::exp (a * std::log (std::round (r)) + (1.0f - a) * std::log (r));
        }

        d = std::clamp (d * std::exp ((0.6f * rnd.v() + decayBias) * a), 0.03f, 1.5f);
        // The tilt weight (k / 11 - 0.3) runs from -0.3 at mode 0 to 0.7 at mode 11, so Brighter
        // lifts the upper modes and lowers the lowest.
        g = std::min (g * std::exp ((0.7f * rnd.v() + ((float) k / 11.0f - 0.3f) * tilt) * a), 1.0f);
        modes[k] = { r, d, g };
    }

    if (weirder)
    {
        static constexpr float jumps[5] = { 1.4142f, 1.618f, 0.7071f, 2.7183f, 1.0595f };
        // From one jump below a = 1/3 up to four at a = 1.
        const int times = (int) (3.0f * a) + 1;

        for (int t = 0; t < times; ++t)
        {
            // u stays below 1, so the index lands in 1..11 and mode 0 never jumps.
            auto& md = modes[1 + (int) (11.0f * rnd.u())];
            md.ratio *= jumps[(int) (5.0f * rnd.u())];
            md.gain = std::max (md.gain, 0.4f + 0.5f * rnd.u());
        }
    }

    // Mode 0 stays first; the rest are re-sorted because a jump can move a mode past its
    // neighbours.
    std::stable_sort (modes + 1, modes + numModes, lowerRatio);

    // A ratio at or just below the one beneath it is raised to 1.003 times that one, e.g. 2.0 then
    // 1.999 becomes 2.006.
    for (int k = 1; k < numModes; ++k)
        modes[k].ratio = std::max (modes[k - 1].ratio * 1.003f, modes[k].ratio);

    // The floor keeps the division finite when every gain is 0 or less.
    float loudest = 1e-6f;

    for (const auto& md : modes)
        loudest = std::max (loudest, md.gain);

    Material& m = result.material;

    for (int k = 0; k < numModes; ++k)
    {
        m.ratio[k] = modes[k].ratio;
        m.decay[k] = modes[k].decay;
        m.gain[k] = modes[k].gain / loudest;
    }

    m.ratio[0] = 1.0f;

    const float dampBias = lean == Lean::Shorter ? 0.3f : (lean == Lean::Longer ? -0.2f : 0.0f);
    const float hardBias = lean == Lean::Brighter ? 0.15f : (lean == Lean::Darker ? -0.4f : 0.0f);

    result.damping = std::clamp (0.3f + rnd.v() * 0.3f * a + dampBias, 0.0f, 1.0f);
    result.position = std::clamp (0.5f + 0.4f * a * rnd.v(), 0.02f, 0.98f);
    result.hardness = std::clamp (0.8f + rnd.v() * 0.3f * a + hardBias, 0.0f, 1.0f);

    // Cleaner leaves drop, rattle, drive, ring and transposition at their defaults.
    if (cleaner)
        return result;

    const float w = weirder ? 0.3f : 0.0f;

    // Each chance is drawn whether or not it hits; a value only when it does.
    if (rnd.u() < 0.35f * a + w)
        result.drop = 2.0f + 12.0f * a * rnd.u();

    if (rnd.u() < 0.3f * a + w)
        result.rattle = 0.3f + 0.6f * rnd.u();

    if (rnd.u() < 0.3f * a + (weirder ? 0.35f : 0.0f))
        result.drive = 0.2f + 0.7f * rnd.u() * a;

    if (weirder)
    {
        if (rnd.u() < 0.6f)
        {
            result.ring = 0.25f + 0.5f * rnd.u();
            const float u2 = rnd.u();
            const float u3 = rnd.u();
            // The product of two uniform draws leans towards low frequencies within 80..1480 Hz.
            result.ringHz = 80.0f + 1400.0f * u2 * u3;
        }

        if (rnd.u() < 0.5f)
            result.tuneRatio = std::exp2 ((float) ((int) (25.0f * rnd.u()) - 12) / 12.0f);
    }

    return result;
}

} // namespace klonkar::metal
