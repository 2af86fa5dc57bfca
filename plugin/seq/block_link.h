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
// The run-ahead limit. A host runs an instrument at most 4 seconds ahead of its transport, and a
// block on past the loop's end by the block's length: the limit is 4 seconds of samples at the
// block's sample rate plus the last block's length. The timeline is within it while either of
// two counts is: the beats the timeline has played past the loop's end, times the samples a
// beat at the tempo reported now; or the samples the host has played since the timeline wrapped
// ahead of it at the loop's end. The first is wrong where the tempo changes between the host's
// transport and its report (a host far ahead of a slower passage reports that passage's tempo);
// the second holds at any tempo, but is known only where the timeline got to the end while
// playing (not after a start, relocation or loop change past it). Where the host wraps and the
// timeline stays ahead of it (it runs ahead by more than a loop), the count starts again: the
// timeline's next wrap came no later than that wrap of the host's, so the host makes its next
// one no later than it runs ahead by after this one. The count ends where the host catches up,
// relocates, moves the loop's end or turns the loop off.
//
// The rules, for the block reported now:
// 1. It continues the last block when its start lies within the tolerance of where the last one
//    ended (anywhere between that block's tempo and this one's when the host's sample time ran on
//    without a break: the tempo may have changed inside it), or of that less whole lengths of the
//    loop the host reported for it: the host wrapped that loop. It cannot have wrapped more often
//    than the timeline did (counting a wrap due within the tolerance), nor more often than its
//    transport could in the last block's samples: once for each loop's length of them at 999 BPM,
//    the fastest tempo followed, and once more for a block that started just short of the end.
//    (The tempo reported is no measure of that: ahead of its transport, a host reports the tempo
//    where it renders, and its transport may run faster.) A jump to before the loop's start is no
//    wrap. Where several readings fit, the one nearest the last block's end at its own tempo holds,
//    so that a tempo's window neither swallows a wrap nor counts one twice.
// 2. The timeline wraps at the end of the loop reported now only when it gets there from before
//    it: a host that starts, relocates or turns its loop on at or past the end plays on. Where the
//    end moved or the loop came on, the host's report tells which side of it the host stands.
// 3. Wraps the timeline made ahead of the host stand while the host keeps the loop's end and the
//    timeline is within the run-ahead limit. Where the end moved, the loop went off, or the limit
//    lapsed with the end kept, the host will not wrap there and its own positions hold again: the
//    steps the timeline played past where it first wrapped ahead of the host were the wrapped
//    ones, so the block plays on from there, or from the host's report where that is later. Where
//    the last block already started wrapped ahead, that is where it started (what the blocks
//    before it played stands). A new start moves where the positions the host reports past the
//    end lie on the timeline: after the new start.
//    A host that wraps a rounding before the timeline would have (its last report rounded down)
//    leaves the timeline behind it by less than a loop (a negative shift): the timeline plays the
//    loop's last sliver, then wraps at the loop's start, as long as the loop is the one the host
//    wrapped; otherwise it is level with the host.
// 4. A host that jumps back whole lengths of its loop where the timeline played on past the end
//    (after a start there, say) wrapped it after all, as often as rule 1 lets it and as long as
//    the timeline is within the run-ahead limit: what it reports past the end lies where its
//    transport gets to after it wraps.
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
    double pastEnd{ -1.0 };    // at its first sample (BlockLink::pastEnd)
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

    // The samples the host has played, up to this block, since the timeline wrapped ahead of it
    // at the loop's end or since its own last wrap with the timeline still ahead, while the
    // timeline stands ahead of the host at the same end or plays on past it; negative where it is
    // level with the host or never got to the end while playing. The sequencer keeps it for the
    // next block.
    double pastEnd{ -1.0 };
};

// How far a block may start from where the last one ended and still continue it, in beats.
double continuityTolerance (double samplesPerBeat) noexcept;

// True when `sample` is exactly `length` samples after `lastSample`, in the host's 64-bit sample
// time taken modulo 2^64 (so no sum can overflow near its limits).
bool followsOnInSamples (int64_t lastSample, int length, int64_t sample) noexcept;

BlockLink linkBlocks (const LastBlock& last, const NextBlock& next) noexcept;

} // namespace klonkar::seq
