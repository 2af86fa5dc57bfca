#include "editor/draw_kind.h"

#include <cmath>
#include <cstdint>

namespace klonkar_draw
{
std::array<float, frameSize> kindTable (int kind)
{
    std::array<float, frameSize> table{};

    // The same grain every time a kind is drawn: the seed depends on the kind alone.
    auto e = (std::uint32_t) kind * 977u + 19088743u;
    // An xorshift step on 32 bits. The top 24 bits, scaled by 1/8388608 and shifted by -1, give a
    // value from -1 up to just under 1.
    const auto noise = [&e]
    {
        e ^= e << 13;
        e ^= e >> 17;
        e ^= e << 5;
        return (float) (e >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };

    for (int j = 0; j < frameSize; ++j)
    {
        float v = 0.0f;

        switch (kind)
        {
        case 0: // Steam: plain hiss
            v = 0.7f * noise();
            break;
        case 1: // Grind: noise chopped into six loud and quiet bursts
        {
            // cycles runs from 0 to 6 across the frame. With 128 points, j = 10 gives 0.47, which
            // is loud, and j = 11 gives 0.52, which is quiet; each burst is therefore about 21
            // points long.
            const double cycles = 6.0 * j / frameSize;
            v = noise() * (cycles - std::floor (cycles) < 0.5 ? 0.9f : 0.08f);
            break;
        }
        case 2: // Pulse: a short click every quarter, a faint ripple between
        {
            const int k = j % 32;
            // At the start of each 32-point block, the click falls 0.95, 0.65, 0.35 over three
            // points; the other points carry a sine ripple of amplitude 0.05.
            v = k < 3 ? 0.95f - 0.3f * (float) k : 0.05f * (float) std::sin (60.0 * j / frameSize);
            break;
        }
        default:
        {
            const double a = juce::MathConstants<double>::twoPi * j / frameSize;
            // The phase factor 2 sin(a) + 4 swings between 2 and 6, so the sine speeds up and
            // slows down across a single cycle.
            v = (float) (0.8 * std::sin ((2.0 * std::sin (a) + 4.0) * a));
            break;
        }
        }

        table[(size_t) j] = v;
    }

    return table;
}

juce::Path tracePath (juce::Rectangle<float> area, const float* table)
{
    constexpr int segments = 48;
    juce::Path path;

    for (int j = 0; j <= segments; ++j)
    {
        // Integer division picks the point: j = 1 reads index 2 and j = 24 reads index 64. At j =
        // 48 the index is 128, which wraps to 0.
        const float s = juce::jlimit (-1.0f, 1.0f, table[(frameSize * j / segments) % frameSize]);
        const float x = area.getX() + (float) j * area.getWidth() / (float) segments;
        // Zero sits at mid-height, and a full-scale value reaches 42% of the height from the
        // centre, leaving a margin at the top and bottom.
        const float y = area.getY() + 0.5f * area.getHeight() - 0.42f * area.getHeight() * s;

        if (j == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}

void trace (juce::Graphics& g, juce::Rectangle<float> area, const float* table, juce::Colour colour, float alpha,
            float thickness)
{
    g.setColour (colour.withAlpha (alpha));
    g.strokePath (tracePath (area, table), juce::PathStrokeType (thickness));
}
} // namespace klonkar_draw

void drawKind (juce::Graphics& g, juce::Rectangle<float> area, int kind, const std::vector<float>& frames, int count,
               juce::Colour colour)
{
    using namespace klonkar_draw;

    // The frames are used only if the vector holds count whole frames. For count 3 that means at
    // least 384 floats, and the faint trace then starts at float 256.
    if (count > 0 && frames.size() >= (size_t) count * frameSize)
    {
        if (count > 1)
            trace (g, area, frames.data() + (size_t) (count - 1) * frameSize, colour, 0.3f, 1.0f);

        trace (g, area, frames.data(), colour, 1.0f, 1.6f);
        return;
    }

    const auto table = kindTable (kind);
    trace (g, area, table.data(), colour, 0.75f, 1.2f);
}
