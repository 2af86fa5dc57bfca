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
// track, which a linear-phase or look-ahead plug-in there can make a large part of a second, at
// any sample rate. A position reported further than this past a loop's end (and than a block
// that runs on past it) is no position reported ahead of a wrap to come.
constexpr double maxAheadSeconds = 4.0;

// The fastest tempo the sequencer follows.
constexpr double fastestBpm = 999.0;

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

namespace
{
// Rules 3 and 4: a timeline that got to host position `beat`, `played` samples after it passed the
// loop's end (negative where not known), is no further past the end than a host runs ahead of its
// transport, and than a block it runs on past the end. Beats past the end count at the tempo
// reported now, which a tempo change between the host's transport and its report makes wrong;
// the samples played are right whatever the tempo, so either count within the limit will do.
bool withinRunAhead (const LastBlock& last, const NextBlock& next, double beat, double loopEnd, double played) noexcept
{
    const double limit = maxAheadSeconds * std::max (next.sampleRate, 1000.0) + last.length;
    return (beat - loopEnd) * next.samplesPerBeat < limit || (played >= 0.0 && played < limit);
}

// The count at the last block's end: on from its start, or from where the timeline wrapped ahead of
// the host inside it. A wrap the host makes before the count is known is no wrap ahead of it.
double playedPastEnd (const LastBlock& last) noexcept
{
    if (last.pastEnd >= 0.0)
        return last.pastEnd + last.length;
    const Timeline& was = last.timeline;
    const double firstWrap = was.loopEnd + was.shift;
    if (was.bound && was.shift == 0.0 && firstWrap < last.end)
        return (last.end - firstWrap) * last.samplesPerBeat;
    return -1.0;
}

// Where the host's positions ended the last block: at its own tempo; when the host's sample time
// runs on without a break, at any tempo between the last block's and this one's.
struct EndWindow
{
    double earliest, latest;
};

EndWindow endWindow (const LastBlock& last, const NextBlock& next) noexcept
{
    EndWindow w { last.end, last.end };
    if (next.sampleKnown && last.sampleKnown && followsOnInSamples (last.sample, last.length, next.sample))
    {
        const double atThisTempo = last.start + last.length / next.samplesPerBeat;
        w.earliest = std::min (w.earliest, atThisTempo);
        w.latest = std::max (w.latest, atThisTempo);
    }
    return w;
}

// The samples a beat at the fastest tempo followed: what a loop's length takes the host's
// transport at the least, whatever tempo it reports (ahead of its transport, the one where it
// renders).
double fastestSamplesPerBeat (const NextBlock& next) noexcept
{
    return std::max (next.sampleRate, 1000.0) * 60.0 / fastestBpm;
}

// Rules 1 and 4: how many lengths of the last block's loop the host jumped back to continue it,
// or -1 when no reading fits. `played`: the samples played past the loop's end (playedPastEnd).
int64_t loopsJumped (const LastBlock& last, const NextBlock& next, const EndWindow& w, double tolerance,
                     double played) noexcept
{
    const Timeline& was = last.timeline;
    const double loopLength = was.loopEnd > was.loopStart ? was.loopEnd - was.loopStart : 0.0;
    int64_t jumped = -1;
    double nearest = 0.0;
    const auto consider = [&] (int64_t j)
    {
        const double x = next.start + (double) j * loopLength;
        if (x < w.earliest - tolerance || x > w.latest + tolerance)
            return;
        const double distance = std::abs (x - last.end);
        if (jumped < 0 || distance <= nearest)
        {
            jumped = j;
            nearest = distance;
        }
    };

    consider (0);
    if (loopLength > 0.0 && next.start >= was.loopStart - tolerance)
    {
        // No more wraps than the timeline made, counting one it is due to make within the
        // tolerance; where it played on, none from further past the end than a host runs ahead.
        const auto fewest = std::max<int64_t> (1, (int64_t) std::ceil ((w.earliest - tolerance - next.start) / loopLength));
        auto most = (int64_t) std::floor ((w.latest + tolerance - next.start) / loopLength);
        if (was.bound)
            most = std::min (most, (int64_t) std::llround (was.shiftAt (std::max (last.playedUntil, w.latest) + tolerance)
                                                           / loopLength));
        else if (! withinRunAhead (last, next, std::max (last.playedUntil, w.latest), was.loopEnd, played))
            most = 0;

        // Nor more than the host could have made in the samples of the last block: one for each
        // loop's length of them, and one more where the block started just short of the end.
        most = std::min (most, (int64_t) std::floor (last.length / (loopLength * fastestSamplesPerBeat (next))) + 1);
        for (auto j = fewest; j <= most; ++j)
            consider (j);
    }
    return jumped;
}

// The loop reported now ends where the one the timeline knew did.
bool keepsEnd (const Timeline& was, const NextBlock& next) noexcept
{
    return next.hasLoop && std::abs (next.loopEnd - was.loopEnd) * next.samplesPerBeat <= exactSamples;
}

// Rule 3: what is left of the wraps the timeline made ahead of a host that still runs towards
// the loop's end, as the shift at the block's first position played.
double shiftAhead (const LastBlock& last, const NextBlock& next, const BlockLink& link, bool wrappedAfterAll,
                   double played) noexcept
{
    const Timeline& was = last.timeline;
    const double spb = next.samplesPerBeat;
    const double from = link.timeline.playFrom;

    double shift = was.shiftAt (from + link.moveBack) - link.moveBack;
    if (std::abs (shift) * spb <= exactSamples)
        shift = 0.0;

    // A host that wrapped a hair before the timeline would have (its last report rounded down)
    // leaves the timeline the loop's last sliver to play first: it wraps at the loop's start, as
    // long as the loop is the one it wrapped. Where the timeline played on, the wraps are the
    // host's alone.
    const bool startMoved = std::abs (next.loopStart - was.loopStart) * spb > exactSamples;
    if (shift < 0.0 && was.bound)
        return keepsEnd (was, next) && ! startMoved ? shift : 0.0;
    shift = std::max (shift, 0.0);

    const bool runsAhead = (shift > 0.0 || wrappedAfterAll) && withinRunAhead (last, next, from, was.loopEnd, played);
    if (! runsAhead || ! keepsEnd (was, next))
        return 0.0;

    // Past the end, the host's positions lie where its transport will get to after it wraps:
    // after the loop's start, the new one where the start moved.
    if ((shift == 0.0 || startMoved) && from >= next.loopEnd)
        shift = from - (next.loopStart + std::fmod (from - next.loopEnd, next.loopEnd - next.loopStart));
    return shift;
}

// Rule 3, where the wraps made ahead of the host are undone: the first host position (moved back
// as the host's positions were) from which the last block's timeline stood wrapped ahead of the
// host; past the mark when it never did.
double firstWrapAhead (const LastBlock& last, const BlockLink& link) noexcept
{
    const Timeline& was = last.timeline;
    const double mark = link.playedUntil;
    const double length = was.loopEnd - was.loopStart;
    const double spb = last.samplesPerBeat;
    if (! was.bound || length <= 0.0 || (was.shiftAt (mark + link.moveBack) - link.moveBack) * spb <= exactSamples)
        return mark;

    // Already wrapped ahead where the last block started: every step it played was the wrapped
    // timeline's.
    if ((was.shift - link.moveBack) * spb > exactSamples)
        return std::min (mark, was.playFrom - link.moveBack);

    // The timeline wraps at loopEnd + shift and every loop length after; the first of those
    // wraps that leaves it ahead of the host's positions as they are now.
    const double firstWrap = was.loopEnd + was.shift;
    const double wrapsBefore = std::max (0.0, std::floor ((link.moveBack - was.shift) / length + 1.0e-9));
    return std::min (mark, firstWrap + wrapsBefore * length - link.moveBack);
}
} // namespace

