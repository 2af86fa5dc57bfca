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
// change inside the last block) or the host wrapped the loop it reports.
constexpr double roundingBeats = 1.0 / 240.0;
constexpr double roundingSamples = 64.0;
} // namespace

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
    const double tolerance = continuityTolerance (next.samplesPerBeat);

    // Where the last block's end lies at its own tempo; when the host's sample time runs on
    // without a break, at any tempo between the last block's and this one's, since the tempo
    // may have changed anywhere inside the last block.
    double earliest = last.end, latest = last.end;
    if (next.sampleKnown && last.sampleKnown && followsOnInSamples (last.sample, last.length, next.sample))
    {
        const double atThisTempo = last.start + last.length / next.samplesPerBeat;
        earliest = std::min (earliest, atThisTempo);
        latest = std::max (latest, atThisTempo);
    }

    if (next.start >= earliest - tolerance && next.start <= latest + tolerance)
        return { BlockLink::continues, 0 };

    const double loopLength = next.loopEnd - next.loopStart;
    if (next.hasLoop && last.wrapsAtLoop && loopLength > 0.0 && latest >= next.loopEnd - tolerance &&
        next.start >= next.loopStart - tolerance && next.start < next.loopEnd)
    {
        // The host wrapped its loop: once, or several times when its blocks are longer than the
        // loop and it reports each block's start wrapped into the loop. It comes back where the
        // last block ended less whole loop lengths, or earlier, down to the loop's start, leaving
        // out part of what it ran past the loop's end (which this timeline already played after
        // the loop's start). The most loops that leave it at or before that point are the ones
        // it jumped.
        const double loops = std::floor ((latest - next.start + tolerance) / loopLength);
        if (loops >= 1.0)
            return { BlockLink::continues, (int64_t) loops };
    }

    return { next.start < earliest - tolerance ? BlockLink::jumpsBack : BlockLink::relocates, 0 };
}

} // namespace klonkar::seq
