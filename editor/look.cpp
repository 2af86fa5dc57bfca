/*
 * Turns the selected theme palette into the editor's look-and-feel and draws buttons, combo boxes,
 * rotary knobs and slider text boxes with it. The constructor hands the palette to col::apply,
 * sets the colour scheme, and then sets the per-ID colours on top of it. The draw methods read
 * col's colours together with component properties that panels set: "hot" and "tint" on buttons,
 * "big" on sliders.
 */
#include "editor/look.h"

#include <cmath>

namespace
{
using juce::Colour;
namespace Colours = juce::Colours;
} // namespace

juce::LookAndFeel_V4::ColourScheme KlonkarLook::schemeOf (const klonkar_theme::Palette& p)
{
    // Slots in the framework's ColourScheme order: window background, widget background, menu
    // background, outline, default text, default fill, highlighted text, highlighted fill, menu
    // text.
    return { p.bg, p.card, p.card, p.edge, p.text, p.accent, p.text, p.accent.withAlpha (0.35f), p.text };
}

KlonkarLook::KlonkarLook()
{
    // The palette is read once here; the look keeps these colours until another look is built.
    const auto& palette = klonkar_theme::palettes()[(size_t) klonkar_theme::index()];
    // This runs before the table below reads col::, so the ID colours come from this palette.
    col::apply (palette);

    // The scheme first: setting it resets every colour ID to the scheme's.
    setColourScheme (schemeOf (palette));

    // Fully transparent, so slider text boxes show no outline and no background.
    const auto none = Colour (0x00000000);
    const std::pair<int, Colour> ids[]{
        { juce::ResizableWindow::backgroundColourId, col::bg },
        { juce::Slider::textBoxTextColourId, col::text },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::Label::textColourId, col::text },
        { juce::ComboBox::backgroundColourId, col::card.brighter (0.08f) },
        { juce::ComboBox::outlineColourId, col::edge },
        { juce::ComboBox::textColourId, col::text },
        { juce::ComboBox::arrowColourId, col::accent },
        { juce::PopupMenu::backgroundColourId, col::card },
        { juce::PopupMenu::textColourId, col::text },
        { juce::PopupMenu::highlightedBackgroundColourId, col::accent.withAlpha (0.35f) },
        { juce::TextButton::textColourOffId, col::text },
        { juce::TextButton::textColourOnId, col::text },
        { juce::Slider::trackColourId, col::accent },
        { juce::Slider::backgroundColourId, col::track },
        { juce::Slider::thumbColourId, col::text },
        { juce::TooltipWindow::backgroundColourId, col::card },
        { juce::TooltipWindow::textColourId, col::text },
    };

    for (const auto& [id, colour] : ids)
        setColour (id, colour);
}

KlonkarLook::~KlonkarLook() = default;

void KlonkarLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                        bool down)
{
    const auto& props = button.getProperties();
    // "tint" is stored in the properties as an integer; it is cast through int64 to uint32 to
    // rebuild the ARGB colour. Without a tint, accent is used.
    const bool on = (bool) props["hot"] || button.getToggleState();
    const auto tint = props.contains ("tint") ? Colour ((juce::uint32) (juce::int64) props["tint"]) : col::accent;

    auto fill = on ? tint.darker (0.15f) : col::card.brighter (0.1f);

    // Hover brightens and then a press darkens, so a button that is both hovered and pressed gets
    // both changes.
    if (highlighted)
        fill = fill.brighter (0.12f);

    if (down)
        fill = fill.darker (0.2f);

    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    // Clamped so a button smaller than 2 px gives an empty area rather than a negative one.
    const auto area =
        juce::Rectangle<float> (r.getX(), r.getY(), std::max (0.0f, r.getWidth()), std::max (0.0f, r.getHeight()));
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (on ? tint.brighter (0.2f) : col::edge.brighter (0.15f));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Font KlonkarLook::getPopupMenuFont()
{
    return juce::Font (14.0f);
}

void KlonkarLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (width - 1, 0), (float) std::max (height - 1, 0));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The arrow is 35 % of the height wide, at most 8 px: height 20 gives 7, height 24 gives 8.
    // With its centre at width - 6 - a / 2, it always lies within the 14 px that
    // positionComboBoxText leaves free on the right.
    const auto a = std::min (0.35f * (float) height, 8.0f);
    const auto cx = (float) width - 6.0f - a / 2.0f;
    const auto cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - a / 2.0f, cy - a / 4.0f);
    arrow.lineTo (cx, cy + a / 4.0f);
    arrow.lineTo (cx + a / 2.0f, cy - a / 4.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.3f));
    g.strokePath (arrow, juce::PathStrokeType (1.5f));
}

juce::Font KlonkarLook::getComboBoxFont (juce::ComboBox& box)
{
    // 60 % of the box height, at most 14: a 20 px box gets a 12 pt font.
    return juce::Font (std::min (0.6f * (float) box.getHeight(), 14.0f));
}

void KlonkarLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 14, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setBorderSize ({ 1, 4, 1, 1 });
}

void KlonkarLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const bool big = (bool) slider.getProperties()["big"];
    // Big knobs use the whole area with no 2 px margin, and a thicker stroke.
    const float m = big ? 0.0f : 2.0f;
    const auto w = std::max ((float) width - 2.0f * m, 0.0f);
    const auto h = std::max ((float) height - 2.0f * m, 0.0f);
    const auto r = std::min (w, h) / 2.0f;
    const auto cx = (float) x + m + w / 2.0f;
    const auto cy = (float) y + m + h / 2.0f;
    const juce::PathStrokeType stroke (big ? 4.5f : 3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (col::track);
    g.strokePath (track, stroke);

    const auto angle = startAngle + position * (endAngle - startAngle);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // Below 0.002 no value arc is drawn, so a knob at its minimum shows the bare track.
    if (position > 0.002f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, angle, true);
        g.setColour (fill);
        g.strokePath (value, stroke);
    }

    // The cap is drawn only when the radius leaves room for it; on a very small knob only the dot
    // is drawn.
    const auto kr = r - (big ? 6.0f : 6.5f);

    if (kr > 0.0f)
    {
        g.setColour (Colours::black.withAlpha (0.35f));
        g.fillEllipse (cx - kr, cy - kr + 1.5f, 2.0f * kr, 2.0f * kr);

        const auto c = big ? col::hellCap : col::knob;
        g.setGradientFill (juce::ColourGradient (c.brighter (0.3f), cx, cy - kr, c.darker (0.45f), cx, cy + kr, false));
        g.fillEllipse (cx - kr, cy - kr, 2.0f * kr, 2.0f * kr);
    }

    g.setColour (big ? col::text : fill);
    // The angle is measured clockwise from straight up, hence sin for x and minus cos for y. The
    // dot sits kr - 5 from the centre, e.g. 10 px on a cap of radius 15.
    const auto px = cx + (kr - 5.0f) * std::sin (angle);
    const auto py = cy - (kr - 5.0f) * std::cos (angle);
    g.fillEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f);
}

juce::Label* KlonkarLook::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    label->setFont (juce::Font (10.5f));
    // Bar sliders (the generator's) show their text in full text colour; every other style shows
    // it dimmed.
    label->setColour (juce::Label::textColourId, bar ? col::text : col::dim);
    label->setColour (juce::Label::backgroundColourId, Colour (0x00000000));
    label->setColour (juce::Label::outlineColourId, Colour (0x00000000));
    return label;
}
