#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a window shows on the display, child windows included: a hosted plug-in draws its
// editor into a window of its own inside the host's, which a snapshot of the host's
// component cannot see. Null where the display cannot be read.
juce::Image grabWindow (juce::Component& window);
