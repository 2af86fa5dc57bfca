/*
 * Draws a row of theme dots and hit-tests it, one dot per palette at `cell` pixels apart and
 * centred vertically. Both mouseMove and mouseDown go through dotAt: a move sets a tooltip naming
 * the palette under the pointer, and a press calls onPick for a palette other than the current
 * one. paint draws the same geometry that dotAt tests.
 */
#include "editor/theme_dots.h"

KlonkarPanel::ThemeDots::ThemeDots()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KlonkarPanel::ThemeDots::~ThemeDots() = default;

int KlonkarPanel::ThemeDots::dotAt (float x, float y) const
{
    // The top of a 16-pixel dot centred in the height: a height of 30 gives 7. The hit band
    // reaches 6 pixels above and below the dot.
    const auto top = (float) (getHeight() - 16) / 2.0f;

    if (y < top - 6.0f || y >= top + 22.0f)
        return -1;

    const auto count = (int) klonkar_theme::palettes().size();

    // Each dot's hit range is 25 pixels wide, with no gaps between ranges. For j = 2 it runs from
    // 49.5 to 74.5, while the dot itself is drawn from 54 to 70.
    for (int j = 0; j < count; ++j)
        if ((float) (cell * j) - 0.5f <= x && x < (float) (cell * j) + 24.5f)
            return j;

    return -1;
}

void KlonkarPanel::ThemeDots::mouseMove (const juce::MouseEvent& e)
{
    const auto j = dotAt (e.position.x, e.position.y);
    setTooltip (j < 0 ? juce::String()
                      : "Colours: " + juce::String (klonkar_theme::palettes()[(size_t) j].name) +
                            " (only the look, remembered for every Klonkar)");
}

void KlonkarPanel::ThemeDots::mouseDown (const juce::MouseEvent& e)
{
    const auto j = dotAt (e.position.x, e.position.y);

    // A click on the current theme does nothing.
    if (j >= 0 && j != klonkar_theme::index() && onPick)
        onPick (j);
}

void KlonkarPanel::ThemeDots::paint (juce::Graphics& g)
{
    const auto& list = klonkar_theme::palettes();
    const auto top = (float) (getHeight() - 16) / 2.0f;

    for (size_t j = 0; j < list.size(); ++j)
    {
        const auto& p = list[j];
        const juce::Rectangle<float> dot ((float) (cell * (int) j + 4), top, 16.0f, 16.0f);

        g.setColour (p.bg);
        g.fillEllipse (dot);

        juce::Path half;
        // The angles run clockwise from 12 o'clock, so the accent fills the right half.
        half.addPieSegment (dot, 0.0f, juce::MathConstants<float>::pi, 0.0f);
        g.setColour (p.accent);
        g.fillPath (half);

        g.setColour (p.text.withAlpha (0.35f));
        g.drawEllipse (dot.getX() + 0.5f, dot.getY() + 0.5f, 15.0f, 15.0f, 1.0f);

        // A ring 3 pixels outside the dot marks the current theme.
        if ((int) j == klonkar_theme::index())
        {
            g.setColour (col::text);
            g.drawEllipse (dot.getX() - 3.0f, dot.getY() - 3.0f, 22.0f, 22.0f, 1.5f);
        }
    }
}
