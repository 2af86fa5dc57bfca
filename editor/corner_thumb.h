#pragma once

#include "editor/panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A small button beside a MACHINE corner that shows a thumbnail of the corner's kind; a click
// asks for that corner's wave picker. Message thread.
class KlonkarPanel::CornerThumb : public juce::Component, public juce::SettableTooltipClient
{
public:
    CornerThumb (KlonkarProcessor&, int corner);
    ~CornerThumb() override;

    // Reads the corner's kind and its frames; repaints only when one of them changed. True when
    // it repainted.
    bool update();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    KlonkarProcessor& processor;
    int corner;
    int kind = -1;
    int count = -1;
    std::vector<float> frames;

    // Opens the corner's picker pointing at the thumbnail (the panel sets it).
    std::function<void (int corner, juce::Component& anchor)> onOpen;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CornerThumb)
};
