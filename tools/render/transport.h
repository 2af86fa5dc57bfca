#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host transport a render plays under: stopped by default, or playing from beat 0
// at a tempo, in 4/4. The renderer advances it block by block.
class Transport : public juce::AudioPlayHead
{
public:
    Transport() = default;
    Transport (bool isPlaying, double bpm) : playing (isPlaying), tempo (bpm) {}

    void prepare (double newSampleRate);
    void advance (int numSamples) noexcept { samplePosition += numSamples; }

    juce::Optional<PositionInfo> getPosition() const override;

    bool playing = false;
    double tempo = 120.0;
    bool reportsTempo = true;

private:
    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0;
};
