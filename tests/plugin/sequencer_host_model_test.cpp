// The sequencer under many hosts made from seeds (sequencer_host_model.h). What it should play
// comes from what each host did and reported: the position every output sample stands for, and
// the pattern's step arithmetic at those positions. Each host is played twice, in two different
// sequences of blocks.
//
// KLONKAR_HOST_MODEL_SEEDS=first:count plays other hosts; KLONKAR_HOST_MODEL_SEEDS=1234:1 one of them.

#include "tests/plugin/sequencer_host_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <set>

using namespace hostmodel;

namespace
{
// Our sums and the instrument's differ in the last bits: a step this close (in samples) to where
// the instrument learns something new may or may not sound there.
constexpr double edgeSamples = 1.0e-3;

// A step this close (in samples) to the loop's start or end is on it: one on the loop's start
// sounds as the loop wraps, one on its end does not.
constexpr double onLoopEdge = 1.0e-4;

// What the output stands for over the samples [from, to): the position at `from`, moving 1/spb a
// sample. One that starts or ends where the loop wraps has the loop's start or end exactly.
struct Piece
{
    double from { 0.0 }, to { 0.0 };
    double position { 0.0 }, end { 0.0 };
    double spb { 24000.0 };
    bool exactStart { false }, exactEnd { false };
};

struct Onset
{
    double x { 0.0 }; // real-valued output sample
    long long sample { 0 };
    int note { 0 }, channel { 0 }, velocity { 0 };
    double gateBeats { 0.0 };
    double position { 0.0 };
    bool optional { false }; // may sound or not
    double reach { 1.0 };    // samples either side it may be heard at

    int key() const { return (note * 32 + channel) * 128 + velocity; }
};

// Output samples whose onsets the instrument cannot know.
enum Exempt : uint8_t
{
    checked,
    hiddenByRunAhead, // a change the host reports only later reaches the music here
    wrapStillToCome,  // reported past the loop's end while the transport has yet to wrap there
    readOtherwise,    // a report the instrument may take for something else the host did (see Blurred)
    aheadPastItsTempo // past the loop's end further, at a tempo not its transport's, than a host runs ahead
};

// A host that runs ahead reports a tempo change of its transport's that many samples before the
// transport makes it: inside a block, where the block's report still has the tempo it started
// at. The instrument reads that block at that tempo, so the steps after the change sound where
// that reading puts them: in the block, or past its end (at the next block's start if it takes
// that block to follow on; such steps may be skipped if it does not). The next block's report,
// where the host truly is, puts it right again.
struct Bend
{
    double at { 0.0 };     // the output sample where the tempo changes
    long long start { 0 }; // the block it falls in
    long long end { 0 };
    double reported { 0.0 }; // that block's report, and its samples per beat
    double spb { 24000.0 };
    double position { 0.0 }; // where the host truly stood at the block's start
    double readEnd { 0.0 };  // the position read at the block's end
    double until { 0.0 };    // where the host gets there, or the block's end if that is later
    double late { 0.0 };     // samples a note may end late: the beats read past the host, at the slowest tempo
    bool afterAnother { false }; // within the reach of an earlier one: the block's reading may start further on
};

// A block whose report a tempo change inside the block before would explain as well as what
// the host did (went on, relocated, or wrapped), give or take the rounding hosts need and whole
// lengths of the loop it reports: no instrument can tell which. Taken for the other, the steps
// already played up to where the first block's reading ended do not play again until the host
// gets there, those between there and a jump forward sound at the jump, and a wrap the host
// did not make may leave the instrument wrapping ahead of it.
struct Blurred
{
    long long at { 0 };   // the block so reported
    double until { 0.0 }; // the output sample up to which the instrument may read the host wrong
    double late { 0.0 };  // samples a note sounding across the block's start may end late
};

struct Happening
{
    double x;
    std::string what, details;
};

struct Analysis
{
    std::vector<Piece> music;
    std::vector<double> positions; // per output sample
    std::vector<double> spbs;      // per output sample where rounded: the music's or the reported, the slower
    std::vector<Bend> bends;
    std::vector<Blurred> blurred;
    std::vector<const Block*> jumps; // blocks whose report jumped
    std::vector<uint8_t> exempt;
    std::vector<double> edges;     // where the instrument learns something new, sorted
    std::vector<uint8_t> nearEdge; // within the tolerance of an edge or of a bend
    std::vector<Onset> expected;
    std::vector<Happening> happenings;
    bool rounds { false };
    double slowestSpb { 0.0 };

    // The samples per beat the instrument may read a position at, around an output sample.
    double spbAround (double x) const
    {
        const auto i = (long long) std::floor (x);
        const auto last = (long long) spbs.size() - 1;
        return std::max (spbs[(size_t) std::clamp (i - 1, 0LL, last)], spbs[(size_t) std::clamp (i, 0LL, last)]);
    }

    // Rounded positions move a step by up to half the rounding each time the instrument reads
    // one, and a step read on either side of a block's start by up to the rounding: in samples
    // at the tempo where it is.
    double toleranceAt (double x) const { return 1.0 + (rounds ? roundingBeats * spbAround (x) : 0.0); }
    double edgeWidthAt (double x) const
    {
        return edgeSamples + (rounds ? 0.5 * roundingBeats * spbAround (x) : 0.0);
    }

