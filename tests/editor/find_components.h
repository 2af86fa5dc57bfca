#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Every component of type T under root (root included), depth first.
template <typename T> void collect (juce::Component& root, std::vector<T*>& found)
{
    if (auto* t = dynamic_cast<T*> (&root))
        found.push_back (t);

    for (auto* child : root.getChildren())
        collect (*child, found);
}

template <typename T> std::vector<T*> allOf (juce::Component& root)
{
    std::vector<T*> found;
    collect (root, found);
    return found;
}

// Every component of type T in a window on the desktop.
template <typename T> std::vector<T*> onDesktop()
{
    std::vector<T*> found;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        collect (*desktop.getComponent (i), found);

    return found;
}
