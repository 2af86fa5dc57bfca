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

    int key() const { return (note * 32 + channel) * 128 + velocity; }
};

// Output samples whose onsets the instrument cannot know.
enum Exempt : uint8_t
{
    checked,
    hiddenByRunAhead, // a change the host reports only later reaches the music here
    wrapStillToCome   // reported past the loop's end while the transport has yet to wrap there
};

// A host that runs ahead and changes its tempo at a block's start moves the position it reports
// by the run-ahead measured at the new tempo less at the old one. The instrument cannot tell that
// from a host that rounds its positions or changed the tempo inside the last block. Moved on, the
// steps it skipped (heard in the samples the run-ahead hid) may sound at the change or not at
// all; moved back, the steps it already played may sound again or not. A note sounding across
// the change may end that much later.
struct TempoJump
{
    long long at { 0 };
    double from { 0.0 }, to { 0.0 }; // where the last block's report ran to, and the new report
    double spb { 24000.0 };          // at the new tempo

    double samples() const { return std::abs (to - from) * spb; }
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
    std::vector<TempoJump> tempoJumps;
    std::vector<uint8_t> exempt;
    std::vector<double> edges;     // where the instrument learns something new, sorted
    std::vector<uint8_t> nearEdge; // within the tolerance of an edge or of a tempo jump's reach
    std::vector<Onset> expected;
    std::vector<Happening> happenings;
    double tolerance { 1.0 }; // samples
    double edgeWidth { edgeSamples };
    double slowestSpb { 0.0 };
    long long checkedOnsets { 0 };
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

// With the loop reported, sample i is heard at the transport's position `ahead` samples later,
// wrapped as the transport wraps. Without it the instrument cannot know the host wraps: each block
// stands for the position the host reported, on from there.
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
        const double to = (double) (b.start + b.length);
        if (! pieces.empty() && pieces.back().to == (double) b.start && pieces.back().spb == b.spb
            && std::abs (pieces.back().end - b.position) < 1.0e-9)
        {
            auto& p = pieces.back();
            p.to = to;
            p.end = p.position + (to - p.from) / p.spb;
            continue;
        }
        pieces.push_back ({ (double) b.start, to, b.position, b.position + b.length / b.spb, b.spb, false, false });
    }
    return pieces;
}

std::vector<TempoJump> tempoJumpsOf (const Host& h, const Run& run)
{
    std::vector<TempoJump> jumps;
    for (size_t k = 1; h.ahead > 0 && k < run.blocks.size(); ++k)
    {
        const Block& before = run.blocks[k - 1];
        const Block& b = run.blocks[k];
        const bool tempoChange = std::any_of (h.events.begin(), h.events.end(), [&b] (const HostEvent& e)
                                              { return e.at == b.start && e.kind == HostEvent::changeTempo; });
        if (tempoChange && ! b.fresh)
            jumps.push_back ({ b.start, before.position + before.length / before.spb, b.position, b.spb });
    }
    return jumps;
}

void markExempt (const Host& h, const TransportPath& path, const Run& run, Analysis& a)
{
    a.exempt.assign ((size_t) h.length, checked);

    // A change at sample e reaches the music `ahead` samples before the host reports it.
    if (h.reportsLoop)
        for (const auto& e : h.events)
            for (long long i = std::max (0LL, e.at - h.ahead); i < e.at; ++i)
                a.exempt[(size_t) i] = hiddenByRunAhead;

    // After a start, relocation or loop change reported at or past the loop's end while the
    // transport is still before it, the instrument plays on as if it will not wrap: until the end
    // of the first block the host reports after its transport has wrapped. A tempo change under
    // run-ahead moves the reported position, so it may look like a relocation too.
    bool waiting = false;
    double wrapAt = 0.0;
    for (const auto& b : run.blocks)
    {
        const bool ahead = h.reportsLoop && b.loop.on && b.reported >= b.loop.end && b.transport < b.loop.end;
        const bool tempoJump = std::any_of (a.tempoJumps.begin(), a.tempoJumps.end(),
                                            [&b] (const TempoJump& j) { return j.at == b.start; });
        if (b.fresh || (tempoJump && ahead && ! waiting))
        {
            waiting = ahead;
            wrapAt = path.nextWrapAfter ((double) b.start);
            if (wrapAt < 0.0)
                wrapAt = 1.0e300;
        }
        if (! waiting)
            continue;
        for (long long i = b.start; i < b.start + b.length; ++i)
            a.exempt[(size_t) i] = wrapStillToCome;
        if ((double) b.start >= wrapAt)
            waiting = false;
    }
}

bool nearAny (const std::vector<double>& sorted, double x, double within)
{
    const auto it = std::lower_bound (sorted.begin(), sorted.end(), x - within);
    return it != sorted.end() && *it <= x + within;
}

