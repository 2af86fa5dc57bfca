/*
 * Keeps the keyboard focus on text fields below a root. The constructor makes the root a focus
 * container, strips the focus settings from the whole existing tree through cover, and listens to
 * each covered component, so children added later at any depth are covered as they arrive. A
 * global focus listener then takes the focus away from anything below the root that still gets it.
 * The traverser offers only visible, enabled text fields in depth-first child order. `watched`
 * keeps cover from listening twice and tells the destructor which listeners to remove;
 * componentBeingDeleted keeps dead components out of it.
 */
#include "editor/text_field_focus.h"

#include <algorithm>
#include <vector>

namespace
{
// The text fields showing below a component, depth first in child order.
void collectTextFields (const juce::Component& parent, std::vector<juce::Component*>& found)
{
    // A hidden or disabled child is skipped together with its whole subtree.
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible() || !child->isEnabled())
            continue;

        // A text field is collected without being descended into, so nothing inside a text editor
        // is ever offered.
        if (TextFieldFocus::isTextField (*child))
            found.push_back (child);
        else
            collectTextFields (*child, found);
    }
}

class TextFieldTraverser : public juce::ComponentTraverser
{
public:
    explicit TextFieldTraverser (juce::Component& r) : root (r) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        const auto all = getAllComponents (parent);
        // No text field gives null, which leaves nothing to fall back to.
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return neighbour (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return neighbour (current, -1); }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        std::vector<juce::Component*> found;

        // Any parent outside the root yields an empty list, so Tab never leads out of the root.
        if (parent != nullptr && (parent == &root || root.isParentOf (parent)))
            collectTextFields (*parent, found);

        return found;
    }

private:
    juce::Component* neighbour (juce::Component* current, int offset)
    {
        // The list is rebuilt on every step so it follows the current visibility. A current
        // component that is not in it gives null. Steps past either end also give null without
        // wrapping: with three fields, index 2 plus 1 is 3, which gives null.
        const auto all = getAllComponents (&root);
        const auto at = std::find (all.begin(), all.end(), current);

        if (at == all.end())
            return nullptr;

        const auto index = (at - all.begin()) + offset;
        return index >= 0 && index < (std::ptrdiff_t) all.size() ? all[(size_t) index] : nullptr;
    }

    juce::Component& root;
};
} // namespace

TextFieldFocus::TextFieldFocus (juce::Component& r) : root (r)
{
    root.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    cover (root);
    // Registered only after the tree is covered.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TextFieldFocus::~TextFieldFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // Components deleted earlier were erased in componentBeingDeleted, so this loop reaches only
    // live ones.
    for (auto* c : watched)
        c->removeComponentListener (this);
}

bool TextFieldFocus::isTextField (const juce::Component& c)
{
    // A text editor that has turned its own focus off does not count.
    return dynamic_cast<const juce::TextEditor*> (&c) != nullptr && c.getWantsKeyboardFocus();
}

std::unique_ptr<juce::ComponentTraverser> TextFieldFocus::traverser (juce::Component& root)
{
    return std::make_unique<TextFieldTraverser> (root);
}

// A text editor keeps its own settings, and so does everything inside it (a click there is a click
// into the field).
void TextFieldFocus::cover (juce::Component& c)
{
    // Text editors are left out of `watched` and not listened to, and their children are never
    // visited.
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
        return;

    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);

    // A component seen before still has its two settings reset, but it is not listened to twice
    // and its subtree is not walked again.
    if (!watched.insert (&c).second)
        return;

    c.addComponentListener (this);

    for (auto* child : c.getChildren())
        cover (*child);
}

// Called for additions and removals alike. A child seen before has its subtree covered already.
void TextFieldFocus::componentChildrenChanged (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        cover (*child);
}

void TextFieldFocus::componentBeingDeleted (juce::Component& c)
{
    watched.erase (&c);
}

void TextFieldFocus::globalFocusChanged (juce::Component* focused)
{
    // Null focus, focus outside the root and text fields are left alone.
    if (focused == nullptr || !(focused == &root || root.isParentOf (focused)) || isTextField (*focused))
        return;

    // Covered again first, because the component may have turned its own focus back on.
    cover (*focused);
    focused->giveAwayKeyboardFocus();
}
