#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The in-window name dialog: a dimmed overlay over its whole parent with a small box that asks
// for one name. Plug-ins cannot run modal loops, so it lives inside the window as a hidden
// child on top of everything and answers through onAccept. When `exists` says a file of the
// typed name is there already, the first OK turns the button into "Replace" and a second one
// accepts. Message thread only.
class NameAsk : public juce::Component
{
public:
    NameAsk();
    ~NameAsk() override;

    // Shows the dialog. A request still open is replaced, functions and all.
    void ask (const juce::String& title, const juce::String& hint, const juce::String& initialText,
              const juce::String& okText, std::function<bool (const juce::String&)> exists,
              std::function<void (const juce::String&)> onAccept);

    // OK and Return: an empty name keeps the dialog open; see the class comment for "Replace".
    void accept();

    // Cancel and Escape: hides the dialog and calls nothing back.
    void close();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Swallows clicks so that the panel below does not react while the dialog shows.
    void mouseDown (const juce::MouseEvent&) override;

    // The box in the overlay's coordinates: 440 x 170, centred.
    juce::Rectangle<int> box() const;

    juce::String title, hint, okText;
    juce::TextEditor editor;
    juce::TextButton okButton, cancelButton{ "Cancel" };
    std::function<bool (const juce::String&)> exists;
    std::function<void (const juce::String&)> onAccept;
    bool replacePending = false;

private:
    void forget();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAsk)
};
