#include "render/transport.h"

#include <cmath>

void Transport::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    samplePosition = 0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    PositionInfo info;
    const auto seconds = (double) samplePosition / sampleRate;
    const auto beats = seconds * tempo / 60.0;

    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setTimeSignature (TimeSignature{ 4, 4 });

    if (reportsTempo)
        info.setBpm (tempo);

    if (playing)
    {
        info.setPpqPosition (beats);
        info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (beats / 4.0));
    }

    return info;
}
