#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A float parameter that reports itself discrete, with the step count of its range's
// interval, when the range has one (the framework's float ignores the interval).
class SteppedFloat : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    ~SteppedFloat() override = default;

    int getNumSteps() const override;
    bool isDiscrete() const override;
};

// An int parameter that tells the host its values are discrete.
class SteppedInt : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    ~SteppedInt() override = default;

    bool isDiscrete() const override { return true; }
};

// The range a float parameter is built with. Continuous ranges map through the same
// skew but hold normalised values on a grid of 2^-20, so that a value converted to
// normalised and back lands on the same grid point; ranges with an interval keep the
// framework's mapping. Either way a NaN converts to defaultValue and infinities clamp
// to the ends, so no parameter ever stores a value that is not finite.
juce::NormalisableRange<float> exact (juce::NormalisableRange<float> range, float defaultValue);

// The 201 parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout layout();

constexpr int numParameters = 201;
constexpr int parameterVersionHint = 1;