BlockLink linkBlocks (const LastBlock& last, const NextBlock& next) noexcept
{
    const double spb = next.samplesPerBeat;
    BlockLink link;

    // A switch between the host's transport and the own clock is always a relocation.
    if (last.running && last.hostDriven == next.hostDriven)
    {
        const double tolerance = continuityTolerance (spb);
        const EndWindow w = endWindow (last, next);
        const double playedThen = playedPastEnd (last);
        const int64_t jumped = loopsJumped (last, next, w, tolerance, playedThen);
        if (jumped >= 0)
        {
            const Timeline& was = last.timeline;
            link.kind = BlockLink::continues;
            link.moveBack = (double) jumped * (was.loopEnd - was.loopStart);
            link.playedUntil = last.playedUntil - link.moveBack;
            // Where the host wrapped with the timeline ahead of it, the count starts again from
            // its wrap (the header says why).
            const double played = jumped > 0 && was.bound && playedThen >= 0.0 ? 0.0 : playedThen;

            // The block plays on from the mark, not from its reported start, which the host may
            // have rounded, or the loop's length moved by a rounding: so no step plays twice or
            // is left out, even one right on the mark.
            Timeline& t = link.timeline;
            t.playFrom = link.playedUntil;
            t.shift = shiftAhead (last, next, link, jumped > 0 && ! was.bound, played);

            // Rule 3: wraps undone. Past the point where the timeline wrapped, the steps played
            // were the wrapped timeline's: the host's own positions play on from there, or from
            // its report where that is later (what lies before it has gone by).
            if (t.shift == 0.0)
            {
                const double wrappedAt = firstWrapAhead (last, link);
                if (wrappedAt < link.playedUntil)
                {
                    t.playFrom = std::max (next.start, wrappedAt);
                    link.playedUntil = t.playFrom;
                }
            }

            // Rule 2: where the loop's end stays, the timeline goes on as it was; where it moved or
            // the loop came on, the host's own report tells where it stands against the new end
            // (the timeline's mark may lie on the other side of it by the host's rounding).
            bind (t, next, keepsEnd (was, next) ? t.playFrom - t.shift : next.start);

            // The count of samples past the end goes on while the timeline stands ahead of the
            // host at the same end, or plays on past it.
            if (keepsEnd (was, next) && (t.bound ? t.shift > 0.0 : t.playFrom >= t.loopEnd))
                link.pastEnd = played;
            return link;
        }

        link.kind = next.start < w.earliest - tolerance ? BlockLink::jumpsBack : BlockLink::relocates;
    }

    link.playedUntil = next.start;
    link.timeline.playFrom = next.start;
    bind (link.timeline, next, next.start);
    return link;
}

} // namespace klonkar::seq
