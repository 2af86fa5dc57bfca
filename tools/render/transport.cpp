/*
 * Keeps the transport's own sample position and converts between beats and samples, with at most
 * one tempo change. Each block it caps the length at the loop end, loop change and tempo change,
 * then advances with wrapping. It reports the position shifted by `aheadSamples`. `prepare` must
 * run before the per-block `nextBlock`, process, `advance(n)` cycle.
 */
#include "render/transport.h"

#include <algorithm>
#include <cmath>

double Transport::sampleOfBeat (double beat) const noexcept
{
    // At 120 bpm and 48000 Hz, beat 2 is 2 * 0.5 s * 48000 = 48000 samples.
    if (!changesTempo() || beat < tempoChangeBeat)
        return beat * 60.0 / tempo * sampleRate;

    // With a change at beat 4 from 120 to 60 bpm, beat 6 is (4 * 0.5 + 2 * 1) * 48000 = 192000.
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
    // A stopped transport, or a loop of zero or negative length, never wraps.
    return playing && loopOn && loopEndSample > loopStartSample;
}

void Transport::loopFrom (bool on, double start, double end) noexcept
{
    loopOn = on;
    loopNowStart = start;
    loopNowEnd = end;
    loopStartSample = std::llround (sampleOfBeat (start));
    loopEndSample = std::llround (sampleOfBeat (end));
}

void Transport::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    loopFrom (looping, loopStart, loopEnd);
    loopChangePending = loopChangeBeat >= 0.0;
    // Rounding up makes this the first sample whose reported position is at or past the change
    // beat.
    loopChangeSample = loopChangePending ? (juce::int64) std::ceil (sampleOfBeat (loopChangeBeat)) : 0;
    // Starts `aheadSamples` early so the first reported position is `startBeat`; the result may be
    // negative.
    samplePosition = std::llround (sampleOfBeat (startBeat)) - aheadSamples;
}

int Transport::nextBlock (int wanted) const noexcept
{
    auto n = (juce::int64) wanted;

    // Only splits while still before the loop end; from past it, blocks run freely.
    if (wraps() && splitsAtLoopEnd && samplePosition < loopEndSample)
        n = std::min (n, loopEndSample - samplePosition);

    if (playing && loopChangePending && samplePosition + aheadSamples < loopChangeSample)
        n = std::min (n, loopChangeSample - (samplePosition + aheadSamples));

    if (playing && changesTempo() && splitAtTempoChange)
    {
        const auto change = (juce::int64) std::ceil (sampleOfBeat (tempoChangeBeat));
        const auto reported = samplePosition + aheadSamples;

        if (reported < change)
            n = std::min (n, change - reported);
    }

    // At least one sample, so rendering always moves forward.
    return (int) std::max<juce::int64> (1, n);
}

void Transport::advance (int numSamples) noexcept
{
    const auto before = samplePosition;
    samplePosition += numSamples;

    if (playing && loopChangePending && samplePosition + aheadSamples >= loopChangeSample)
    {
        loopChangePending = false;
        loopFrom (laterLooping, laterLoopStart, laterLoopEnd);
    }

    if (wraps() && before < loopEndSample && samplePosition >= loopEndSample)
        samplePosition = loopStartSample + (samplePosition - loopEndSample) % (loopEndSample - loopStartSample);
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
        // In 4/4, beat 9.5 gives bar start 8 and bar count 2.
        info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (beats / 4.0));
    }

    if (loopOn && reportsLoop)
    {
        info.setIsLooping (playing);
        info.setLoopPoints (LoopPoints{ loopNowStart, loopNowEnd });
    }

    return info;
}
