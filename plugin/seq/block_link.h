#pragma once

// The sequencer's clock against the host's transport, block by block: does the block the host
// reports now continue the last one (across a wrap of the host's loop, perhaps), and where do its
// steps come from? Pure, so that the sequencer only acts on the answer and tests can put every
// kind of host to it.
//
// The steps are read from a timeline: the host's position less a shift. The shift is zero unless
// the timeline has wrapped at the end of a loop the host reports before the host's own positions
// jumped back (a host that runs a track ahead of its transport by the track's latency reports
// positions past the loop's end until its transport gets there; one that does not end its blocks
// at the loop's end runs a block on past it). Each time the host jumps back, the shift shrinks by
// the loop lengths it jumped.
//
// The rules, for the block reported now:
// 1. It continues the last block when its start lies within the tolerance of where the last one
//    ended (anywhere between that block's tempo and this one's when the host's sample time ran on
//    without a break: the tempo may have changed inside it), or of that less whole lengths of the
//    loop the host reported for it: the host wrapped that loop, as many times as the timeline did
//    or fewer. Where several readings fit, the one nearest the last block's end at its own tempo
//    holds, so that a tempo's window neither swallows a wrap nor counts one twice.
// 2. The timeline wraps at the end of the loop reported now only when it gets there from before
//    it: a host that starts, relocates or turns its loop on at or past the end plays on. Where the
//    end moved or the loop came on, the host's report tells which side of it the host stands.
// 3. Wraps the timeline made ahead of the host stand while the host keeps the loop's end and runs
//    no further past it than a host runs ahead of its transport (a few seconds, at any sample
//    rate, and a block it runs on past the end); with the end moved or the loop gone, the host
//    will not wrap there, and its own position holds again: the steps the timeline played past
//    where it wrapped were the wrapped ones, so the block plays on from there, or from the host's
//    report where that is later. A new start changes where the positions it reports past the
//    end lie on the timeline.
// 4. A host that jumps back whole lengths of its loop where the timeline played on past the end
//    (after a start there, say) wrapped it after all, as long as the timeline is no further past
//    the end than a host runs ahead of its transport, as in 3.
// 5. Anything else is a relocation: a jump back (what sounds keeps the rest of its gate, as where
//    a host loops without saying so) or any other (what sounds ends at once).

#include <cstdint>

namespace klonkar::seq
{

// How one block's steps lie against the host's positions.
struct Timeline
{
    double playFrom{ 0.0 }; // the block plays the steps from this host position on
    double shift{ 0.0 };    // host position less timeline position at playFrom
    bool bound{ false };    // the timeline wraps from loopEnd back to loopStart each time it gets there
    double loopStart{ 0.0 };
    double loopEnd{ 0.0 };

    // The shift at a host position at or after playFrom: the timeline reaches the loop's end at
    // host position loopEnd + shift, and again every loop length after that.
    double shiftAt (double hostBeat) const noexcept;
};

// What the sequencer keeps of the last block it played.
struct LastBlock
{
    bool running{ false }; // it played (on the host's transport or its own clock)
    bool hostDriven{ false };
    double start{ 0.0 }; // the position reported for its first sample, in beats
    double end{ 0.0 };   // that position plus its length at its own tempo
    int length{ 0 };     // samples
    double samplesPerBeat{ 24000.0 };
    bool sampleKnown{ false };
    int64_t sample{ 0 }; // the host's sample time of its first sample
    Timeline timeline;
    double playedUntil{ 0.0 }; // every step before this host position has been played
};

// The block reported now.
struct NextBlock
{
    bool hostDriven{ false };
    double start{ 0.0 };
    double samplesPerBeat{ 24000.0 };
    bool sampleKnown{ false };
    int64_t sample{ 0 };
    bool hasLoop{ false }; // a loop the timeline may wrap at
    double loopStart{ 0.0 };
    double loopEnd{ 0.0 };
    double sampleRate{ 48000.0 }; // what a host's run-ahead is counted in
};

struct BlockLink
{
    enum Kind : uint8_t
    {
        continues, // the same passage: nothing is released, no step plays twice
        jumpsBack, // a relocation to an earlier position that no reported loop explains
        relocates  // any other relocation, or the first block
    };

    Kind kind{ relocates };

    // When it continues: how far the host's positions moved back (whole lengths of the loop the
    // timeline wrapped at); what is kept in them (owed note-offs) moves back as far.
    double moveBack{ 0.0 };

    // Every step before this host position of this block has been played.
    double playedUntil{ 0.0 };

    Timeline timeline;
};

// How far a block may start from where the last one ended and still continue it, in beats.
double continuityTolerance (double samplesPerBeat) noexcept;

// True when `sample` is exactly `length` samples after `lastSample`, in the host's 64-bit sample
// time taken modulo 2^64 (so no sum can overflow near its limits).
bool followsOnInSamples (int64_t lastSample, int length, int64_t sample) noexcept;

BlockLink linkBlocks (const LastBlock& last, const NextBlock& next) noexcept;

} // namespace klonkar::seq
