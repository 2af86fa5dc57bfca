/*
 * Supplies the random draws a generator run is built from, along with helpers shared by its sounds
 * and rhythm halves. Each draw takes one or more 32-bit outputs from the Mersenne Twister seeded
 * in the constructor, so the sequence of calls decides the kit. keepRhythm takes a snapshot of a
 * lane's motion and dot parameters, runs the reset, and writes the snapshot back only when the
 * rhythm half is off.
 */
#include "sounds/generator.h"

#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

#include <algorithm>

namespace klonkar::gen
{

Maker::Maker (KlonkarProcessor& processor, const GeneratorSettings& s, const Style& st, std::uint32_t seed)
    : kit (processor), settings (&s), style (&st), rng (seed), steps (std::clamp (s.steps, 1, 32))
{
}

float Maker::draw()
{
    // Single precision throughout: an output near 2^32 rounds to exactly 1.
    const auto u = (std::uint32_t) rng();
    return (float) u * 0x1p-32f;
}

float Maker::uniform (float a, float b)
{
    // Because draw can return exactly 1, the result can equal b as well as a.
    return (b - a) * draw() + a;
}

bool Maker::chance (float p)
{
    // A threshold of 0 always fails because draw is never below 0; a threshold of 1 fails only
    // when draw rounds to exactly 1.
    return p > draw();
}

int Maker::integer (int a, int b)
{
    if (b <= a)
        return a;

    // Computed in 64 bits so that a span as wide as INT_MIN..INT_MAX, 2^32 values, does not
    // overflow.
    const auto range = (std::uint64_t) ((std::int64_t) b - a) + 1;
    int bits = 0;
    // Finds the fewest bits that cover the range: for 0..4, range is 5, bits is 3, and the mask is
    // 7.
    while ((std::uint64_t{ 1 } << bits) < range)
        ++bits;

    const auto mask = (std::uint64_t{ 1 } << bits) - 1;
    for (;;)
    {
        const auto v = (std::uint64_t) (std::uint32_t) rng() & mask;
        // Masked values at or above range are thrown away and redrawn; with 0..4, the values 5, 6
        // and 7 cost another engine output.
        if (v < range)
            return (int) ((std::int64_t) a + (std::int64_t) v);
    }
}

std::array<juce::String, 4> Maker::four (std::vector<const char*> pool, const std::vector<const char*>& all)
{
    shuffle (pool);

    const float w = settings->wild;
    std::array<juce::String, 4> names;
    for (size_t k = 0; k < names.size(); ++k)
    {
        // This draw is taken for every slot even when wild is 0; at wild 1, each slot is swapped
        // at 35%.
        if (chance (0.35f * w))
            names[k] = all[(size_t) integer (0, (int) all.size() - 1)];
        else
            names[k] = pool[k % pool.size()];
    }
    return names;
}

void Maker::keepRhythm (int lane, const std::function<void (int)>& reset)
{
    static const char* const dotX[] = { "b_x", "s_x", "m_x", "x", "h_x" };
    static const char* const dotY[] = { "b_y", "s_y", "m_y", "y", "h_y" };

    // A lane outside 0..4 is neither reset nor restored.
    if (lane < 0 || lane > 4)
        return;

    const auto prefix = KlonkarProcessor::lanePrefix (lane);
    const juce::String ids[] = { prefix + "motion", prefix + "motion_rate", prefix + "motion_depth", dotX[lane],
                                 dotY[lane] };

    auto& apvts = kit.processor.apvts;
    std::array<float, 5> kept{};
    for (size_t i = 0; i < kept.size(); ++i)
        if (auto* param = apvts.getParameter (ids[i]))
            kept[i] = param->getValue();

    if (reset)
        reset (lane);

    // When the rhythm half is on, it rewrites these values itself, so nothing is put back.
    if (settings->rhythm)
        return;

    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (auto* param = apvts.getParameter (ids[i]))
            klonkar::sounds::setNormalisedByGesture (*param, kept[i]);
    }
}

} // namespace klonkar::gen