Analysis analyse (const Host& h, const TransportPath& path, const Run& run)
{
    Analysis a;
    a.music = musicOf (h, path, run);
    a.tempoJumps = tempoJumpsOf (h, run);

    // Rounded positions move a step by up to half the rounding each time the instrument reads one.
    a.slowestSpb = h.samplesPerBeat (h.bpm);
    for (const auto& e : h.events)
        if (e.kind == HostEvent::changeTempo)
            a.slowestSpb = std::max (a.slowestSpb, h.samplesPerBeat (e.bpm));
    a.tolerance = 1.0 + (h.rounds ? roundingBeats * a.slowestSpb : 0.0);
    a.edgeWidth = edgeSamples + (h.rounds ? 0.5 * roundingBeats * a.slowestSpb : 0.0);
    const double edgeWidth = a.edgeWidth;

    a.positions.assign ((size_t) h.length, 0.0);
    for (const auto& p : a.music)
        for (auto i = (long long) std::max (0.0, std::ceil (p.from)); i < (long long) std::ceil (p.to) && i < h.length;
             ++i)
            a.positions[(size_t) i] = p.position + ((double) i - p.from) / p.spb;

    markExempt (h, path, run, a);

    // Where the instrument learns something new: the start, the end, every change, and every
    // break in what the output stands for other than the reported loop's exact wrap.
    a.edges = { 0.0, (double) h.length };
    for (const auto& e : h.events)
        a.edges.push_back ((double) e.at);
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
        markNear (e - edgeWidth - a.tolerance, e + edgeWidth + a.tolerance);
    for (const auto& j : a.tempoJumps)
        markNear ((double) j.at, (double) j.at + j.samples() + a.tolerance);

    const auto replayable = [&a] (double x)
    {
        return std::any_of (a.tempoJumps.begin(), a.tempoJumps.end(), [&a, x] (const TempoJump& j)
                            { return j.to < j.from && x >= (double) j.at - a.tolerance
                                  && x <= (double) j.at + j.samples() + a.tolerance; });
    };

    for (const auto& p : a.music)
    {
        if (p.to <= 0.0 || p.from >= (double) h.length)
            continue;
        const double xa = std::max (p.from, 0.0), xb = std::min (p.to, (double) h.length);
        const bool exactA = xa == p.from && p.exactStart, exactB = xb == p.to && p.exactEnd;
        const double pa = xa == p.from ? p.position : p.position + (xa - p.from) / p.spb;
        const double pb = xb == p.to ? p.end : p.position + (xb - p.from) / p.spb;
        const double lo = pa - (exactA ? onLoopEdge : edgeWidth) / p.spb;
        const double hi = exactB ? pb - onLoopEdge / p.spb : pb + edgeWidth / p.spb;

        forEachHit (h.pattern, lo, hi,
                    [&] (double t, int note, int channel, int velocity, double gate)
                    {
                        const double x = exactA ? std::max (xa, xa + (t - pa) * p.spb) : xa + (t - pa) * p.spb;
                        const bool optional = x < xa || x >= xb || nearAny (a.edges, x, edgeWidth) || replayable (x);
                        if (! optional && (x < 0.0 || x >= (double) h.length))
                            return;
                        const auto sample = std::clamp ((long long) std::floor (x), 0LL, h.length - 1);
                        a.expected.push_back ({ x, sample, note, channel, velocity, gate, t, optional });
                        if (! optional && a.exempt[(size_t) sample] == checked)
                            ++a.checkedOnsets;
                    });
    }

    // The steps a forward jump skipped may sound at the change: with the loop reported, those the
    // samples the run-ahead hid stand for; without it, those between the two reports.
    const size_t counted = a.expected.size();
    for (const auto& j : a.tempoJumps)
    {
        if (j.to <= j.from)
            continue;
        const auto late = [&a, &j] (Onset o)
        {
            o.x = (double) j.at;
            o.sample = j.at;
            o.optional = true;
            a.expected.push_back (o);
        };
        if (h.reportsLoop)
        {
            for (size_t k = 0; k < counted; ++k)
                if (a.expected[k].x >= (double) j.at - j.samples() - a.tolerance && a.expected[k].x < (double) j.at)
                    late (a.expected[k]);
        }
        else
            forEachHit (h.pattern, j.from - edgeWidth / j.spb, j.to + edgeWidth / j.spb,
                        [&late] (double t, int note, int channel, int velocity, double gate)
                        { late ({ 0.0, 0, note, channel, velocity, gate, t, true }); });
    }

    a.happenings.push_back ({ 0.0, "the start", "the start" });
    for (const auto& e : h.events)
        a.happenings.push_back ({ (double) e.at, e.what, describe (e) });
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
    const auto after = std::upper_bound (a.happenings.begin(), a.happenings.end(), (double) sample + a.tolerance,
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

const Block& blockAt (const Run& run, long long sample)
{
    const auto b = std::upper_bound (run.blocks.begin(), run.blocks.end(), sample,
                                     [] (long long x, const Block& bl) { return x < bl.start; });
    return b == run.blocks.begin() ? *b : *(b - 1);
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

// Pairs onsets of `a` with onsets of `b` of the same note, channel and velocity within
// `tolerance` samples, one to one: the required onsets of `a` first, each in turn with the
// earliest free partner in reach (which pairs as many as can be), then its optional ones.
void pairOnsets (const std::vector<Onset>& a, const std::vector<Onset>& b, double tolerance, std::vector<int>& ofA,
                 std::vector<int>& ofB)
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

    for (const bool optional : { false, true })
        for (const int i : oa)
        {
            const Onset& x = a[(size_t) i];
            if (x.optional != optional)
                continue;
            Onset reach = x;
            reach.x -= tolerance;
            auto k = std::lower_bound (ob.begin(), ob.end(), reach,
                                       [&b, &before] (int j, const Onset& v) { return before (b[(size_t) j], v); });
            for (; k != ob.end() && b[(size_t) *k].key() == x.key() && b[(size_t) *k].x <= x.x + tolerance; ++k)
                if (ofB[(size_t) *k] < 0)
                {
                    ofB[(size_t) *k] = i;
                    ofA[(size_t) i] = *k;
                    break;
                }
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
        pairOnsets (a.expected, heard, a.tolerance, ofExpected, ofHeard);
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
            if (ofExpected[k] < 0 && ! e.optional && checks (e.sample))
                add ("missing", e.sample, "missing " + noteText (e) + " (beat " + beats (e.position) + ", "
                                              + blockText (run, e.sample) + ")");
        }
        // Rounded, the instrument may take the host to reach the loop's end just before a change
        // that in fact came first.
        for (size_t k = 0; k < heard.size(); ++k)
        {
            const Onset& o = heard[k];
            if (ofHeard[k] < 0 && checks (o.sample) && ! (h.rounds && nearAny (a.edges, o.x, a.edgeWidth)))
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

        std::vector<double> changes;
        for (const auto& e : h.events)
            changes.push_back ((double) e.at);
        changes.push_back ((double) h.length);

        const auto longest = longestGates (h.pattern);
        const double slack = 2.0 * (a.tolerance - 1.0);
        for (size_t k = 0; k < heard.size(); ++k)
        {
            const Onset& o = heard[k];
            if (endOf[k] < 0)
            {
                add ("hanging note", o.sample, noteText (o) + " never ends");
                continue;
            }
            const long long length = endOf[k] - o.sample;
            double most = longest[(size_t) o.note] * a.slowestSpb + 2.0 + slack;
            for (const auto& j : a.tempoJumps)
                if (j.at > o.sample && j.at <= endOf[k])
                    most += j.samples();
            if ((double) length > most)
                add ("note too long", o.sample,
                     noteText (o) + " lasts " + std::to_string (length) + " samples, more than " + beats (most));

            const int partner = ofHeard[k];
            if (partner < 0 || a.expected[(size_t) partner].optional)
                continue;
            const double gate = a.expected[(size_t) partner].gateBeats * blockAt (run, o.sample).spb;
            const double until = (double) o.sample + gate + a.tolerance;
            if (until >= (double) h.length)
                continue;
            const auto change = std::upper_bound (changes.begin(), changes.end(), (double) o.sample);
            bool quiet = change == changes.end() || *change > until;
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

std::vector<Finding> check (const Host& h, const Run& run, const Analysis& a)
{
    Checker c { h, run, a, {} };
    c.checkAll();
    std::stable_sort (c.findings.begin(), c.findings.end(),
                      [] (const Finding& l, const Finding& r) { return l.sample < r.sample; });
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

    const auto first = onsetsOf (one), second = onsetsOf (two);
    std::vector<int> ofFirst, ofSecond;
    pairOnsets (first, second, a.tolerance, ofFirst, ofSecond);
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
    out.findings = check (h, one, a);
    for (auto f : check (h, two, b))
    {
        f.text = "(second blocks) " + f.text;
        out.findings.push_back (f);
    }
    for (const auto& f : compareRuns (h, one, a, two, b))
        out.findings.push_back (f);
    out.checkedOnsets = std::min (a.checkedOnsets, b.checkedOnsets);

    if (! out.findings.empty())
    {
        std::ostringstream s;
        s << describe (h) << "  " << out.findings.size() << " findings, " << a.checkedOnsets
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
    uint64_t thin = 0;

    for (uint64_t seed = first; seed < first + count; ++seed)
    {
        const Outcome o = checkHost (makeHost (seed));
        thin += o.checkedOnsets < 20 ? 1 : 0;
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

    // Most hosts leave plenty to check.
    if (count >= 50)
        EXPECT_LT (thin * 10, count) << thin << " of " << count << " hosts checked fewer than 20 onsets";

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