    // Within the width of an edge, at the edge's tempo or at x's; but for the edge at `except`.
    bool nearAnEdge (double x, double except = -1.0) const
    {
        const double widest = edgeSamples + (rounds ? 0.5 * roundingBeats * slowestSpb : 0.0);
        const double here = edgeWidthAt (x);
        const auto first = std::lower_bound (edges.begin(), edges.end(), x - widest);
        for (auto it = first; it != edges.end() && *it <= x + widest; ++it)
            if (*it != except && std::abs (*it - x) <= std::max (here, edgeWidthAt (*it)))
                return true;
        return false;
    }
};

struct Finding
{
    std::string kind;
    long long sample { 0 };
    std::string text, context;
};

//==============================================================================
// The pattern's plain arithmetic.

// The sub-hits at positions in [lo, hi): step length H, global step counter i, swing delaying
// odd steps, r sub-hits a step H/r apart, each lasting its gate.
template <typename Visit>
void forEachHit (const Pattern& p, double lo, double hi, Visit&& visit)
{
    const double g = std::clamp ((double) p.gate, 0.05, 1.0);
    const double swing = std::clamp ((double) p.swing, 0.0, 1.0);
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
    {
        const auto& L = p.lanes[lane];
        const double H = 1.0 / kRates[L.rate];
        const long long first = (long long) std::floor (lo / H) - 2, last = (long long) std::floor (hi / H) + 1;
        for (long long i = first; i <= last; ++i)
        {
            const Step& s = L.steps[((i % L.length) + L.length) % L.length];
            if (s.on != 1 || s.chance == 0)
                continue;

            // Triplet eighths never swing.
            const double delay = (i % 2 != 0 && L.rate != 1) ? swing * 0.5 * H : 0.0;
            const int r = std::clamp ((int) s.ratchet, 1, 4);
            const double M = H / r;
            const int note = std::clamp (kLaneBase[lane] + s.pitch, kLaneLo[lane], kLaneHi[lane]);
            for (int j = 0; j < r; ++j)
            {
                const double t = (double) i * H + delay + j * M;
                if (t >= lo && t < hi)
                    visit (t, note, std::min ((int) s.corner, 4) + 1, (int) s.velocity, g * M);
            }
        }
    }
}

// The longest note each note number may play, in beats.
std::vector<double> longestGates (const Pattern& p)
{
    std::vector<double> longest (128, 0.0);
    forEachHit (p, 0.0, 32.0, [&longest] (double, int note, int, int, double gate)
                { longest[(size_t) note] = std::max (longest[(size_t) note], gate); });
    return longest;
}

//==============================================================================
// What the instrument should play.

const Block& blockAt (const Run& run, long long sample)
{
    const auto b = std::upper_bound (run.blocks.begin(), run.blocks.end(), sample,
                                     [] (long long x, const Block& bl) { return x < bl.start; });
    return b == run.blocks.begin() ? *b : *(b - 1);
}

// With the loop reported, sample i is heard at the transport's position `ahead` samples later,
// wrapped as the transport wraps. Without it the instrument cannot know the host wraps: each block
// stands for the position the host reported, on from there at the pace of the host's tempo map.
std::vector<Piece> musicOf (const Host& h, const TransportPath& path, const Run& run)
{
    std::vector<Piece> pieces;
    if (h.reportsLoop)
    {
        for (const auto& s : path.stretches)
            pieces.push_back ({ s.from - h.ahead, s.to - h.ahead, s.position, s.end, s.spb, s.afterWrap,
                                s.wrapsAtEnd });
        return pieces;
    }

    for (const auto& b : run.blocks)
    {
        const double lo = (double) (b.start + h.ahead), hi = (double) (b.start + b.length + h.ahead);
        double position = b.position;
        for (size_t k = path.indexAt (lo); k < path.stretches.size() && path.stretches[k].from < hi; ++k)
        {
            const Stretch& s = path.stretches[k];
            const double from = std::max (lo, s.from) - h.ahead, to = std::min (hi, s.to) - h.ahead;
            if (to <= from)
                continue;
            const double end = position + (to - from) / s.spb;
            if (! pieces.empty() && pieces.back().to == from && pieces.back().spb == s.spb
                && std::abs (pieces.back().end - position) < 1.0e-9)
            {
                auto& p = pieces.back();
                p.to = to;
                p.end = p.position + (to - p.from) / p.spb;
            }
            else
                pieces.push_back ({ from, to, position, end, s.spb, false, false });
            position = end;
        }
    }
    return pieces;
}

// The first tempo change inside each block, and how the block's reading stands against the
// host's true positions. Events come in order of time.
std::vector<Bend> bendsOf (const Host& h, const TransportPath& path, const Run& run, double slowestSpb)
{
    std::vector<Bend> bends;
    for (const auto& e : h.events)
    {
        const double at = (double) (e.at - h.ahead);
        if (e.kind != HostEvent::changeTempo || at <= 0.0)
            continue;
        const Block& b = blockAt (run, e.at - h.ahead);
        if ((double) b.start >= at || at >= (double) (b.start + b.length)
            || (! bends.empty() && bends.back().start == b.start))
            continue;

        Bend bend;
        bend.at = at;
        bend.start = b.start;
        bend.end = b.start + b.length;
        bend.reported = b.reported;
        bend.spb = b.spb;
        bend.position = b.position;

        // A tempo that fell reads ahead of the host: the steps up to the position read at the
        // block's end come early.
        const double read = b.reported + b.length / b.spb;
        bend.readEnd = read;
        const double truth =
            b.position + path.beatsBetween ((double) (b.start + h.ahead), (double) (bend.end + h.ahead));
        bend.until = (double) bend.end;
        if (read > truth)
            bend.until = path.sampleAfter ((double) (bend.end + h.ahead), read - truth) - h.ahead;
        bend.late = std::max (0.0, read - truth) * slowestSpb;
        bend.until = std::min (bend.until, (double) h.length);

        bend.afterAnother =
            std::any_of (bends.begin(), bends.end(), [at] (const Bend& o) { return o.until >= at - 1.0; });
        bends.push_back (bend);
    }
    return bends;
}

// How far the host's report at block k jumped from where its positions went on to after the
// block before (wraps and relocations; no tempo change moves them).
double jumpAt (const Host& h, const TransportPath& path, const Run& run, size_t k)
{
    const Block& p = run.blocks[k - 1];
    const Block& b = run.blocks[k];
    const double went = p.position + path.beatsBetween ((double) (p.start + h.ahead), (double) (b.start + h.ahead));
    return went - b.position;
}

std::vector<Blurred> blurredOf (const Host& h, const TransportPath& path, const Run& run, const Analysis& a)
{
    std::vector<Blurred> found;
    for (size_t k = 1; k < run.blocks.size(); ++k)
    {
        const Block& p = run.blocks[k - 1];
        const Block& b = run.blocks[k];
        const bool runsOn = b.sent.hasSamplePosition
                         && (uint64_t) b.sent.samplePosition - (uint64_t) p.sent.samplePosition == (uint64_t) p.length;

        // How far the host jumped from where it went on to; and the window a tempo change
        // inside the first block brings the second block's start into (without the host's
        // sample time, only where the first block's reading ended, which a tempo change inside
        // it moves off the host).
        const double jump = jumpAt (h, path, run, k);
        const double read = p.reported + p.length / p.spb, atNew = runsOn ? p.reported + p.length / b.spb : read;
        const double slack = std::max (1.0 / 120.0, 128.0 / b.spb);
        const double lo = std::min (read, atNew) - slack, hi = std::max (read, atNew) + slack;
        const double length = h.reportsLoop && p.loop.on ? p.loop.end - p.loop.start : 0.0;

        // The steps played so far reach where this reading ended, or further where a tempo fell
        // inside an earlier block the host has gone on from since.
        double mark = read;
        for (const auto& bend : a.bends)
            if (bend.start <= p.start && bend.until > (double) p.start
                && std::none_of (a.jumps.begin(), a.jumps.end(), [&bend, &p] (const Block* j)
                                 { return j->start >= bend.end && j->start <= p.start; }))
                mark = std::max (mark, bend.readEnd);

        // A reading of whole loops back is one the instrument may take for the host's own wraps
        // only where some host could have made them: from at or past the end of the loop it
        // reports (a wrap more for each loop's length further), to no earlier than its start,
        // no further past the end than a host 4 seconds ahead of a transport at 999 BPM gets,
        // and no more often than such a transport wraps in the samples of the block before. A
        // relocation so read may leave the instrument playing the loop while the host plays on.
        const double fastestSpb = h.samplesPerBeat (999.0), reach = std::max (mark + slack, hi);
        const auto mayWrap = [&] (int j)
        {
            return j == 0
                || (b.reported >= p.loop.start - slack && (j - 1) * length <= reach - p.loop.end
                    && (reach - p.loop.end) * fastestSpb < maxAheadSeconds * h.rate + p.length
                    && j <= (int) std::floor (p.length / (length * fastestSpb)) + 1);
        };
        const bool relocated = std::any_of (h.events.begin(), h.events.end(), [&b] (const HostEvent& e)
                                            { return e.at == b.start && e.kind == HostEvent::relocate; });

        bool blurred = false;
        double held = 0.0;
        for (int j = 0; b.reported + j * length <= hi; ++j)
        {
            if (b.reported + j * length >= lo && mayWrap (j))
            {
                blurred = blurred || std::abs (j * length - jump) * b.spb >= 1.0 || (j > 0 && relocated);
                held = std::max (held, mark - j * length + slack - b.reported);
            }
            if (length <= 0.0)
                break;
        }
        if (! blurred)
            continue;

        // Until the host gets to the steps played (or relocates); taken for a wrap of the
        // reported loop, the block may also leave the instrument a wrap ahead of the host, which
        // stands until the host wraps or has run far past the loop's end: as far as the next
        // relocation, or loop change that moves the loop's end (a new start alone moves the wrap).
        double until = std::max ((double) b.start + 1.0,
                                 path.sampleAfter ((double) (b.start + h.ahead), held) - (double) h.ahead);
        double wrapsUntil = length > 0.0 ? (double) h.length : 0.0;
        for (const auto& e : h.events)
        {
            if (e.at <= b.start)
                continue;
            if (e.kind == HostEvent::relocate)
            {
                until = std::min (until, (double) e.at);
                wrapsUntil = std::min (wrapsUntil, (double) e.at);
                break;
            }
            if (e.kind == HostEvent::changeLoop && (! e.loop.on || std::abs (e.loop.end - p.loop.end) > 1.0e-9))
                wrapsUntil = std::min (wrapsUntil, (double) e.at);
        }
        until = std::max (until, wrapsUntil);
        found.push_back ({ b.start, std::min (until, (double) h.length), held * a.slowestSpb });
    }
    return found;
}

void markExempt (const Host& h, const TransportPath& path, const Run& run, Analysis& a)
{
    a.exempt.assign ((size_t) h.length, checked);

    // A relocation or loop change at sample e reaches the music `ahead` samples before the host
    // reports it. (A tempo change reaches the positions it reports as soon as the music.)
    if (h.reportsLoop)
        for (const auto& e : h.events)
            if (e.kind != HostEvent::changeTempo)
                for (long long i = std::max (0LL, e.at - h.ahead); i < e.at; ++i)
                    a.exempt[(size_t) i] = hiddenByRunAhead;

    // A tempo change inside a block moves the host's next report off where that block's reading
    // ended: unless the host's sample time runs on, which lets the instrument read the block at
    // the new tempo too, and the report lies where that puts it, the instrument may take the next
    // block for a relocation.
    const auto mayRelocateAfterBend = [&] (size_t k)
    {
        const Block& b = run.blocks[k];
        const auto endsHere = [&b] (const Bend& bend) { return bend.end == b.start; };
        if (k == 0 || std::none_of (a.bends.begin(), a.bends.end(), endsHere))
            return false;
        const Block& p = run.blocks[k - 1];
        const bool runsOn = b.sent.hasSamplePosition
                         && (uint64_t) b.sent.samplePosition - (uint64_t) p.sent.samplePosition == (uint64_t) p.length;
        const double read = p.reported + p.length / p.spb, atNew = runsOn ? p.reported + p.length / b.spb : read;
        const double within = std::max (1.0 / 480.0, 32.0 / b.spb) + (h.rounds ? roundingBeats : 0.0);
        return b.reported < std::min (read, atNew) - within || b.reported > std::max (read, atNew) + within;
    };

    // After a start, relocation or loop change reported at or past the loop's end while the
    // transport is still before it, the instrument plays on as if it will not wrap: until the end
    // of the first block the host reports after its transport has wrapped. So after a block it may
    // take for a relocation after a tempo change.
    bool waiting = false;
    double wrapAt = 0.0;
    for (size_t k = 0; k < run.blocks.size(); ++k)
    {
        const Block& b = run.blocks[k];
        const bool ahead = h.reportsLoop && b.loop.on && b.reported >= b.loop.end && b.transport < b.loop.end;
        if (b.fresh || (ahead && mayRelocateAfterBend (k)))
        {
            waiting = ahead;
            wrapAt = path.nextWrapAfter ((double) b.start);
            if (wrapAt < 0.0)
                wrapAt = 1.0e300;
        }
        if (! waiting)
            continue;
        // Where it takes the host to have wrapped, it reads the block before's rounding too.
        const double rounding = h.rounds ? roundingBeats * b.spb : 0.0;
        const bool wrapped = (double) b.start >= wrapAt;
        for (long long i = b.start; i < b.start + b.length + (wrapped ? (long long) std::ceil (rounding) : 0)
                                    && i < h.length;
             ++i)
            a.exempt[(size_t) i] = wrapStillToCome;
        if (wrapped)
            waiting = false;
    }

    for (const auto& j : a.blurred)
        for (auto i = j.at; (double) i < j.until; ++i)
            a.exempt[(size_t) i] = readOtherwise;

    // A host whose tempo changes between its transport and the position it reports (a host far
    // ahead of a slower passage) may report further past the loop's end, at the tempo it reports,
    // than the instrument takes any host to run ahead (4 seconds at that tempo), while its
    // transport has yet to wrap. Where the instrument did not see its timeline get to the end (the
    // host started, relocated or changed its loop past it, or a tempo change inside the block
    // before made its report look like a relocation), it has no count of the samples played
    // since: a jump back of a loop from there may be the host's wrap or a relocation, and no report
    // tells which. It may take each such wrap for a relocation, until one from a position within
    // that limit, and the block after it.
    const auto beyond = [&h] (const Block& b)
    { return (b.reported + b.length / b.spb - b.loop.end) * b.spb >= maxAheadSeconds * h.rate; };
    bool unseen = true; // no report before the loop's end since the last such block
    for (size_t k = 0; k < run.blocks.size(); ++k)
    {
        const Block& b = run.blocks[k];
        unseen = (unseen || b.fresh || mayRelocateAfterBend (k)) && b.loop.on && b.reported >= b.loop.end;
        const bool tempoBetween = std::any_of (h.events.begin(), h.events.end(), [&b, &h] (const HostEvent& e)
                                               { return e.kind == HostEvent::changeTempo && e.at > b.start
                                                     && e.at <= b.start + h.ahead; });
        if (! h.reportsLoop || ! unseen || b.transport >= b.loop.end || ! tempoBetween || ! beyond (b))
            continue;

        long long until = h.length;
        for (const auto& e : h.events)
            if (e.at > b.start && e.kind != HostEvent::changeTempo)
            {
                until = e.at;
                break;
            }
        for (size_t n = k + 1; n < run.blocks.size() && run.blocks[n].start < until; ++n)
        {
            const Block& before = run.blocks[n - 1];
            const double wrap = path.nextWrapAfter ((double) before.start);
            if (wrap >= 0.0 && wrap <= (double) run.blocks[n].start && ! beyond (before))
            {
                until = std::min (until, run.blocks[n].start + run.blocks[n].length);
                break;
            }
        }
        for (auto i = b.start; i < until; ++i)
            if (a.exempt[(size_t) i] == checked)
                a.exempt[(size_t) i] = aheadPastItsTempo;
    }
}

Analysis analyse (const Host& h, const TransportPath& path, const Run& run)
{
    Analysis a;
    a.rounds = h.rounds;
    a.music = musicOf (h, path, run);
    a.slowestSpb = h.samplesPerBeat (h.bpm);
    for (const auto& e : h.events)
        if (e.kind == HostEvent::changeTempo)
            a.slowestSpb = std::max (a.slowestSpb, h.samplesPerBeat (e.bpm));
    a.bends = bendsOf (h, path, run, a.slowestSpb);
    for (size_t k = 1; k < run.blocks.size(); ++k)
        if (std::abs (jumpAt (h, path, run, k)) * run.blocks[k].spb >= 1.0)
            a.jumps.push_back (&run.blocks[k]);
    a.blurred = blurredOf (h, path, run, a);

    // Only rounded positions need the tempo where each sample is.
    a.positions.assign ((size_t) h.length, 0.0);
    if (h.rounds)
        a.spbs.assign ((size_t) h.length, 0.0);
    for (const auto& p : a.music)
    {
        const auto to = std::min ((long long) std::ceil (p.to), h.length);
        for (auto i = (long long) std::max (0.0, std::ceil (p.from)); i < to; ++i)
            a.positions[(size_t) i] = p.position + ((double) i - p.from) / p.spb;
        if (h.rounds)
            for (auto i = (long long) std::max (0.0, std::ceil (p.from)); i < to; ++i)
                a.spbs[(size_t) i] = p.spb;
    }
    if (h.rounds)
        for (const auto& b : run.blocks)
            for (long long i = b.start; i < b.start + b.length; ++i)
                a.spbs[(size_t) i] = std::max (a.spbs[(size_t) i], b.spb);

    markExempt (h, path, run, a);

    // Where the instrument learns something new: the start, the end, every change, and every
    // break in what the output stands for other than the reported loop's exact wrap.
    a.edges = { 0.0, (double) h.length };
    for (const auto& e : h.events)
        a.edges.push_back ((double) (e.kind == HostEvent::changeTempo ? e.at - h.ahead : e.at));
    for (const auto& p : a.music)
    {
        if (! p.exactStart)
            a.edges.push_back (p.from);
        if (! p.exactEnd)
            a.edges.push_back (p.to);
    }
    std::sort (a.edges.begin(), a.edges.end());

    a.nearEdge.assign ((size_t) h.length, 0);
    const auto markNear = [&a, &h] (double from, double to)
    {
        for (auto i = std::max (0LL, (long long) std::floor (from)); (double) i <= to && i < h.length; ++i)
            a.nearEdge[(size_t) i] = 1;
    };
    for (const double e : a.edges)
    {
        const double within = a.edgeWidthAt (e) + a.toleranceAt (e);
        markNear (e - within, e + within);
    }
    for (const auto& b : a.bends)
        markNear (b.at - a.toleranceAt (b.at), b.until + a.toleranceAt (b.until));

    const auto bendAt = [&a] (double x) -> const Bend*
    {
        for (const auto& b : a.bends)
            if (x >= b.at - edgeSamples && x <= b.until + edgeSamples)
                return &b;
        return nullptr;
    };

    // Where the host relocates or changes its loop, the instrument learns of it from the block
    // reported there, whose report tells where its first sample stands: a step at or after that
    // position (read as the music stands against the report) sounds on that sample, or as far
    // after it as the report's rounding puts it.
    std::vector<long long> changes;
    for (const auto& e : h.events)
        if (e.kind != HostEvent::changeTempo)
            changes.push_back (e.at);
    const auto changeDecides = [&] (const Piece& p, double x, double t) -> long long
    {
        const double width = std::max (1.0, a.edgeWidthAt (x));
        const auto c = std::lower_bound (changes.begin(), changes.end(), (long long) std::floor (x - width));
        if (c == changes.end())
            return -1;
        const auto e = *c;
        if ((double) e > x + edgeSamples || (double) e + width <= x || (double) e >= p.to || (double) e < p.from
            || a.nearAnEdge (x, (double) e))
            return -1;
        const Block& b = blockAt (run, e);
        const double music = p.position + ((double) e - p.from) / p.spb;
        return b.start == e && t - music + b.position >= b.reported ? e : -1;
    };

    for (const auto& p : a.music)
    {
        if (p.to <= 0.0 || p.from >= (double) h.length)
            continue;
        const double xa = std::max (p.from, 0.0), xb = std::min (p.to, (double) h.length);
        const bool exactA = xa == p.from && p.exactStart, exactB = xb == p.to && p.exactEnd;
        const double pa = xa == p.from ? p.position : p.position + (xa - p.from) / p.spb;
        const double pb = xb == p.to ? p.end : p.position + (xb - p.from) / p.spb;
        const double lo = pa - (exactA ? onLoopEdge : a.edgeWidthAt (xa)) / p.spb;
        const double hi = exactB ? pb - onLoopEdge / p.spb : pb + a.edgeWidthAt (xb) / p.spb;

        forEachHit (h.pattern, lo, hi,
                    [&] (double t, int note, int channel, int velocity, double gate)
                    {
                        double x = exactA ? std::max (xa, xa + (t - pa) * p.spb) : xa + (t - pa) * p.spb;
                        const Bend* bend = bendAt (x);
                        bool optional = x < xa || x >= xb || bend != nullptr;
                        if (! optional && a.nearAnEdge (x))
                        {
                            const long long first = changeDecides (p, x, t);
                            optional = first < 0;
                            x = std::max (x, (double) first);
                        }
                        if (! optional && (x < 0.0 || x >= (double) h.length))
                            return;
                        const auto sample = std::clamp ((long long) std::floor (x), 0LL, h.length - 1);
                        a.expected.push_back (
                            { x, sample, note, channel, velocity, gate, t, optional, a.toleranceAt (x) });
                    });
    }

    // Where the reading of a block with a tempo change inside puts the steps after the change:
    // on from the music where the change comes, wrapped at the loop that block reports, up to
    // the position read at its end or the host's there, whichever is further. Past the block's
    // end they can sound no earlier than the next block's start, and not at all if the
    // instrument takes that block for a relocation.
    for (const auto& b : a.bends)
    {
        const auto piece = std::find_if (a.music.begin(), a.music.end(),
                                         [&b] (const Piece& p) { return p.from <= b.at && b.at < p.to; });
        if (piece == a.music.end())
            continue;
        const Loop loop = blockAt (run, b.start).loop;
        double m = piece->position + (b.at - piece->from) / piece->spb;
        double u = b.position + path.beatsBetween ((double) (b.start + h.ahead), b.at + (double) h.ahead);
        const double readEnd = b.readEnd;
        const double hostEnd =
            b.position + path.beatsBetween ((double) (b.start + h.ahead), (double) (b.end + h.ahead));
        const double read = std::max (readEnd, hostEnd);
        const bool bound = h.reportsLoop && loop.on && m < loop.end;

        // Those the next block plays at its start lie on the loop it reports, which may have
        // moved: they may sound as if the loop did not wrap.
        if (bound && hostEnd > readEnd)
            forEachHit (h.pattern, m + (readEnd - u), m + (hostEnd - u),
                        [&] (double t, int note, int channel, int velocity, double gate)
                        {
                            a.expected.push_back ({ (double) b.end, std::min (b.end, h.length - 1), note, channel,
                                                    velocity, gate, t, true, a.toleranceAt ((double) b.end) });
                        });

        for (double lo = m - edgeSamples / b.spb; u < read; lo = m - onLoopEdge / b.spb)
        {
            double to = m + (read - u);
            const bool wraps = bound && to > loop.end;
            if (wraps)
                to = loop.end - onLoopEdge / b.spb;
            forEachHit (h.pattern, lo, to,
                        [&] (double t, int note, int channel, int velocity, double gate)
                        {
                            const double x = (double) b.start + (u + (t - m) - b.reported) * b.spb;
                            const double reach = a.toleranceAt (std::min (x, (double) b.end));
                            const double at = std::min (x, (double) b.end);
                            const auto sample = std::clamp ((long long) std::floor (at), 0LL, h.length - 1);
                            const bool optional = x >= (double) b.end - reach || b.afterAnother;
                            a.expected.push_back ({ at, sample, note, channel, velocity, gate, t, optional, reach });
                        });
            if (! wraps)
                break;
            u += loop.end - m;
            m = loop.start;
        }
    }

    a.happenings.push_back ({ 0.0, "the start", "the start" });
    for (const auto& e : h.events)
        a.happenings.push_back ({ (double) (e.kind == HostEvent::changeTempo ? e.at - h.ahead : e.at), e.what,
                                  describe (e) });
    for (const auto& s : path.stretches)
        if (s.afterWrap)
            a.happenings.push_back ({ s.from - (h.reportsLoop ? h.ahead : 0), "the transport's wrap",
                                      "the transport's wrap" });
    std::stable_sort (a.happenings.begin(), a.happenings.end(),
                      [] (const Happening& l, const Happening& r) { return l.x < r.x; });
    return a;
}

//==============================================================================
// Holding what was played to it.

// What happened last before a sample, and what comes next if it is close.
std::string contextOf (const Analysis& a, long long sample, std::string& label)
{
    const auto after = std::upper_bound (a.happenings.begin(), a.happenings.end(),
                                         (double) sample + a.toleranceAt ((double) sample),
                                         [] (double x, const Happening& h) { return x < h.x; });
    std::ostringstream s;
    if (after != a.happenings.begin())
    {
        const auto& last = *(after - 1);
        s << (long long) std::floor ((double) sample - last.x) << " samples after " << last.details;
        label = last.what;
    }
    if (after != a.happenings.end() && after->x - (double) sample < 2048.0)
        s << ", " << (long long) std::ceil (after->x - (double) sample) << " samples before " << after->details;
    return s.str();
}

std::string blockText (const Run& run, long long sample)
{
    const Block& b = blockAt (run, sample);
    std::ostringstream s;
    s.precision (10);
    s << "block " << b.start << "+" << b.length << " reported " << b.reported;
    if (b.loop.on)
        s << " loop " << b.loop.start << ".." << b.loop.end;
    return s.str();
}

std::string noteText (const Onset& o)
{
    return "note " + std::to_string (o.note) + " ch " + std::to_string (o.channel) + " vel "
         + std::to_string (o.velocity) + " at sample " + std::to_string (o.sample);
}

// Pairs onsets of `a` with onsets of `b` of the same note, channel and velocity within the
// reach of the one of `a`, one to one, as many as can be, and among those pairings one that
// leaves no required onset of `a` out where any does. Each onset of `a` in turn, the required
// ones first, takes a free partner in reach, or one whose onset of `a` can move on to another
// (a path of such moves, as long as it takes): a required onset whose reach is wide must not
// keep an optional one's only partner while its own stays unpaired.
void pairOnsets (const std::vector<Onset>& a, const std::vector<Onset>& b, std::vector<int>& ofA, std::vector<int>& ofB)
{
    ofA.assign (a.size(), -1);
    ofB.assign (b.size(), -1);
    const auto before = [] (const Onset& l, const Onset& r)
    { return l.key() != r.key() ? l.key() < r.key() : l.x < r.x; };
    const auto order = [&before] (const std::vector<Onset>& v)
    {
        std::vector<int> o (v.size());
        for (size_t k = 0; k < v.size(); ++k)
            o[k] = (int) k;
        std::sort (o.begin(), o.end(), [&v, &before] (int l, int r) { return before (v[(size_t) l], v[(size_t) r]); });
        return o;
    };
    const auto oa = order (a), ob = order (b);

    // The partners in reach of an onset of `a`, earliest first: a range of `ob`.
    const auto inReach = [&] (int i)
    {
        const Onset& x = a[(size_t) i];
        Onset lo = x, hi = x;
        lo.x -= x.reach;
        hi.x += x.reach;
        const auto less = [&b, &before] (int j, const Onset& v) { return before (b[(size_t) j], v); };
        const auto first = std::lower_bound (ob.begin(), ob.end(), lo, less);
        auto last = first;
        while (last != ob.end() && b[(size_t) *last].key() == x.key() && b[(size_t) *last].x <= hi.x)
            ++last;
        return std::make_pair (first, last);
    };

    std::vector<int> visited (b.size(), -1);
    int round = 0;
    const auto pair = [&] (auto&& self, int i) -> bool
    {
        const auto [first, last] = inReach (i);
        for (auto k = first; k != last; ++k)
            if (ofB[(size_t) *k] < 0)
            {
                ofB[(size_t) *k] = i;
                ofA[(size_t) i] = *k;
                return true;
            }
        for (auto k = first; k != last; ++k)
        {
            const int j = *k;
            if (visited[(size_t) j] == round)
                continue;
            visited[(size_t) j] = round;
            if (self (self, ofB[(size_t) j]))
            {
                ofB[(size_t) j] = i;
                ofA[(size_t) i] = j;
                return true;
            }
        }
        return false;
    };

    for (const bool optional : { false, true })
        for (const int i : oa)
            if (a[(size_t) i].optional == optional)
            {
                ++round;
                pair (pair, i);
            }
}

std::vector<Onset> onsetsOf (const Run& run)
{
    std::vector<Onset> v;
    for (const auto& e : run.heard)
        if (e.kind == Event::noteOn)
            v.push_back ({ (double) e.sample, e.sample, e.note, e.channel, e.velocity, 0.0, 0.0, false });
    return v;
}

struct Checker
{
    const Host& h;
    const Run& run;
    const Analysis& a;
    std::vector<Finding> findings;
    long long checkedOnsets { 0 }; // the onsets it requires, and looks for

