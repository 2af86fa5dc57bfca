/*
 * Builds a material from a waveform of n samples. It measures harmonic levels with a direct DFT,
 * keeps up to twelve of the loudest, and orders them by harmonic number. Each is then mapped to a
 * stretched ratio, a decay and a gain relative to the lowest kept harmonic. Null, short or silent
 * input gives the Bar material.
 */
#include "metal/wave_material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace klonkar::metal
{

namespace
{
struct Hm
{
    int32_t harmonic;
    float level;
};
} // namespace

Material fromWave (const float* wave, int n, float stretch)
{
    const Material bar = material (MaterialId::Bar, 1);

    if (wave == nullptr || n < 4)
        return bar;

    // Harmonics 1 to count - 1, at most 63, with DC skipped; n = 16 gives harmonics 1..7.
    const int count = std::min (n / 2, 64);
    std::vector<Hm> harmonics;

    for (int h = 1; h < count; ++h)
    {
        double re = 0.0, im = 0.0;

        for (int k = 0; k < n; ++k)
        {
            const double a = 6.283185307179586 * (double) h * (double) k / (double) n;
            re += (double) wave[k] * std::cos (a);
            im -= (double) wave[k] * std::sin (a);
        }

        const auto level = (float) std::sqrt (re * re + im * im);
        // A broken sample must not break the ordering below.
        harmonics.push_back ({ h, std::isfinite (level) ? level : 0.0f });
    }

    std::stable_sort (harmonics.begin(), harmonics.end(),
                      [] (const Hm& a, const Hm& b) { return a.level > b.level; });

    // The floor keeps the level ratios finite when every level is 0.
    const float loudest = std::max (harmonics.front().level, 1e-9f);
    std::vector<Hm> taken;

    for (const auto& hm : harmonics)
    {
        // The list is sorted loudest first, so once one harmonic falls under the floor, so does
        // every one after it.
        if (taken.size() == (size_t) numModes || hm.level < 0.004f * loudest)
            break;
        taken.push_back (hm);
    }

    // Nothing above the floor: a silent or constant wave has no modes to give.
    if (taken.empty())
        return bar;

    std::stable_sort (taken.begin(), taken.end(),
                      [] (const Hm& a, const Hm& b) { return a.harmonic < b.harmonic; });

    const double h0 = taken[0].harmonic;
    // Stretch 0 gives b = 0 and plain ratios h / h0, e.g. h0 = 2 and h = 4 give 2; a larger b
    // spreads the upper ratios wider.
    const double b = 0.06 * (double) stretch * (double) stretch;
    const double root = h0 * std::sqrt (1.0 + b * h0 * h0);

    Material m;

    for (int k = 0; k < numModes; ++k)
    {
        if (k < (int) taken.size())
        {
            const double h = taken[(size_t) k].harmonic;
            m.ratio[k] = (float) (h * std::sqrt (1.0 + b * h * h) / root); // stiff-string inharmonicity
            // Decay falls with harmonic number: h = 4 * h0 gives 4^-0.45 ≈ 0.54.
            m.decay[k] = (float) std::pow (h0 / h, 0.45);
            // The square root lifts quiet partials, so a level a quarter of the loudest gets gain
            // 0.5.
            m.gain[k] = std::sqrt (taken[(size_t) k].level / loudest);
        }
        else
        {
            // Unfilled modes continue 7% apart with gain 0.
            m.ratio[k] = m.ratio[k - 1] * 1.07f;
            m.decay[k] = 0.1f;
            m.gain[k] = 0.0f;
        }
    }

    return m;
}

} // namespace klonkar::metal
