#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host transport a render plays under: stopped by default, or playing at a tempo, in 4/4,
// from a beat. Like a DAW it may play a loop, run ahead of its loop by a playback latency and
// change its tempo at a beat. The renderer advances it block by block.
class Transport : public juce::AudioPlayHead
{
public:
    Transport() = default;
    Transport (bool isPlaying, double bpm) : playing (isPlaying), tempo (bpm) {}

    // Back to where playback starts.
    void prepare (double newSampleRate);

    // How many of `wanted` samples the next block has: a block ends where the loop wraps and,
    // with `splitAtTempoChange`, where the tempo changes.
    int nextBlock (int wanted) const noexcept;
    void advance (int numSamples) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

    bool playing = false;
    double tempo = 120.0;
    bool reportsTempo = true;

    // The first position the instrument is told.
    double startBeat = 0.0;

    // Loop playback: the transport wraps from `loopEnd` back to `loopStart` (beats, each at its
    // nearest sample), ending a block there, and reports the loop.
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;

    // Reports positions this many samples past the transport's own, as a DAW does for a track
    // it runs ahead by its playback latency; the loop still wraps at the transport's position.
    int aheadSamples = 0;

    // From `tempoChangeBeat` on (when not negative) the tempo is `laterTempo`.
    double tempoChangeBeat = -1.0;
    double laterTempo = 120.0;
    bool splitAtTempoChange = false;

private:
    bool changesTempo() const noexcept { return tempoChangeBeat >= 0.0; }
    double sampleOfBeat (double beat) const noexcept;
    double beatOfSample (double sample) const noexcept;
    bool wraps() const noexcept;

    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0; // the transport's own, where the loop wraps
    juce::int64 loopStartSample = 0;
    juce::int64 loopEndSample = 0;
};
