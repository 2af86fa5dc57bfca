#pragma once

#include "editor/panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// Where BODY, SNARE or HIHAT takes its sound from: its own synth, a built-in wave or a loaded
// sample. Three source buttons, LOAD in sample mode, a one-line label, and a box on the right
// that shows a keyboard, the wave or the sample's outline; clicking the box opens the wave
// picker or a file chooser. Message thread.
class KlonkarPanel::LaneSource : public juce::Component, public juce::SettableTooltipClient
{
public:
    // `chooser` is the slot the window's file choosers share; it must outlive this component's
    // use of it, and a chooser left in it may outlive the component.
    LaneSource (KlonkarProcessor&, int lane, std::unique_ptr<juce::FileChooser>& chooser);
    ~LaneSource() override;

    // The lane's source: 0 synth, 1 wave, 2 sample.
    int source() const;

    // Writes the lane's parameter prefix + suffix in its own units, as one gesture.
    void set (const juce::String& suffix, float value);

    // Brings the buttons, label and box up to date; without `force`, only when something they
    // show changed. True when it refreshed.
    bool update (bool force);

    // Asks for a sound file for the lane, replacing any chooser still open.
    void load();

    // What a chooser's answer does: loads an existing file into the lane (a warning names a file
    // that cannot be loaded), then refreshes. A default File (nothing chosen) only refreshes.
    void chosen (const juce::File&);

    // Opens the lane's wave picker in a call-out box pointing at the box.
    void openPicker();

    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void drawKeys (juce::Graphics&, juce::Rectangle<float> area, juce::Colour);

    // The box, in this component's coordinates.
    juce::Rectangle<float> boxArea() const;
    bool overBox (juce::Point<float>) const;

    KlonkarProcessor& processor;
    std::unique_ptr<juce::FileChooser>& chooser;
    int lane;
    std::array<juce::TextButton, 3> sourceButtons;
    juce::TextButton loadButton;
    juce::Label label;
    std::vector<float> waveFrame;
    std::vector<float> peaks;
    int shownSource = -1;
    float shownWave;
    int hoverKind = -1;
    int shownHover = -1;
    juce::String shownName;
    bool boxHover = false;

private:
    void sourceClicked (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneSource)
};
