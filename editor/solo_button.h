#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// A lane's S button. A plain click toggles it, and its parameter attachment writes the new
// state. An Alt-click leaves the toggle alone and only marks the click, so that the panel's
// action can solo the lane alone: either way one click writes the lane's parameter once.
class SoloButton : public juce::TextButton
{
public:
    void mouseUp (const juce::MouseEvent& e) override
    {
        alone = e.mods.isAltDown();
        setClickingTogglesState (!alone);
        juce::TextButton::mouseUp (e);
        setClickingTogglesState (true);
        alone = false;
    }

    // True once for a click made with Alt held; the parameter writes of the action come back
    // to the button as click messages, and those find the mark already taken.
    bool takeAloneClick() noexcept { return std::exchange (alone, false); }

private:
    bool alone = false;
};
