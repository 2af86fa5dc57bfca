#pragma once

#include "editor/panel.h"

// A lane's amplitude envelope drawn from its four parameters; only a picture, the knobs
// beside it change the values.
class KlonkarPanel::EnvCurve : public juce::Component, public juce::SettableTooltipClient
{
public:
    EnvCurve (juce::AudioProcessorValueTreeState&, const juce::String& prefix, juce::Colour);
    ~EnvCurve() override;

    void paint (juce::Graphics&) override;

    // The curve's corner points inside the plot area: start, peak, end of decay, end of
    // sustain, end of release. The last two share their height while the release holds.
    std::array<juce::Point<float>, 5> points (juce::Rectangle<float> plot) const;

    // The plot area inside local bounds of this size.
    static juce::Rectangle<float> plotArea (float width, float height);

    // True while the release sits at its top: the lane holds until the next hit.
    bool holds() const;

    juce::RangedAudioParameter* attack = nullptr;
    juce::RangedAudioParameter* decay = nullptr;
    juce::RangedAudioParameter* sustain = nullptr;
    juce::RangedAudioParameter* release = nullptr;
    std::array<float, 4> shown{ -1.0f, -1.0f, -1.0f, -1.0f };
    juce::Colour colour;
};
