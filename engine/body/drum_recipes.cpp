/*
 * Turns a Hit into one synthesis record. It builds a recipe for each of the four corner drums and
 * blends them with bilinear weights taken from the hit's x and y. Each recipe starts from that
 * drum's fixed character and default shape, which are then scaled by the hit's knobs and the
 * velocity. Frequencies, ratios and times blend geometrically, and amounts blend linearly. Fields
 * outside both lists, such as mode, noiseMode, repeats and repeatPeriod, come whole from the
 * corner with the largest weight.
 */
#include "body/drum_recipes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace klonkar::body
{

namespace
{
// The character of each drum: what the knobs scale but never blend away.
struct Character
{
    double hz, ratio3;
    int noiseMode;
    double noiseHz, noiseQ, noiseDecayRatio, noiseGain, highPassHz, gain, repeats, repeatPeriod;
};

// Rows are indexed by drum number, in the same order as `names`.
constexpr Character kChar[numDrums] = {
    { 48.0, 2.0, 0, 2600.0, 0.8, 0.06, 1.6, 20.0, 1.1, 0.0, 0.0 },     // Kick
    { 176.0, 1.6, 1, 1700.0, 0.7, 0.8, 1.3, 90.0, 0.9, 0.0, 0.0 },     // Snare
    { 95.0, 2.0, 0, 1800.0, 0.8, 0.12, 1.4, 30.0, 1.0, 0.0, 0.0 },     // Low Tom
    { 142.0, 2.0, 0, 2100.0, 0.8, 0.12, 1.4, 40.0, 0.95, 0.0, 0.0 },   // Mid Tom
    { 190.0, 2.0, 0, 2500.0, 0.8, 0.12, 1.4, 50.0, 0.9, 0.0, 0.0 },    // High Tom
    { 900.0, 2.76, 0, 3200.0, 1.2, 0.5, 1.4, 400.0, 0.5, 0.0, 0.0 },   // Rim
    { 640.0, 1.33, 0, 1500.0, 0.8, 1.0, 3.6, 300.0, 0.7, 3.0, 0.011 }, // Clap: three hand claps
};

// The default shaping of each drum, which the knobs scale.
struct Shape
{
    double mode, sweepSemis, sweepTime, ratio2, index, indexDecay, feedback, fold, noise, ampDecay, drive;
};

constexpr Shape kDef[numDrums] = {
    { 0.0, 34.0, 0.04, 1.0, 0.3, 0.03, 0.15, 0.0, 0.25, 0.5, 0.3 },      // Kick
    { 1.0, 10.0, 0.02, 2.37, 0.45, 0.08, 0.25, 0.08, 0.55, 0.22, 0.25 }, // Snare
    { 0.0, 14.0, 0.05, 1.0, 0.25, 0.05, 0.1, 0.0, 0.15, 0.45, 0.2 },     // Low Tom
    { 0.0, 13.0, 0.045, 1.0, 0.25, 0.05, 0.1, 0.0, 0.15, 0.38, 0.2 },    // Mid Tom
    { 0.0, 12.0, 0.04, 1.0, 0.25, 0.05, 0.1, 0.0, 0.15, 0.32, 0.2 },     // High Tom
    { 1.0, 5.0, 0.004, 1.58, 0.55, 0.015, 0.2, 0.1, 0.3, 0.05, 0.3 },    // Rim
    { 1.0, 0.0, 0.01, 1.91, 0.35, 0.02, 0.35, 0.1, 0.8, 0.18, 0.3 },     // Clap
};

const char* const names[numDrums] = { "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap" };

tz6::drumfm::HitParams cornerRecipe (int drum, const Hit& hit, double velocity)
{
    // A drum number out of range uses the nearest row.
    const int r = std::clamp (drum, 0, numDrums - 1);
    const Character& ch = kChar[r];
    const Shape& def = kDef[r];

    const double fm = std::clamp ((double) hit.fm, 0.0, 2.0);
    const double punch = std::clamp ((double) hit.punch, 0.0, 2.0);
    const double noise = std::clamp ((double) hit.noise, 0.0, 2.0);
    // A tone of 0 gives 1/3, 0.5 gives 1 and 1 gives 3; decayMul is built the same way.
    const double toneMul = std::pow (3.0, 2.0 * hit.tone - 1.0);
    const double decayMul = std::pow (3.0, 2.0 * hit.decay - 1.0);
    // +12 semitones doubles the pitch.
    const double pitch = std::pow (2.0, hit.semitones / 12.0);
    // Velocity 0 still keeps 0.55 of the FM index; velocity 1 keeps all of it.
    const double velocityTerm = 0.55 + 0.45 * velocity;

    tz6::drumfm::HitParams p;
    p.mode = (int32_t) def.mode;
    p.hz = ch.hz * pitch;
    p.ratio3 = ch.ratio3;
    p.ratio2 = def.ratio2;
    p.sweepSemis = def.sweepSemis * punch;
    p.sweepTime = def.sweepTime;
    const double depth = def.index * fm;
    // The index grows with the square of the depth. For the Kick at fm 1 and full velocity, 0.09 *
    // 14 = 1.26; at fm 2 it is 5.04.
    p.index = depth * depth * 14.0 * velocityTerm;
    p.indexDecay = def.indexDecay;
    p.feedback = def.feedback;
    p.fold = def.fold;
    p.noise = std::min (def.noise * noise, 1.0);
    p.noiseMode = ch.noiseMode;
    p.noiseHz = ch.noiseHz * toneMul;
    p.noiseQ = ch.noiseQ;
    p.ampDecay = def.ampDecay * decayMul;
    // The noise decay follows the scaled amplitude decay, not the raw default.
    p.noiseDecay = ch.noiseDecayRatio * p.ampDecay;
    p.noiseGain = ch.noiseGain;
    p.drive = std::min (def.drive + hit.drive, 1.0);
    p.highPassHz = ch.highPassHz * toneMul;
    p.repeats = ch.repeats;
    p.repeatPeriod = ch.repeatPeriod;
    // Gain is linear in velocity, unlike the index.
    p.gain = ch.gain * velocity * hit.level;
    return p;
}
} // namespace

const char* drumName (int index) noexcept
{
    // An index out of range gives an empty name rather than reading past `names`.
    return index >= 0 && index < numDrums ? names[index] : "";
}

tz6::drumfm::HitParams resolve (const Hit& hit, float velocity) noexcept
{
    const double x = std::clamp ((double) hit.x, 0.0, 1.0);
    const double y = std::clamp ((double) hit.y, 0.0, 1.0);
    // The four weights always sum to 1, with corner 0 at (0, 0), 1 at (1, 0), 2 at (0, 1) and 3 at
    // (1, 1). For x = 0.25 and y = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
    const double w[4] = { (1.0 - x) * (1.0 - y), x * (1.0 - y), (1.0 - x) * y, x * y };
    const double v = velocity;

    tz6::drumfm::HitParams corner[4];
    for (int k = 0; k < 4; ++k)
        corner[k] = cornerRecipe (hit.drums[(size_t) k], hit, v);

    // The strict comparison sends ties to the lower corner, so the example above picks corner 0.
    int dominant = 0;
    for (int k = 1; k < 4; ++k)
        if (w[k] > w[dominant])
            dominant = k;

    tz6::drumfm::HitParams out = corner[dominant];
    // On a corner the record passes through untouched; exp(log(v)) would not always give v back.
    if (w[dominant] == 1.0)
        return out;

    auto logBlend = [&] (double tz6::drumfm::HitParams::*field)
    {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k)
            sum += w[k] * std::log (std::max (corner[k].*field, 0.000001));
        out.*field = std::exp (sum);
    };
    auto linearBlend = [&] (double tz6::drumfm::HitParams::*field)
    {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k)
            sum += w[k] * (corner[k].*field);
        out.*field = sum;
    };

    using P = tz6::drumfm::HitParams;
    // Frequencies, ratios and times blend geometrically, so the halfway point between two corners
    // is their ratio midpoint, not their sum midpoint.
    for (auto field : { &P::hz, &P::ratio3, &P::ratio2, &P::sweepTime, &P::indexDecay, &P::noiseHz, &P::noiseQ,
                        &P::noiseDecay, &P::ampDecay, &P::highPassHz })
        logBlend (field);
    // Amounts, gains and semitone depths blend as plain weighted sums.
    for (auto field :
         { &P::sweepSemis, &P::index, &P::feedback, &P::fold, &P::noise, &P::noiseGain, &P::drive, &P::gain })
        linearBlend (field);
    return out;
}

} // namespace klonkar::body
