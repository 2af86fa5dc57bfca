#pragma once

#include "editor/colours.h"
#include "editor/fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: copies the current theme into the colour slots when it is built and
// draws knobs, buttons and combo boxes in Klonkar's own style. Component properties it reads:
// "tint" (ARGB int: a button's colour when on), "hot" (bool: draw a button as on), "big"
// (bool: a level knob).
class KlonkarLook : public juce::LookAndFeel_V4
{
public:
    KlonkarLook();
    ~KlonkarLook() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The framework's own colour scheme (call-out boxes, alerts, menus without an owner)
    // taken from a palette, so that a light theme does not put dark text on dark grey.
    static juce::LookAndFeel_V4::ColourScheme schemeOf (const klonkar_theme::Palette& p);

private:
    klonkar_fonts::DefaultSans fonts;
};
