#include "render/transport.h"

#include <algorithm>
#include <cmath>

double Transport::sampleOfBeat (double beat) const noexcept
{
    if (!changesTempo() || beat < tempoChangeBeat)
        return beat * 60.0 / tempo * sampleRate;

    return (tempoChangeBeat * 60.0 / tempo + (beat - tempoChangeBeat) * 60.0 / laterTempo) * sampleRate;
}

double Transport::beatOfSample (double sample) const noexcept
{
    const auto seconds = sample / sampleRate;

    if (!changesTempo())
        return seconds * tempo / 60.0;

    const auto changeSeconds = tempoChangeBeat * 60.0 / tempo;
    return seconds < changeSeconds ? seconds * tempo / 60.0
                                   : tempoChangeBeat + (seconds - changeSeconds) * laterTempo / 60.0;
}

bool Transport::wraps() const noexcept
{
    return playing && looping && loopEndSample > loopStartSample;
}

void Transport::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    loopStartSample = std::llround (sampleOfBeat (loopStart));
    loopEndSample = std::llround (sampleOfBeat (loopEnd));
    samplePosition = std::llround (sampleOfBeat (startBeat)) - aheadSamples;
}

int Transport::nextBlock (int wanted) const noexcept
{
    auto n = (juce::int64) wanted;

    if (wraps() && samplePosition < loopEndSample)
        n = std::min (n, loopEndSample - samplePosition);

    if (playing && changesTempo() && splitAtTempoChange)
    {
        const auto change = (juce::int64) std::ceil (sampleOfBeat (tempoChangeBeat));
        const auto reported = samplePosition + aheadSamples;

        if (reported < change)
            n = std::min (n, change - reported);
    }

    return (int) std::max<juce::int64> (1, n);
}

void Transport::advance (int numSamples) noexcept
{
    const auto before = samplePosition;
    samplePosition += numSamples;

    if (wraps() && before < loopEndSample && samplePosition >= loopEndSample)
        samplePosition = loopStartSample + (samplePosition - loopEndSample);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    PositionInfo info;
    const auto reported = samplePosition + aheadSamples;
    const auto beats = beatOfSample ((double) reported);

    info.setIsPlaying (playing);
    info.setTimeInSamples (reported);
    info.setTimeInSeconds ((double) reported / sampleRate);
    info.setTimeSignature (TimeSignature{ 4, 4 });

    if (reportsTempo)
        info.setBpm (changesTempo() && beats >= tempoChangeBeat ? laterTempo : tempo);

    if (playing)
    {
        info.setPpqPosition (beats);
        info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (beats / 4.0));
    }

    if (looping)
    {
        info.setIsLooping (playing);
        info.setLoopPoints (LoopPoints{ loopStart, loopEnd });
    }

    return info;
}
