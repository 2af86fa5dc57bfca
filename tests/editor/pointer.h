#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event on a component at a local position, for driving its handlers directly.
// `dragged` says whether the mouse moved since the press (a click has not).
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             {},
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             at,
             now,
             1,
             dragged };
}
