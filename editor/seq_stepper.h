#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small integer field with a left and a right arrow, for the sequencer's Euclid settings.
// The arrows repeat while held and the mouse wheel steps it too. Every request passes
// through the optional filter, which turns it into the value that is stored and shown.
class Stepper : public juce::Component
{
public:
    Stepper (const juce::String& name, bool nameFirst);
    ~Stepper() override;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Writes the value into the label, as "3 hits" or "rot 2".
    void show();

    // Asks for a new value: the filter decides what is stored, then it is shown.
    void request (int wanted);

    int value = 0;
    std::function<int (int)> filter;

    juce::ArrowButton less{ "less", 0.5f, juce::Colour (0xFFC8C8C8) };
    juce::ArrowButton more{ "more", 0.0f, juce::Colour (0xFFC8C8C8) };
    juce::Label label;

private:
    juce::String name;
    bool nameFirst;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
};
