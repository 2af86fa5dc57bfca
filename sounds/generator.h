#pragma once

#include "sounds/gen_styles.h"
#include "sounds/generator_settings.h"
#include "sounds/kit_writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class KlonkarProcessor;

namespace klonkar::gen
{

// One run of the kit generator. Every value it writes comes from `rng` in a fixed order of
// draws, so a seed and the settings fix the whole kit: changing the order of any draw below,
// or skipping a draw whose outcome cannot matter, changes every kit after it.
class Maker
{
public:
    Maker (KlonkarProcessor& processor, const GeneratorSettings& settings, const Style& style, std::uint32_t seed);

    // Corners, knobs, levels, sends, effects and GRIND of the five lanes.
    void sounds();

    // Tempo, swing, the five pattern lanes, dots and motion.
    void rhythm();

    // Runs `reset` on the lane; with the rhythm half off, the lane's dot and motion
    // settings come back afterwards.
    void keepRhythm (int lane, const std::function<void (int)>& reset);

    // Four corner names: the shuffled style pool, each name swapped for one from the
    // lane's whole list at a chance that grows with wildness.
    std::array<juce::String, 4> four (std::vector<const char*> pool, const std::vector<const char*>& all);

    // The rhythm string of BODY (0), SNARE (1) or HIHAT (4) from a style's three patterns.
    juce::String groove (const std::array<const char*, 3>& patterns, int lane);

    // A Euclidean MACHINE or METAL lane with its notes; `density` is the style's for that lane.
    void melodic (int lane, float density);

    // The draws everything above is made of. Values, thresholds and the settings they are
    // computed from are all single precision: `wild` is a float, so its default 0.3f read as
    // a double would pass a "wild > 0.3" test that the float 0.3f does not.
    float draw();                     // 0..1, from one engine output
    float uniform (float a, float b); // (b - a) * draw + a
    bool chance (float p);            // one draw, even when p is 0
    int integer (int a, int b);       // a..b by rejection on the low bits; a when b <= a
    template <typename T> void shuffle (std::vector<T>& list)
    {
        for (int i = 0; i + 1 < (int) list.size(); ++i)
        {
            const int j = integer (0, (int) list.size() - 1 - i);
            if (j != 0)
                std::swap (list[(size_t) i], list[(size_t) (i + j)]);
        }
    }

    kits::Kit kit;
    const GeneratorSettings* settings;
    const Style* style;
    std::mt19937 rng;

    // Steps of every generated lane, already clamped into 1..32.
    int steps = 32;

    // Resets one lane to its defaults before the sounds half writes it.
    std::function<void (int)> resetLane;
};

} // namespace klonkar::gen
