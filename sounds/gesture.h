#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace klonkar::sounds
{

// A change made on the user's behalf, so the host records it like one made by hand.
inline void setAsGesture (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

} // namespace klonkar::sounds
