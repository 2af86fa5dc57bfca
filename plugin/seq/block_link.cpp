#include "plugin/seq/block_link.h"

#include <algorithm>
#include <cmath>

namespace klonkar::seq
{

namespace
{
// Hosts report positions rounded (to 1/960 or 1/1920 of a beat: a dozen samples at 120 BPM,
// hundreds at slow tempos and high rates); such a difference must neither release notes nor
// drop or repeat a step. Anything further is a relocation of the transport (a locate, a loop
// the host does not report), unless the host's sample time ran on without a break (a tempo
// change inside the last block) or the host wrapped where the timeline did.
constexpr double roundingBeats = 1.0 / 240.0;
constexpr double roundingSamples = 64.0;

// Positions closer than this many samples are the same: loop points, a continuation's start.
constexpr double exactSamples = 1.0e-3;

// A host runs an instrument ahead of its transport by the latency of what follows it on its
// track: a fraction of a second. A position reported further than this past a loop's end (and
// than a block that runs on past it) is no position reported ahead of a wrap to come.
constexpr double maxAheadSamples = 32768.0;

// The timeline wraps at the loop reported now only when it gets to the loop's end from before
// it (`from`, on the timeline): a host that starts, relocates or turns its loop on at or past
// the end plays on.
void bind (Timeline& t, const NextBlock& next, double from) noexcept
{
    t.bound = next.hasLoop && from < next.loopEnd;
    t.loopStart = next.loopStart;
    t.loopEnd = next.loopEnd;
    if (! t.bound)
        t.shift = 0.0;
}
} // namespace

double Timeline::shiftAt (double hostBeat) const noexcept
{
    if (! bound)
        return shift;

    const double length = loopEnd - loopStart;
    const double firstWrap = loopEnd + shift;
    if (hostBeat < firstWrap)
        return shift;
    return shift + (std::floor ((hostBeat - firstWrap) / length) + 1.0) * length;
}

double continuityTolerance (double samplesPerBeat) noexcept
{
    return std::max (roundingBeats, roundingSamples / samplesPerBeat);
}

bool followsOnInSamples (int64_t lastSample, int length, int64_t sample) noexcept
{
    return (uint64_t) sample - (uint64_t) lastSample == (uint64_t) (int64_t) length;
}

BlockLink linkBlocks (const LastBlock& last, const NextBlock& next) noexcept
{
    const double spb = next.samplesPerBeat;
    const double tolerance = continuityTolerance (spb);
    BlockLink link;

    // A switch between the host's transport and the own clock is always a relocation.
    if (last.running && last.hostDriven == next.hostDriven)
    {
        // Where the host's positions ended the last block: at its own tempo; when the host's
        // sample time runs on without a break, at any tempo between the last block's and this
        // one's, since the tempo may have changed anywhere inside the last block.
        double earliest = last.end, latest = last.end;
        if (next.sampleKnown && last.sampleKnown && followsOnInSamples (last.sample, last.length, next.sample))
        {
            const double atThisTempo = last.start + last.length / spb;
            earliest = std::min (earliest, atThisTempo);
            latest = std::max (latest, atThisTempo);
        }

        // Each reading of the reported start: the host jumped back j lengths of the loop it
        // reported for the last block, so it ended that block at start + j lengths. Where the
        // timeline wraps at that loop, j is no more than the timeline's own wraps (counting one it
        // is due to make within the tolerance); where it played on past the loop's end, the host
        // may still have wrapped (it reports positions ahead of its transport). The reading whose
        // end lies nearest the last block's end at its own tempo holds, so that the tempo's
        // window never swallows a wrap nor counts one twice; on a tie, more wraps.
        const Timeline& was = last.timeline;
        const double loopLength = was.loopEnd > was.loopStart ? was.loopEnd - was.loopStart : 0.0;
        bool found = false;
        int64_t jumped = 0;
        double nearest = 0.0;
        const auto consider = [&] (int64_t j)
        {
            const double x = next.start + (double) j * loopLength;
            if (x < earliest - tolerance || x > latest + tolerance)
                return;
            const double distance = std::abs (x - last.end);
            if (! found || distance <= nearest)
            {
                found = true;
                jumped = j;
                nearest = distance;
            }
        };

        consider (0);
        if (loopLength > 0.0 && next.start >= was.loopStart - tolerance)
        {
            const double reach = std::max (last.playedUntil, latest) + tolerance;
            const auto fewest = std::max<int64_t> (1, (int64_t) std::ceil ((earliest - tolerance - next.start) / loopLength));
            auto most = (int64_t) std::floor ((latest + tolerance - next.start) / loopLength);
            if (was.bound)
                most = std::min (most, (int64_t) std::llround (was.shiftAt (reach) / loopLength));
            else if ((next.start - was.loopEnd) * spb >= maxAheadSamples)
                most = 0; // too far past the loop's end for a host that wrapped it
            for (auto j = fewest; j <= most; ++j)
                consider (j);
        }

        if (found)
        {
            link.kind = BlockLink::continues;
            link.moveBack = (double) jumped * loopLength;
            link.playedUntil = last.playedUntil - link.moveBack;

            // A start within a hair of the played mark is taken as it is, so that no rounding piles
            // up; any further, the mark holds, so no step plays twice or is left out.
            Timeline& t = link.timeline;
            t.playFrom = std::abs (next.start - link.playedUntil) * spb > exactSamples ? link.playedUntil : next.start;

            // What is left of the shift is wraps the timeline made ahead of the host: the host
            // still runs towards that loop's end. A host that jumped back whole loop lengths
            // where the timeline played on runs ahead of its transport too. Either way the
            // positions it reports past the loop's end lie after its start, as long as the loop
            // keeps its end (a new start changes where the host comes back to); with the end
            // moved, or the loop gone, the host will not wrap there and its own position holds.
            double shift = std::max (0.0, was.shiftAt (t.playFrom + link.moveBack) - link.moveBack);
            if (shift * spb <= exactSamples)
                shift = 0.0;
            const bool runsAhead = (shift > 0.0 || (jumped > 0 && ! was.bound))
                                && (t.playFrom - was.loopEnd) * spb < maxAheadSamples + last.length;
            const bool sameEnd = next.hasLoop && std::abs (next.loopEnd - was.loopEnd) * spb <= exactSamples;
            const bool startMoved = std::abs (next.loopStart - was.loopStart) * spb > exactSamples;
            if (! runsAhead || ! sameEnd)
                shift = 0.0;
            else if ((shift == 0.0 || startMoved) && t.playFrom >= next.loopEnd)
                shift = t.playFrom - (next.loopStart + std::fmod (t.playFrom - next.loopEnd, next.loopEnd - next.loopStart));
            t.shift = shift;

            // Where the loop's end stays, the timeline goes on as it was; where it moved or the
            // loop came on, the host's own report tells where it stands against the new end (the
            // timeline's mark may lie on the other side of it by the host's rounding).
            bind (t, next, sameEnd ? t.playFrom - t.shift : next.start);
            return link;
        }

        link.kind = next.start < earliest - tolerance ? BlockLink::jumpsBack : BlockLink::relocates;
    }

    link.playedUntil = next.start;
    link.timeline.playFrom = next.start;
    bind (link.timeline, next, next.start);
    return link;
}

} // namespace klonkar::seq
