#pragma once

#include <juce_core/juce_core.h>

// Display names that the sound engine owns (drum, kind, type, division and wave-bank
// names), as the parameter layout and the value texts need them. Each answers an empty
// text for an index out of range, except divisionName, which clamps into 0..9, and
// waveFamilyName, which gives "?" (and "NOISE" for 95).
namespace engine_names
{
juce::String drumName (int index);
juce::String machineKindName (int index);
juce::String snareTypeName (int index);
juce::String hihatTypeName (int index);
juce::String divisionName (int index);
juce::String waveFamilyName (int index);

// name (0) .. name (count - 1), for choice lists.
juce::StringArray listOf (juce::String (*name) (int), int count);
} // namespace engine_names
