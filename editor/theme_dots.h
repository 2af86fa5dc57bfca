#pragma once

#include "editor/panel.h"

// One dot per colour theme, half background and half accent; a click picks the theme.
class KlonkarPanel::ThemeDots : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int cell = 25;

    ThemeDots();
    ~ThemeDots() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The palette whose dot is under (x, y), or -1.
    int dotAt (float x, float y) const;

    std::function<void (int)> onPick;
};
