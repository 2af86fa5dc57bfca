#pragma once

#include "editor/panel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// A lane's square pad: its four corners, the dot the user sets and, while motion runs, the dot
// as motion moves it. Dragging moves the dot; with REC on, dragging draws a motion path that is
// handed to the processor on release. The panel's poll fills the display fields. Message thread.
class KlonkarPanel::Pad : public juce::Component, public juce::SettableTooltipClient
{
public:
    Pad (KlonkarProcessor&, int lane, const char* xId, const char* yId, juce::Colour, const juce::String& word);
    ~Pad() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The poll's share of this pad: reads the parameters, the moving dot and the recorded path,
    // and repaints only when something shown changed. True when it repainted.
    bool poll();

    // Between a point (0..1 each, v growing downwards) and its place in a pad of this size. The
    // dot keeps 8 px from the edges; the mouse side never divides by less than 1, so a pad too
    // small to hold that margin still maps every position to a number.
    static juce::Point<float> toLocal (juce::Point<float> unit, float width, float height);
    static juce::Point<float> toUnit (juce::Point<float> local, float width, float height);

    KlonkarProcessor& processor;
    int lane;
    juce::RangedAudioParameter* xParam = nullptr;
    juce::RangedAudioParameter* yParam = nullptr;
    juce::Colour colour;
    float shownX = -1.0f, shownY = -1.0f;
    bool recording = false;
    bool moving = false;
    bool showPath = false;
    juce::Point<float> dot;
    std::vector<juce::Point<float>> recPoints;
    std::vector<juce::Point<float>> path;

    // Called when a recording ends, stored or not; the panel switches its REC button off.
    std::function<void()> onRecorded;

private:
    juce::Point<float> unitAt (const juce::MouseEvent&) const;
    std::atomic<float>* motionShape = nullptr;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pad)
};