    void add (const std::string& kind, long long sample, const std::string& text)
    {
        std::string label;
        const std::string context = contextOf (a, sample, label);
        findings.push_back ({ kind + ", after " + label, sample, text, context });
    }

    bool checks (long long sample) const { return a.exempt[(size_t) std::min (sample, h.length - 1)] == checked; }

    void checkAll()
    {
        for (const auto& [sample, text] : run.faults)
            add ("block", sample, text);

        const auto heard = onsetsOf (run);
        std::vector<int> ofExpected, ofHeard;
        pairOnsets (a.expected, heard, ofExpected, ofHeard);
        checkOnsets (heard, ofExpected, ofHeard);
        checkLengths (heard, ofHeard);
    }

    // Each expected onset heard within the tolerance, and nothing else.
    void checkOnsets (const std::vector<Onset>& heard, const std::vector<int>& ofExpected,
                      const std::vector<int>& ofHeard)
    {
        for (size_t k = 0; k < a.expected.size(); ++k)
        {
            const Onset& e = a.expected[k];
            if (e.optional || ! checks (e.sample))
                continue;
            ++checkedOnsets;
            if (ofExpected[k] < 0)
                add ("missing", e.sample, "missing " + noteText (e) + " (beat " + beats (e.position) + ", "
                                              + blockText (run, e.sample) + ")");
        }
        // Rounded, the instrument may take the host to reach the loop's end just before a change
        // that in fact came first.
        for (size_t k = 0; k < heard.size(); ++k)
        {
            const Onset& o = heard[k];
            if (ofHeard[k] < 0 && checks (o.sample) && ! (h.rounds && a.nearAnEdge (o.x)))
                add ("extra", o.sample, "extra " + noteText (o) + " (output at beat "
                                            + beats (a.positions[(size_t) std::min (o.sample, h.length - 1)]) + ", "
                                            + blockText (run, o.sample) + ")");
        }
    }

