/*
 * Builds a parameter knob: a caption label above a rotary slider attached to one parameter of the
 * value tree. Two static helpers derive the caption and the value text from the parameter. Level
 * parameters get the "big" property and their own colours; KlonkarLook::drawRotarySlider reads
 * that property to draw a larger knob with no margin.
 */
#include "editor/knob.h"

#include <cmath>

juce::String KlonkarPanel::Knob::captionOf (const juce::String& name)
{
    static const char* const prefixes[]{ "Body ",  "Snare ", "Machine ", "Metal ",  "Hihat ", "Growl ", "Space ",
                                         "Grind ", "Env ",   "Room ",    "Chorus ", "Tape ",  "Delay ", "Reverb " };
    auto text = name;

    // Prefixes are tried in list order on the already shortened text, so a later prefix can still
    // be stripped after an earlier one: "Grind Env Attack" becomes "ATTACK". A name no longer than
    // its prefix is kept whole.
    for (const auto* prefix : prefixes)
        if (text.startsWith (prefix) && text.length() > juce::String (prefix).length())
            text = text.substring (juce::String (prefix).length());

    return text.toUpperCase();
}

juce::String KlonkarPanel::Knob::valueText (const juce::RangedAudioParameter& param, const juce::String& id,
                                            double value)
{
    // For these parameters the value goes through convertTo0to1 first, because getText takes a
    // normalised value.
    const bool named = dynamic_cast<const juce::AudioParameterInt*> (&param) != nullptr ||
                       dynamic_cast<const juce::AudioParameterChoice*> (&param) != nullptr || id.endsWith ("env_r") ||
                       id == "s_gate" || id == "h_choke";

    if (named)
        return param.getText (param.convertTo0to1 ((float) value), 24);

    const auto magnitude = std::abs (value);
    // Examples: 250.3 gives "250", 3.0 gives "3", 12.34 gives "12.3", 0.456 gives "0.46".
    const auto text = (magnitude >= 100.0 || value == std::round (value))
                          ? juce::String (juce::roundToInt (value))
                          : juce::String (value, magnitude >= 10.0 ? 1 : 2);
    const auto unit = param.getLabel();
    return unit.isEmpty() ? text : text + " " + unit;
}

KlonkarPanel::Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Colour colour)
{
    auto* param = tree.getParameter (id);
    jassert (param != nullptr);
    setComponentID (id);

    label.setText (captionOf (param->getName (40)), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (9.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, col::dim);
    label.setMinimumHorizontalScale (0.7f);

    // The caption may use the knob's whole width: the label's usual side margins would cut the
    // longer ones (NOISE LENGTH) short even at their narrowest squeeze.
    label.setBorderSize ({ 1, 0, 1, 0 });

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, width, 12);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);

    // "level" itself and every id ending in "_level" count as level knobs.
    if (id == "level" || id.endsWith ("_level"))
    {
        slider.getProperties().set ("big", true);
        slider.setColour (juce::Slider::rotarySliderFillColourId, col::hell);
        label.setColour (juce::Label::textColourId, col::hell.brighter (0.2f));
    }

    slider.setTooltip (param->getName (60));

    addAndMakeVisible (label);
    addAndMakeVisible (slider);
    // The attachment keeps the slider's range and value in step with the parameter in both
    // directions.
    attachment = std::make_unique<SliderAttachment> (tree, id, slider);

    // After the attachment, which installs the parameter's own text.
    slider.textFromValueFunction = [param, id] (double v) { return valueText (*param, id, v); };
    slider.updateText();
    setSize (width, height);
}

KlonkarPanel::Knob::~Knob() = default;

void KlonkarPanel::Knob::resized()
{
    auto area = getLocalBounds();
    // The caption takes the top 12 px, or the whole height if that is smaller; the slider and its
    // text box get the rest, e.g. 60 of the default 72.
    label.setBounds (area.removeFromTop (std::min (12, area.getHeight())));
    slider.setBounds (area);
}
