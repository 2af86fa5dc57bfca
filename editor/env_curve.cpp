/*
 * Draws a lane's ADSR envelope as a five-point line in a rounded box. The shape is computed from
 * the four parameters each time it is painted. Attack, decay and release lengths are logarithmic
 * in the parameter value, the sustain segment has a fixed width, and all lengths are then scaled
 * to fit the plot width. A release at the top of its range draws as Hold: a fixed flat tail and a
 * HOLD label.
 */
#include "editor/env_curve.h"

#include <cmath>

namespace
{
// Segment lengths are logarithmic in time, in units of ln 41, so that short and long
// settings both stay readable in the small view.
constexpr float ln41 = 3.713572f;
// Width of the sustain plateau, in the same log units as the other segments.
constexpr float sustainHold = 0.35f;
// Release values from 0.999 up on the 0..1 scale count as Hold.
constexpr float holdFrom = 0.999f;
} // namespace

KlonkarPanel::EnvCurve::EnvCurve (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                                  juce::Colour laneColour)
    : attack (tree.getParameter (prefix + "env_a")), decay (tree.getParameter (prefix + "env_d")),
      sustain (tree.getParameter (prefix + "env_s")), release (tree.getParameter (prefix + "env_r")),
      colour (laneColour)
{
    // All four envelope parameters must exist under the given prefix; every later read
    // dereferences them without a check.
    jassert (attack != nullptr && decay != nullptr && sustain != nullptr && release != nullptr);
    setTooltip ("The lane's envelope: A, D to S while a key (or a step's Gate) holds, R after. R at its top = Hold: "
                "the hits ring out.");
}

KlonkarPanel::EnvCurve::~EnvCurve() = default;

juce::Rectangle<float> KlonkarPanel::EnvCurve::plotArea (float width, float height)
{
    // Leaves 6 px at each side and 10 px at top and bottom; a tiny component gives an empty plot
    // rather than a negative one.
    return { 6.0f, 10.0f, std::max (width - 12.0f, 0.0f), std::max (height - 20.0f, 0.0f) };
}

bool KlonkarPanel::EnvCurve::holds() const
{
    return release->getValue() >= holdFrom;
}

std::array<juce::Point<float>, 5> KlonkarPanel::EnvCurve::points (juce::Rectangle<float> plot) const
{
    // Attack and decay are read as real parameter values, while sustain and release are read on
    // their 0..1 scale.
    const auto a = attack->convertFrom0to1 (attack->getValue());
    const auto d = decay->convertFrom0to1 (decay->getValue());
    const auto s = sustain->getValue();
    const auto r = release->getValue();

    // An attack value of 2 gives log(41)/ln41, exactly 1 unit; a value of 0 gives a vertical rise.
    const auto lenA = std::log (1.0f + 20.0f * a) / ln41;
    // A higher sustain shortens the decay: at s = 1 it draws at 30% of its length, since the curve
    // has less distance to fall.
    const auto lenD = (1.0f - 0.7f * s) * std::log (1.0f + 20.0f * d) / ln41;
    // At r = 0 this gives log(1.1)/ln41, about 0.026 units; a Hold release uses a fixed 0.6.
    const auto lenR = r >= holdFrom ? 0.6f : std::log (1.0f + 0.1f * std::pow (1000.0f, r)) / ln41;
    // The small constant keeps the division finite when every length is zero.
    const auto unit = plot.getWidth() / (lenA + lenD + sustainHold + lenR + 0.0001f);

    const auto bottom = plot.getBottom();
    const auto ys = bottom - s * plot.getHeight();
    const juce::Point<float> start (plot.getX(), bottom);
    const juce::Point<float> peak (start.x + lenA * unit, plot.getY());
    const juce::Point<float> decayEnd (peak.x + lenD * unit, ys);
    const juce::Point<float> sustainEnd (decayEnd.x + sustainHold * unit, ys);
    // Under Hold the tail stays at sustain level instead of falling to the bottom.
    const juce::Point<float> end (sustainEnd.x + lenR * unit, r >= holdFrom ? ys : bottom);
    return { start, peak, decayEnd, sustainEnd, end };
}

void KlonkarPanel::EnvCurve::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (col::pad);
    g.fillRoundedRectangle (1.0f, 3.0f, std::max (w - 2.0f, 0.0f), std::max (h - 6.0f, 0.0f), 3.0f);

    const auto plot = plotArea (w, h);
    const auto p = points (plot);

    juce::Path path;
    path.startNewSubPath (p[0]);

    for (size_t i = 1; i < p.size(); ++i)
        path.lineTo (p[i]);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.6f));

    if (holds())
    {
        g.setColour (col::dim);
        g.setFont (juce::Font (9.0f));
        g.drawText ("HOLD", plot.toNearestInt(), juce::Justification::bottomRight, false);
    }
}
