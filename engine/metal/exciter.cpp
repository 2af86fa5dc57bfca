#include "metal/exciter.h"

#include "metal/saturate.h"

#include <algorithm>
#include <cmath>

namespace klonkar::metal
{

std::vector<float> exciterFrom (const std::vector<float>& samples, double sourceRate, double targetRate,
                                float seconds)
{
    std::vector<float> out;

    auto usable = [] (double v) { return std::isfinite (v) && v > 0.0; };

    // The length comes from these numbers: anything but finite, positive rates and a
    // finite time could ask for any amount of memory.
    if (samples.empty() || ! usable (sourceRate) || ! usable (targetRate) || ! std::isfinite (seconds))
        return out;

    const auto size = samples.size();
    float peak = 0.0f;

    for (const float v : samples)
        peak = std::max (peak, std::fabs (v));

    size_t onset = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (std::fabs (samples[i]) > 0.05f * peak)
        {
            onset = i;
            break;
        }
    }

    const double step = sourceRate / targetRate;
    const int count = std::max (0, saturatingTrunc (std::min ((double) (size - onset) / step,
                                                              (double) seconds * targetRate)));
    out.resize ((size_t) count);

    for (int k = 0; k < count; ++k)
    {
        const double p = (double) onset + (double) k * step;
        const auto i = std::min ((size_t) p, size - 1);
        const float a = samples[i];
        const float b = i + 1 < size ? samples[i + 1] : a;
        out[(size_t) k] = a + (b - a) * (float) (p - (double) i);
    }

    // A short linear fade so a strike cut short does not end in a click.
    const int fade = std::min (saturatingTrunc (targetRate * 0.02), count);

    for (int j = 0; j < fade; ++j)
        out[(size_t) (count - 1 - j)] *= (float) j / (float) fade;

    float top = 0.0f;

    for (const float v : out)
        top = std::max (top, std::fabs (v));

    const float scale = std::max (1e-9f, top);

    for (auto& v : out)
        v /= scale;

    return out;
}

} // namespace klonkar::metal
