#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// Every colour the editor draws comes from these slots. The theme slots follow the chosen
// palette (a look copies it in when it is built); the lane colours never change.
namespace col
{
extern juce::Colour bg, card, edge, text, dim, accent, track, knob, pad, hell, hellCap;

// BODY, SNARE, MACHINE, METAL, HIHAT.
extern const std::array<juce::Colour, 5> lane;
} // namespace col

namespace klonkar_theme
{
struct Palette
{
    const char* name;
    juce::Colour bg, card, edge, text, dim, accent, track, knob, pad, hell, hellCap;
};

// The built-in palettes, in the order of the theme dots.
const std::vector<Palette>& palettes();

// The current palette; the first call reads the theme file.
int index();

// "Theme.txt" beside the content folder, holding the palette's name and nothing else.
juce::File file();

// Selects palette i (clamped); with `write`, also stores its name in the theme file. A failed
// write is ignored: the choice still holds for this process.
void set (int i, bool write);

// The palette a theme file's text names: exact, case-sensitive, trimmed; anything else is 0.
int indexOfName (const juce::String& text);
} // namespace klonkar_theme

namespace col
{
void apply (const klonkar_theme::Palette& p);
}
