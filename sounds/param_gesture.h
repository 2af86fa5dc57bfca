#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace klonkar::sounds
{

// Sets a parameter on the user's behalf as one gesture, so the host records it like a change
// made by hand. Not under any lock of the processor: hosts may answer on a thread of their own.
inline void setNormalisedByGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

// The same with a value in the parameter's own units; the range clamps it.
inline void setByGesture (juce::RangedAudioParameter& parameter, float value)
{
    setNormalisedByGesture (parameter, parameter.convertTo0to1 (value));
}

} // namespace klonkar::sounds
