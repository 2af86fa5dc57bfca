#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_set>

// Only text fields take the keyboard. Inside a host every key the user is not typing into a field
// belongs to the host (Return and Space are its transport keys), so a click on a button, knob,
// bar, pad, box, cell or on nothing at all must leave no control holding the keyboard focus for
// the next Return, Space or arrow to press, open or nudge.
//
// Over the whole tree below `root`, and every component added to it later at any depth (a rebuilt
// panel, a call-out and its content), no component but a juce::TextEditor wants the keyboard
// focus or takes it on a click. The framework also hands the focus on by itself: to the first
// focusable component when the clicked one takes none, to a parent when a focused child goes,
// and along Tab. The root therefore becomes a keyboard focus container; its
// createKeyboardFocusTraverser must return `traverser` of it, which offers text fields only, and
// the window around the root no longer looks inside it.
//
// Should the focus still land on anything else (a component may turn its own focus back on and
// take it), it is taken away again as soon as the framework reports the change. Message thread
// only.
class TextFieldFocus : private juce::ComponentListener, private juce::FocusChangeListener
{
public:
    explicit TextFieldFocus (juce::Component& root);
    ~TextFieldFocus() override;

    // A component that may hold the keyboard focus: a text editor that wants it.
    static bool isTextField (const juce::Component&);

    // Tab and the framework's fall-back move only between the text fields showing below `root`.
    static std::unique_ptr<juce::ComponentTraverser> traverser (juce::Component& root);

private:
    // Takes the focus away from `c` and, when it is new, from everything below it.
    void cover (juce::Component& c);

    void componentChildrenChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& root;

    // Every component this listens to: the root and everything below it that is not a text field.
    std::unordered_set<juce::Component*> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldFocus)
};
