#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// Thumbnails of MACHINE kinds and single-cycle waves, shared by the corner thumbnails, the wave
// pickers and the lane sources. Only the editor's own files include this.
namespace klonkar_draw
{
constexpr int frameSize = 128;

// The stand-in cycle drawn for a kind without frames: the textures Steam (0), Grind (1) and
// Pulse (2) from a fixed noise seed per kind, and a warped sine for everything else.
std::array<float, frameSize> kindTable (int kind);

// One cycle as a line of 49 points across the area, the last point repeating the first value;
// values beyond -1..1 are pinned to the edge.
juce::Path tracePath (juce::Rectangle<float> area, const float* table);

void trace (juce::Graphics&, juce::Rectangle<float> area, const float* table, juce::Colour, float alpha,
            float thickness);
} // namespace klonkar_draw

// A kind's thumbnail: its first frame bold with, for several frames, the last one faint behind
// it; without usable frames the kind's stand-in cycle.
void drawKind (juce::Graphics&, juce::Rectangle<float> area, int kind, const std::vector<float>& frames, int count,
               juce::Colour colour);
