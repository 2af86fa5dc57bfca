#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class KlonkarProcessor;

// The generator's call-out: style, steps, tempo, density, motion and wildness, whether to
// renew the sounds, the rhythm or both, and GENERATE / UNDO. It edits the processor's
// generator settings directly; they are not parameters. It draws no background of its own and
// takes its look from the window it is shown in, for as long as it is shown there. Message
// thread only.
class GeneratorPanel : public juce::Component
{
public:
    static constexpr int width = 420;
    static constexpr int height = 318;

    // onGenerated runs after GENERATE and after UNDO.
    GeneratorPanel (KlonkarProcessor&, std::function<void()> onGenerated);
    ~GeneratorPanel() override;

    // Shows the settings on the buttons.
    void update();

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // The tempo as the panel writes and shows it: a whole number of BPM, an exact half going
    // away from zero.
    static float wholeTempo (double value);

    KlonkarProcessor& processor;
    std::function<void()> onGenerated;
    std::array<juce::TextButton, 12> styleButtons;
    std::array<juce::TextButton, 4> stepButtons;
    juce::TextButton soundsButton{ "SOUNDS" }, rhythmButton{ "RHYTHM" };
    juce::TextButton generateButton{ "GENERATE" }, undoButton{ "UNDO" };
    juce::Slider tempo, density, motion, wild;

private:
    void setUpSlider (juce::Slider&, double lo, double hi, double value, std::function<juce::String (double)> text,
                      std::function<void (double)> change, const juce::String& tooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorPanel)
};
