#pragma once

#include "editor/panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What MACHINE's wave corners play at the dot: up to 16 frames drawn front to back the way SCAN
// moves through them in a hit. While a corner's picker is open it shows the hovered kind instead.
// Message thread.
class KlonkarPanel::WaveView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit WaveView (KlonkarProcessor*);
    ~WaveView() override;

    // Takes the lane's preview from the processor unless a hovered kind is shown; repaints only
    // when it changed. True when it repainted.
    bool update();

    void paint (juce::Graphics&) override;

    // The frames drawn for a count, front (the first) to back (the last): at most 16, spread
    // evenly and always including both ends.
    static std::vector<int> drawnFrames (int count);

    bool previewing = false;
    juce::String name;
    KlonkarProcessor* processor = nullptr;
    std::vector<float> frames;
    int count = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};