    // Every note ends, none outlasts its gate at the slowest tempo, and one during which nothing
    // happens lasts its gate. A note-off ends the earliest note of its number still sounding. A
    // note's start and end are each read against a reported position: rounded, each may be off by
    // half the rounding, twice where a jump back carries the note over.
    void checkLengths (const std::vector<Onset>& heard, const std::vector<int>& ofHeard)
    {
        std::vector<std::deque<size_t>> sounding (128);
        std::vector<std::vector<long long>> starts (128);
        std::vector<long long> endOf (heard.size(), -1);
        size_t on = 0;
        for (const auto& e : run.heard)
        {
            auto& notes = sounding[(size_t) e.note];
            if (e.kind == Event::noteOn)
            {
                notes.push_back (on++);
                starts[(size_t) e.note].push_back (e.sample);
            }
            else if (e.kind == Event::noteOff && notes.empty())
                add ("stray note-off", e.sample, "note-off of note " + std::to_string (e.note) + " at sample "
                                                     + std::to_string (e.sample) + " while it does not sound");
            else if (e.kind == Event::noteOff)
            {
                endOf[notes.front()] = e.sample;
                notes.pop_front();
            }
            else
                for (auto& n : sounding)
                {
                    for (const size_t k : n)
                        endOf[k] = e.sample;
                    n.clear();
                }
        }

        // A tempo change reaches the positions the host reports where it reaches the music.
        std::vector<double> changes;
        for (const auto& e : h.events)
            changes.push_back ((double) (e.kind == HostEvent::changeTempo ? e.at - h.ahead : e.at));
        changes.push_back ((double) h.length);
        std::sort (changes.begin(), changes.end());

        const auto longest = longestGates (h.pattern);
        const double slowestSlack = h.rounds ? 2.0 * roundingBeats * a.slowestSpb : 0.0;
        for (size_t k = 0; k < heard.size(); ++k)
        {
            const Onset& o = heard[k];
            if (endOf[k] < 0)
            {
                add ("hanging note", o.sample, noteText (o) + " never ends");
                continue;
            }
            const long long length = endOf[k] - o.sample;
            double most = longest[(size_t) o.note] * a.slowestSpb + 2.0 + slowestSlack;
            for (const auto& b : a.bends)
                if (o.sample < b.end && (double) endOf[k] > b.at)
                    most += b.late;
            for (const auto& j : a.blurred)
                if (o.sample < j.at && endOf[k] >= j.at)
                    most += j.late;

            // A note sounding across a jump keeps the samples it had left, counted in beats at
            // the tempo reported there: a slower tempo after that draws them out. Each such count
            // is read against a rounded report, once more.
            for (const Block* j : a.jumps)
                if (o.sample < j->start && endOf[k] >= j->start)
                    most += longest[(size_t) o.note] * a.slowestSpb * (a.slowestSpb / j->spb - 1.0)
                          + 0.5 * slowestSlack;
            if ((double) length > most)
                add ("note too long", o.sample,
                     noteText (o) + " lasts " + std::to_string (length) + " samples, more than " + beats (most));

            const int partner = ofHeard[k];
            if (partner < 0 || a.expected[(size_t) partner].optional)
                continue;
            const double gate = a.expected[(size_t) partner].gateBeats * blockAt (run, o.sample).spb;
            const double until = (double) o.sample + gate + a.toleranceAt ((double) o.sample);
            if (until >= (double) h.length)
                continue;
            const double slack = 2.0 * (std::max (a.toleranceAt ((double) o.sample), a.toleranceAt (until)) - 1.0);
            const auto change = std::upper_bound (changes.begin(), changes.end(), (double) o.sample);
            bool quiet = change == changes.end() || *change > until;
            for (const auto& b : a.bends)
                quiet = quiet
                     && ! ((double) o.sample <= (double) b.end + b.late + slack + 1.0 && until >= b.at - slack - 1.0);
            for (long long i = o.sample; quiet && (double) i <= until; ++i)
                quiet = a.exempt[(size_t) i] == checked;
            const auto& ons = starts[(size_t) o.note];
            const auto others = std::upper_bound (ons.begin(), ons.end(), (long long) until)
                              - std::lower_bound (ons.begin(), ons.end(), o.sample);
            if (quiet && others == 1 && std::abs ((double) length - gate) > 1.0 + slack)
                add ("note length off its gate", o.sample,
                     noteText (o) + " lasts " + std::to_string (length) + " samples, its gate is " + beats (gate));
        }
    }
};

std::vector<Finding> check (const Host& h, const Run& run, const Analysis& a, long long& checkedOnsets)
{
    Checker c { h, run, a, {} };
    c.checkAll();
    std::stable_sort (c.findings.begin(), c.findings.end(),
                      [] (const Finding& l, const Finding& r) { return l.sample < r.sample; });
    checkedOnsets = c.checkedOnsets;
    return c.findings;
}

// The two runs play the same onsets wherever both know what to play and stand for the same
// positions (a host that runs its blocks past a loop it does not report has each block stand for
// positions past the loop's end as far as that block goes).
std::vector<Finding> compareRuns (const Host& h, const Run& one, const Analysis& a, const Run& two,
                                  const Analysis& b)
{
    std::vector<Finding> findings;
    const auto compared = [&] (long long sample)
    {
        const auto i = (size_t) std::min (sample, h.length - 1);
        return a.exempt[i] == checked && b.exempt[i] == checked && ! a.nearEdge[i] && ! b.nearEdge[i]
            && std::abs (a.positions[i] - b.positions[i]) < 1.0e-7;
    };

    auto first = onsetsOf (one), second = onsetsOf (two);
    for (auto* v : { &first, &second })
        for (auto& o : *v)
            o.reach = std::max (a.toleranceAt (o.x), b.toleranceAt (o.x));
    std::vector<int> ofFirst, ofSecond;
    pairOnsets (first, second, ofFirst, ofSecond);
    const auto report = [&] (const std::vector<Onset>& v, const std::vector<int>& partners, const char* which)
    {
        for (size_t k = 0; k < v.size(); ++k)
            if (partners[k] < 0 && compared (v[k].sample))
            {
                std::string label;
                const std::string context = contextOf (a, v[k].sample, label);
                findings.push_back ({ "blocks differ, after " + label, v[k].sample,
                                      std::string ("only the ") + which + " blocks play " + noteText (v[k]), context });
            }
    };
    report (first, ofFirst, "first");
    report (second, ofSecond, "second");
    return findings;
}

struct Outcome
{
    std::vector<Finding> findings;
    long long checkedOnsets { 0 };
    std::string report;
};

Outcome checkHost (const Host& h)
{
    const TransportPath path = transportPath (h, (double) (h.length + h.ahead + 2));
    const Run one = play (h, path, h.seed * 2 + 0x5EED0001ull);
    const Run two = play (h, path, h.seed * 2 + 0x5EED0002ull);
    const Analysis a = analyse (h, path, one), b = analyse (h, path, two);

    Outcome out;
    long long checkedOne = 0, checkedTwo = 0;
    out.findings = check (h, one, a, checkedOne);
    for (auto f : check (h, two, b, checkedTwo))
    {
        f.text = "(second blocks) " + f.text;
        out.findings.push_back (f);
    }
    for (const auto& f : compareRuns (h, one, a, two, b))
        out.findings.push_back (f);
    out.checkedOnsets = std::min (checkedOne, checkedTwo);
    if (! out.findings.empty())
    {
        std::ostringstream s;
        s << describe (h) << "  " << out.findings.size() << " findings, " << checkedOne
          << " onsets checked; the first:\n";
        for (size_t k = 0; k < out.findings.size() && k < 6; ++k)
            s << "    " << out.findings[k].text << "; " << out.findings[k].context << "\n";
        s << "  (again: KLONKAR_HOST_MODEL_SEEDS=" << h.seed << ":1)\n";
        out.report = s.str();
    }
    return out;
}

std::pair<uint64_t, uint64_t> seedRange()
{
    if (const char* v = std::getenv ("KLONKAR_HOST_MODEL_SEEDS"))
    {
        const std::string s (v);
        const auto colon = s.find (':');
        if (colon != std::string::npos)
            return { std::stoull (s.substr (0, colon)), std::stoull (s.substr (colon + 1)) };
    }
    return { 1, 300 };
}
} // namespace

