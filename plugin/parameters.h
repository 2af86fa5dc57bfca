#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Every parameter kind below takes its default for a value that is not finite (a host may
// send NaN or infinity), whether it arrives normalised from the host or as a stored value.

// A float parameter that reports itself discrete, with the step count of its range's
// interval, when the range has one (the framework's float ignores the interval).
class SteppedFloat : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    ~SteppedFloat() override = default;

    int getNumSteps() const override;
    bool isDiscrete() const override;

private:
    void setValue (float newValue) override;
};

// An int parameter that tells the host its values are discrete.
class SteppedInt : public juce::AudioParameterInt
{
public:
    SteppedInt (const juce::ParameterID& id, const juce::String& name, int min, int max, int def,
                const juce::AudioParameterIntAttributes& attributes = {});
    ~SteppedInt() override = default;

    bool isDiscrete() const override { return true; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return safeRange; }

private:
    void setValue (float newValue) override;

    const juce::NormalisableRange<float> safeRange;
};

class SteppedChoice : public juce::AudioParameterChoice
{
public:
    SteppedChoice (const juce::ParameterID& id, const juce::String& name, const juce::StringArray& choices, int def);
    ~SteppedChoice() override = default;

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return safeRange; }

private:
    void setValue (float newValue) override;

    const juce::NormalisableRange<float> safeRange;
};

// An on/off parameter that stores exactly 0 or 1 (the framework's keeps whatever a host sends,
// so 0.32 would read back as 0.32 while meaning off).
class SteppedBool : public juce::AudioParameterBool
{
public:
    SteppedBool (const juce::ParameterID& id, const juce::String& name, bool def);
    ~SteppedBool() override = default;

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return safeRange; }

private:
    void setValue (float newValue) override;

    const bool defaultOn;
    const juce::NormalisableRange<float> safeRange;
};

// The range a float parameter is built with. Continuous ranges map through the same
// skew but hold normalised values on a grid of 2^-20, so that a value converted to
// normalised and back lands on the same grid point; ranges with an interval keep the
// framework's mapping. Either way a value that is not finite converts to defaultValue, so no
// parameter ever stores one.
juce::NormalisableRange<float> exact (juce::NormalisableRange<float> range, float defaultValue);

// The 201 parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout layout();

constexpr int numParameters = 201;
constexpr int parameterVersionHint = 1;
