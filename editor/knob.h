#pragma once

#include "editor/panel.h"

// One rotary knob with its caption above and its value below, bound to a parameter.
class KlonkarPanel::Knob : public juce::Component
{
public:
    static constexpr int width = 54;
    static constexpr int height = 72;

    Knob (juce::AudioProcessorValueTreeState&, const juce::String& id, juce::Colour);
    ~Knob() override;

    void resized() override;

    // The caption: the parameter's name without its lane or section word, upper-cased.
    static juce::String captionOf (const juce::String& name);

    // The value text: the parameter's own text for its steps and named values, else a
    // number with two, one or no decimals by its size, and the unit.
    static juce::String valueText (const juce::RangedAudioParameter&, const juce::String& id, double value);

    juce::Label label;
    juce::Slider slider;
    std::unique_ptr<SliderAttachment> attachment;
};
