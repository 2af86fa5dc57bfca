#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// A slider drawn as a bar with its value written inside it. A click or a drag sets the value
// where the pointer is; a double-click opens the value for typing, all of it selected, so that
// what is typed replaces it; Return or a click elsewhere takes the typed number, Escape drops
// it. Message thread only.
class ValueBar : public juce::Slider
{
public:
    ValueBar();
    ~ValueBar() override;

    // The bar's text for a value, and how a typed text is read back: the first number in it,
    // divided by `shownPerUnit` (100 where the text shows a fraction as a percentage). A text
    // without a number leaves the value as it is.
    void setValueText (std::function<juce::String (double)> text, double shownPerUnit = 1.0);

    // Opens the value for typing, as a double-click does.
    void startTyping();

    // The field open for typing, or null.
    juce::TextEditor* typingField() const;

    // The first number written in a text ("+3" in "PITCH +3", "12.5" in "12.5 %").
    static std::optional<double> numberIn (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::Label* valueLabel() const;

    double valueBeforeClicks = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBar)
};