TEST (SequencerHostModel, EveryHostIsFollowedSampleForSample)
{
    const auto [first, count] = seedRange();
    std::map<std::string, std::vector<uint64_t>> kinds;
    std::vector<uint64_t> failed;

    for (uint64_t seed = first; seed < first + count; ++seed)
    {
        const Outcome o = checkHost (makeHost (seed));
        if (o.findings.empty())
            continue;

        std::set<std::string> found;
        for (const auto& f : o.findings)
            found.insert (f.kind);
        for (const auto& k : found)
            kinds[k].push_back (seed);
        if (failed.size() < 12)
            ADD_FAILURE() << o.report;
        failed.push_back (seed);
    }

    if (! failed.empty())
    {
        std::ostringstream s;
        s << failed.size() << " of " << count << " hosts failed. Hosts by what failed (the first seeds):\n";
        for (const auto& [kind, seeds] : kinds)
        {
            s << "  " << seeds.size() << "  " << kind << ":";
            for (size_t k = 0; k < seeds.size() && k < 8; ++k)
                s << " " << seeds[k];
            s << "\n";
        }
        ADD_FAILURE() << s.str();
    }
}

TEST (SequencerHostModel, HoldsTheInstrumentToMostOnsetsOfMostHosts)
{
    // Whatever hosts the other test plays: a model that excuses the instrument from the onsets it
    // should check, or checks none, passes every host. Of the first hundred, some leave few onsets
    // to check (short, sparse, or mostly what no rule can tell), not many.
    constexpr uint64_t count = 100;
    uint64_t thin = 0;
    for (uint64_t seed = 1; seed <= count; ++seed)
        thin += checkHost (makeHost (seed)).checkedOnsets < 20 ? 1 : 0;
    EXPECT_LT (thin * 4, count) << thin << " of " << count << " hosts checked fewer than 20 onsets";
}
