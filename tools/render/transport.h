#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host transport a render plays under: stopped by default, or playing at a tempo, in 4/4,
// from a beat. Like a DAW it may play a loop (ending its blocks there or not, reporting it or
// not, moving it at a beat), run ahead of its loop by a playback latency and change its tempo
// at a beat. The renderer advances it block by block.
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
    // nearest sample), by default ending a block there and reporting the loop.
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;

    // Reports positions this many samples past the transport's own, as a DAW does for a track
    // it runs ahead by its playback latency; the loop still wraps at the transport's position.
    int aheadSamples = 0;

    // Without `splitsAtLoopEnd` a block runs on past the loop's end and the next one starts
    // where the loop has wrapped to (as far as the block ran over, however many loop lengths
    // that is). Without `reportsLoop` the transport loops without telling the plug-in.
    bool splitsAtLoopEnd = true;
    bool reportsLoop = true;

    // From the block the transport reports at or past `loopChangeBeat` (when not negative; a
    // block ends there), it loops from `laterLoopStart` to `laterLoopEnd`, or not at all
    // without `laterLooping`. The change comes before a wrap at the same sample.
    double loopChangeBeat = -1.0;
    bool laterLooping = true;
    double laterLoopStart = 0.0;
    double laterLoopEnd = 0.0;

    // From `tempoChangeBeat` on (when not negative) the tempo is `laterTempo`.
    double tempoChangeBeat = -1.0;
    double laterTempo = 120.0;
    bool splitAtTempoChange = false;

private:
    bool changesTempo() const noexcept { return tempoChangeBeat >= 0.0; }
    double sampleOfBeat (double beat) const noexcept;
    double beatOfSample (double sample) const noexcept;
    bool wraps() const noexcept;
    void loopFrom (bool on, double start, double end) noexcept;

    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0; // the transport's own, where the loop wraps
    bool loopOn = false;            // the loop playing now, in beats and in samples
    double loopNowStart = 0.0, loopNowEnd = 0.0;
    juce::int64 loopStartSample = 0;
    juce::int64 loopEndSample = 0;
    bool loopChangePending = false;
    juce::int64 loopChangeSample = 0; // reported
};
