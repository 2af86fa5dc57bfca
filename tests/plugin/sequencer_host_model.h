#pragma once

// A model of the hosts the sequencer plays under, made from a seed: sample rate, tempo, a
// transport that loops (reported or not, split at its end or run past it), run-ahead, the
// host's sample time, rounded positions, and relocations, loop and tempo changes at set
// samples. The transport depends on the samples played and those changes alone, so one host
// can be played in two different sequences of blocks.
//
// A host that runs ahead renders each block for its transport that many samples later: it
// reports the position its tempo map gives there (counted on from the transport without the
// wraps it has yet to make) and the tempo there. A tempo change thus reaches the positions it
// reports that many samples before it reaches the transport, and may fall inside a block.

#include "plugin/seq/sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hostmodel
{
using namespace klonkar::seq;

// Hosts that round their positions round them to this.
constexpr double roundingBeats = 1.0 / 960.0;

// The largest block a host hands over.
constexpr int maxBlock = 8192;

// The furthest a host runs an instrument ahead of its transport: the latency of what follows
// it on its track, which linear-phase and look-ahead plug-ins make long.
constexpr double maxAheadSeconds = 4.0;

// Only the engine's raw output is used, so a seed plays the same on every standard library.
struct Random
{
    std::mt19937_64 engine;

    explicit Random (uint64_t seed) : engine (seed) {}

    double unit() { return (double) (engine() >> 11) * 0x1.0p-53; }
    double between (double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below (int n) { return (int) (engine() % (uint64_t) n); }
    int from (int lo, int hi) { return lo + below (hi - lo + 1); }
    bool chance (double p) { return unit() < p; }
};

struct Loop
{
    bool on { false };
    double start { 0.0 }, end { 0.0 };
};

// Something the host does at the start of a block.
struct HostEvent
{
    enum Kind : uint8_t
    {
        relocate,
        changeLoop,
        changeTempo
    };

    long long at { 0 }; // the host's sample
    Kind kind { relocate };
    double position { 0.0 };
    Loop loop;
    double bpm { 120.0 };
    std::string what;         // the kind of change, in words
    double transport { 0.0 }; // where the transport was when it came
};

enum class SampleTime
{
    none,
    transport, // the transport's own count: jumps back at a wrap, anywhere at a relocation
    running    // a count that never jumps
};

struct Host
{
    uint64_t seed { 0 };
    double rate { 48000.0 };
    double bpm { 120.0 };
    double start { 0.0 }; // the transport's position at the first sample
    Loop loop;
    int ahead { 0 }; // the host reports positions this many samples ahead of its transport
    bool splits { true };
    bool reportsLoop { true };
    bool rounds { false };
    SampleTime sampleTime { SampleTime::none };
    uint64_t firstSample { 0 };
    long long length { 0 }; // samples played before the host stops
    std::vector<HostEvent> events;
    Pattern pattern;

    double samplesPerBeat (double tempo) const
    {
        return std::max (rate, 1000.0) * 60.0 / std::clamp (tempo, 20.0, 999.0);
    }
};

// A stretch over which the host's transport moves straight on.
struct Stretch
{
    double from { 0.0 }, to { 0.0 }; // transport samples, [from, to); a wrap falls between samples
    double position { 0.0 };         // at `from`
    double end { 0.0 };              // at `to`: exactly the loop's end where it wraps there
    double spb { 24000.0 };
    bool afterWrap { false }; // starts exactly at the loop's start
    bool wrapsAtEnd { false };
    double wrappedLength { 0.0 }; // after a wrap, the length of the loop that wrapped
};

struct TransportPath
{
    std::vector<Stretch> stretches;

    // The last stretch that starts at or before x: a wrap or event on x belongs to what follows.
    size_t indexAt (double x) const
    {
        const auto after = std::upper_bound (stretches.begin(), stretches.end(), x,
                                             [] (double v, const Stretch& s) { return v < s.from; });
        return after == stretches.begin() ? 0 : (size_t) (after - stretches.begin()) - 1;
    }

    const Stretch& at (double x) const { return stretches[indexAt (x)]; }

    double positionAt (long long j) const
    {
        const Stretch& s = at ((double) j);
        return s.position + ((double) j - s.from) / s.spb;
    }

    // The beats the tempo map moves over the transport's samples [a, b), wraps and relocations
    // aside: how far a host that runs ahead of its transport reports past it.
    double beatsBetween (double a, double b) const
    {
        double sum = 0.0;
        for (size_t k = indexAt (a); k < stretches.size() && stretches[k].from < b; ++k)
        {
            const double lo = std::max (a, stretches[k].from), hi = std::min (b, stretches[k].to);
            if (hi > lo)
                sum += (hi - lo) / stretches[k].spb;
        }
        return sum;
    }

    // The transport's sample at which the tempo map has moved `beats` on from sample a.
    double sampleAfter (double a, double beats) const
    {
        for (size_t k = indexAt (a); k < stretches.size(); ++k)
        {
            const Stretch& s = stretches[k];
            const double lo = std::max (a, s.from);
            if (k + 1 == stretches.size() || lo + beats * s.spb <= s.to)
                return lo + beats * s.spb;
            beats -= std::max (0.0, s.to - lo) / s.spb;
        }
        return a;
    }

    // Where the transport next wraps after sample x, or -1.
    double nextWrapAfter (double x) const
    {
        for (size_t k = indexAt (x) + 1; k < stretches.size(); ++k)
            if (stretches[k].afterWrap && stretches[k].from > x)
                return stretches[k].from;
        return -1.0;
    }
};

// The transport from the first sample to `until`: it moves 1/spb beat a sample and, with the loop
// on, wraps where it crosses the loop's end from before it, T = a + (T' - b). A transport at or
// past the end (started, relocated or the loop moved there) plays on.
inline TransportPath transportPath (const Host& h, double until)
{
    TransportPath p;
    double x = 0.0, pos = h.start, spb = h.samplesPerBeat (h.bpm);
    Loop loop = h.loop;
    bool afterWrap = false;
    double wrapped = 0.0;

    for (size_t k = 0;;)
    {
        const bool eventNext = k < h.events.size();
        const double next = eventNext ? (double) h.events[k].at : until;
        if (loop.on && pos < loop.end)
        {
            // A wrap within a rounding error of a sample is on it: the transport reaches the
            // loop's end exactly there.
            double wrap = x + (loop.end - pos) * spb;
            if (std::abs (wrap - std::round (wrap)) < 1.0e-6)
                wrap = std::round (wrap);
            if (wrap <= next)
            {
                p.stretches.push_back ({ x, wrap, pos, loop.end, spb, afterWrap, true, wrapped });
                x = wrap;
                pos = loop.start;
                afterWrap = true;
                wrapped = loop.end - loop.start;
                continue;
            }
        }

        const double end = pos + (next - x) / spb;
        p.stretches.push_back ({ x, next, pos, end, spb, afterWrap, false, wrapped });
        if (! eventNext)
            break;

        const HostEvent& e = h.events[k++];
        x = next;
        pos = end;
        afterWrap = false;
        if (e.kind == HostEvent::relocate)
            pos = e.position;
        else if (e.kind == HostEvent::changeLoop)
            loop = e.loop;
        else
            spb = h.samplesPerBeat (e.bpm);
    }
    return p;
}

inline Loop loopAt (const Host& h, long long sample)
{
    Loop loop = h.loop;
    for (const auto& e : h.events)
        if (e.at <= sample && e.kind == HostEvent::changeLoop)
            loop = e.loop;
    return loop;
}

// The tempo in force at the host's sample (a change on it counts).
inline double tempoAt (const Host& h, long long sample)
{
    double bpm = h.bpm;
    for (const auto& e : h.events)
        if (e.at <= sample && e.kind == HostEvent::changeTempo)
            bpm = e.bpm;
    return bpm;
}

//==============================================================================
// Making a host from a seed.

inline double randomTempo (Random& r)
{
    const double u = r.unit();
    if (u < 0.7)
        return r.between (60.0, 200.0);
    if (u < 0.8)
        return r.between (20.0, 60.0);
    if (u < 0.9)
        return r.between (200.0, 999.0);
    return u < 0.95 ? 20.0 : 999.0;
}

// A host that rounds its positions keeps its loop on the same grid.
inline Loop makeLoop (double start, double end, bool rounds)
{
    const auto grid = [rounds] (double v) { return rounds ? std::round (v * 960.0) / 960.0 : v; };
    Loop l { true, grid (start), grid (std::max (end, start + 0.125)) };

    // No shorter than the shortest loop the sequencer wraps at, whatever the subtraction rounds to.
    while (l.end - l.start < 0.125)
        l.end = rounds ? l.end + roundingBeats : std::nextafter (l.end, 1.0e9);
    return l;
}

inline Loop randomLoop (Random& r, double around, bool rounds)
{
    double length = 0.0;
    const double u = r.unit();
    if (u < 0.25)
        length = r.between (0.125, 1.0);
    else if (u < 0.55)
        length = (double) r.from (1, 16);
    else if (u < 0.75)
        length = r.from (1, 32) * 0.125;
    else
        length = r.between (1.0, 32.0);

    double start = std::max (0.0, around + r.between (-8.0, 8.0));
    if (r.chance (0.5))
        start = std::round (start * 4.0) / 4.0;
    return makeLoop (start, start + length, rounds);
}

inline Pattern randomPattern (Random& r)
{
    Pattern p;
    for (auto& lane : p.lanes)
    {
        lane.rate = r.below (numRates);
        lane.length = r.chance (0.4) ? 16 : r.from (1, 32);
        const double density = r.between (0.15, 0.8);
        for (auto& s : lane.steps)
        {
            s = Step {};
            s.on = r.chance (density) ? (r.chance (0.02) ? 2 : 1) : 0;
            s.corner = (uint8_t) r.below (5);
            s.pitch = (int8_t) (r.chance (0.7) ? 0 : r.from (-12, 12));
            s.velocity = (uint8_t) r.from (1, 127);
            s.chance = r.chance (0.9) ? 100 : 0;
            s.ratchet = (uint8_t) (r.chance (0.6) ? 1 : r.from (1, 4));
        }
    }
    p.swing = r.chance (0.5) ? 0.0f : (float) r.unit();
    p.gate = (float) (r.chance (0.1) ? r.between (0.0, 0.05) : r.unit());
    return p;
}

inline double startPosition (Random& r, const Loop& loop, double spb)
{
    const double u = r.unit();
    if (! loop.on || u < 0.2)
        return r.between (0.0, 64.0);
    if (u < 0.5)
        return loop.start + r.unit() * (loop.end - loop.start);
    if (u < 0.6)
        return loop.start;
    if (u < 0.7)
        return std::max (0.0, loop.start - r.between (0.0, 4.0));
    if (u < 0.85)
        return loop.end + r.from (0, 8) / spb; // at or a few samples past its end
    return loop.end - r.from (1, 300) / spb;
}

inline std::string beats (double v)
{
    std::ostringstream s;
    s.precision (10);
    s << v;
    return s.str();
}

// A relocation no instrument could tell from a continuation or from the loop's wrap: the host
// moved by about as little as hosts round their positions by; or forward by whole lengths of the
// loop it plays, reported or not, within a block of its transport's wrap (to where it would stand
// had it not wrapped: the block before may have started before the wrap and been read on past the
// loop's end). A jump back by whole lengths of the loop it reports may look like its own wraps
// too, but whether it does depends on the block before it: the oracle tells (see blurredOf).
inline bool looksLikeNoRelocation (const TransportPath& path, long long at, double from, double to, const Loop& playing,
                                   double spb)
{
    const double slack = std::max (1.0 / 60.0, 256.0 / spb);
    if (std::abs (to - from) <= slack)
        return true;
    if (! playing.on || to < from)
        return false;
    const double length = playing.end - playing.start;
    const double loops = std::round ((to - from) / length);
    if (loops < 1.0 || std::abs ((to - from) - loops * length) > slack)
        return false;
    const double wrap = path.nextWrapAfter ((double) (at - maxBlock - 1));
    return wrap >= 0.0 && wrap <= (double) at;
}

inline HostEvent randomEvent (const Host& h, const TransportPath& path, Random& r, long long at)
{
    HostEvent e;
    e.at = at;
    const double T = path.positionAt (at);
    e.transport = T;
    const double spb = path.at ((double) at).spb;
    const Loop loop = loopAt (h, at);
    const double u = r.unit();

    if (u < 0.3)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const double v = r.unit();
            double to = 0.0;
            std::string what;
            if (loop.on && v < 0.15)
            {
                to = loop.end - r.from (0, 300) / spb;
                what = "relocated to at or just before the loop's end";
            }
            else if (loop.on && v < 0.3)
            {
                to = loop.end + r.from (0, 8) / spb;
                what = "relocated to at or just past the loop's end";
            }
            else if (loop.on && v < 0.45)
            {
                to = loop.start;
                what = "relocated to the loop's start";
            }
            else if (loop.on && v < 0.6)
            {
                to = loop.start + r.unit() * (loop.end - loop.start);
                what = "relocated into the loop";
            }
            else if (loop.on && v < 0.7)
            {
                to = T - r.from (1, 4) * (loop.end - loop.start);
                what = "relocated back by whole loops";
            }
            else if (loop.on && v < 0.75)
            {
                to = T + r.from (1, 4) * (loop.end - loop.start);
                what = "relocated forward by whole loops";
            }
            else if (v < 0.88)
            {
                to = T - r.between (0.05, 16.0);
                what = "relocated back";
            }
            else
            {
                to = T + r.between (0.05, 16.0);
                what = "relocated forward";
            }

            if (looksLikeNoRelocation (path, at, T, to, loop, spb))
                continue;
            e.kind = HostEvent::relocate;
            e.position = to;
            e.what = what;
            return e;
        }
    }

    if (u < 0.75)
    {
        e.kind = HostEvent::changeLoop;
        const double v = r.unit();
        const double length = loop.end - loop.start;
        if (! loop.on)
        {
            e.loop = v < 0.7 ? randomLoop (r, T, h.rounds)
                             : makeLoop (T - r.between (0.0, 4.0), T + r.between (0.0, 4.0), h.rounds);
            e.what = "loop switched on";
        }
        else if (v < 0.2)
        {
            const double end = T - (r.chance (0.5) ? r.from (0, 64) / spb : r.between (0.0, 4.0));
            e.loop = makeLoop (std::min (loop.start, end - 0.125 - r.between (0.0, 4.0)), end, h.rounds);
            e.what = "loop end moved";
        }
        else if (v < 0.35)
        {
            const double end = T + (r.chance (0.5) ? r.from (1, 300) / spb : r.between (0.05, 8.0));
            e.loop = makeLoop (std::min (loop.start, end - 0.125), end, h.rounds);
            e.what = "loop end moved";
        }
        else if (v < 0.5)
        {
            e.loop = makeLoop (loop.end - r.between (0.125, 16.0), loop.end, h.rounds);
            e.what = "loop start moved";
        }
        else if (v < 0.6)
        {
            e.loop = makeLoop (loop.start, loop.start + std::max (0.125, length * r.between (0.1, 0.9)), h.rounds);
            e.what = "loop made shorter";
        }
        else if (v < 0.75)
        {
            e.loop = randomLoop (r, T + r.between (-32.0, 32.0), h.rounds);
            e.what = "loop moved";
        }
        else if (v < 0.9)
        {
            e.loop = Loop {};
            e.what = "loop switched off";
        }
        else
        {
            e.loop = makeLoop (T - r.between (0.0, 4.0), T + r.between (0.125, 4.0), h.rounds);
            e.what = "loop moved around the transport";
        }
        // Rounded to the host's grid, an end moved a little may land either side of the transport,
        // and other changes may leave the transport past the end.
        if (e.what == "loop end moved")
            e.what += e.loop.end <= T ? " behind the transport" : " ahead of the transport";
        else if (e.loop.on && e.loop.end <= T)
            e.what += ", its end behind the transport";
        return e;
    }

    e.kind = HostEvent::changeTempo;
    e.bpm = randomTempo (r);
    e.what = "tempo changed";
    return e;
}

// Events fall anywhere, often where the transport wraps or where the position the host
// reports ahead of it crosses the loop's end.
inline long long eventTime (const Host& h, const TransportPath& path, Random& r, long long last)
{
    const double wrap = path.nextWrapAfter ((double) last);
    const double u = r.unit();
    if (wrap >= 0.0 && u < 0.3)
        return (long long) std::ceil (wrap) + r.from (-64, 64);
    if (wrap >= 0.0 && u < 0.45)
        return (long long) std::ceil (wrap) - h.ahead + r.from (-64, 64);
    if (u < 0.6)
        return last + r.from (1, 3000);
    return last + 1 + (long long) (r.unit() * (double) (h.length - last));
}

// A host that plays on past the end of a loop shorter than a beat that it reports (it started
// past it) and jumps back or forward 1 to 16 whole lengths of it: a click on a bar line, say.
inline void playPastAShortLoop (Host& h, Random& r)
{
    h.reportsLoop = true;
    const double from = r.chance (0.5) ? r.from (0, 128) * 0.25 : r.between (0.0, 32.0);
    h.loop = makeLoop (from, from + (r.chance (0.5) ? r.from (1, 3) * 0.25 : r.between (0.125, 1.0)), h.rounds);
    const double spb = h.samplesPerBeat (h.bpm);
    h.start = h.loop.end + (r.chance (0.3) ? r.from (0, 8) / spb : r.between (0.0, 8.0));
    h.events.clear();

    const double length = h.loop.end - h.loop.start;
    const int count = r.from (1, 4);
    long long last = 0;
    for (int k = 0; k < count; ++k)
    {
        const TransportPath path = transportPath (h, (double) (h.length + h.ahead + 2));
        const long long at = last + 1 + (long long) (r.unit() * (double) (h.length - last - 1));
        if (at <= last || at >= h.length)
            break;
        const double T = path.positionAt (at);
        const bool back = r.chance (0.7);
        const double to = T + (back ? -1.0 : 1.0) * r.from (1, 16) * length;
        if (to < 0.0 || looksLikeNoRelocation (path, at, T, to, h.loop, path.at ((double) at).spb))
            continue;
        HostEvent e;
        e.at = at;
        e.kind = HostEvent::relocate;
        e.position = to;
        e.transport = T;
        e.what = std::string ("relocated ") + (back ? "back" : "forward") + " by whole loops"
               + (T >= h.loop.end ? " from past the loop's end" : "");
        h.events.push_back (e);
        last = at;
    }
}

// A host far ahead of its transport (half a second to 4 seconds) through a tempo map: the position
// it reports crosses the end of the loop it reports early in the run, and its tempo changes once
// or twice, often falling far, most often after its transport has wrapped but before the position
// it reports has got back to the loop: so the tempo it reports past the loop's end is not the one
// its transport ran at from the end to there.
inline void runFarAheadThroughATempoChange (Host& h, Random& r)
{
    h.reportsLoop = true;
    h.ahead = (int) (r.between (0.5, maxAheadSeconds) * h.rate);
    const double spb = h.samplesPerBeat (h.bpm);
    const double aheadBeats = h.ahead / spb;
    const double length = std::min (64.0, r.chance (0.5) ? aheadBeats * r.between (1.05, 3.0)
                                                         : r.between (0.125, std::max (0.125, aheadBeats)));

    // The report crosses the loop's end at sample c, the transport at w, `ahead` samples later; a
    // tempo change at sample e reaches the report `ahead` samples before it reaches the transport.
    const double c = r.between (0.0, 0.25 * h.rate), w = c + h.ahead;
    const double from = std::max (0.0, w / spb - length) + r.between (0.0, 16.0);
    h.loop = makeLoop (from, from + length, h.rounds);
    h.start = h.loop.end - w / spb;
    h.length = (long long) std::clamp (w + r.between (0.5, 1.5) * h.ahead, 2.0 * h.rate, 6.0 * h.rate);
    h.events.clear();

    const int count = r.from (1, 2);
    std::vector<long long> at;
    for (int k = 0; k < count; ++k)
        at.push_back ((long long) (r.chance (0.6) ? r.between (w, w + h.ahead) : r.between (c, w + h.ahead)));
    std::sort (at.begin(), at.end());
    double bpm = h.bpm;
    for (size_t k = 0; k < at.size(); ++k)
        if (at[k] > 0 && at[k] < h.length && (k == 0 || at[k] > at[k - 1]))
        {
            HostEvent e;
            e.at = at[k];
            e.kind = HostEvent::changeTempo;
            e.bpm = bpm = r.chance (0.6) ? std::max (20.0, bpm / r.between (2.0, 8.0)) : randomTempo (r);
            e.what = "tempo changed";
            e.transport = transportPath (h, (double) (h.length + h.ahead + 2)).positionAt (at[k]);
            h.events.push_back (e);
        }
}

inline Host makeHost (uint64_t seed)
{
    Random r (seed);
    Host h;
    h.seed = seed;
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    h.rate = rates[r.below (3)];
    h.bpm = randomTempo (r);
    // Enough beats for plenty of steps, but never more than a few seconds.
    const double beatsPlayed = r.between (4.0, 24.0);
    h.length = (long long) std::clamp (beatsPlayed * h.samplesPerBeat (h.bpm), 0.5 * h.rate, 3.0 * h.rate);
    h.rounds = r.chance (0.2);
    h.loop = randomLoop (r, r.between (0.0, 48.0), h.rounds);
    h.loop.on = r.chance (0.8);
    h.start = startPosition (r, h.loop, h.samplesPerBeat (h.bpm));
    // Most hosts run an instrument no more than a block ahead; some much further.
    const double aheadKind = r.unit();
    if (aheadKind < 0.45)
        h.ahead = 0;
    else if (aheadKind < 0.55)
        h.ahead = r.from (1, 16);
    else if (aheadKind < 0.85)
        h.ahead = r.from (1, 2000);
    else
        h.ahead = r.from (2000, (int) (maxAheadSeconds * h.rate));
    h.splits = r.chance (0.5);
    h.reportsLoop = r.chance (0.8);
    h.sampleTime = (SampleTime) r.below (3);
    h.firstSample = r.chance (0.1) ? (uint64_t) INT64_MAX - (uint64_t) r.from (0, 100000)
                                   : (uint64_t) r.from (0, 1 << 30);
    h.pattern = randomPattern (r);

    const int count = r.chance (0.2) ? 0 : r.from (1, 6);
    long long last = 0;
    for (int k = 0; k < count; ++k)
    {
        const TransportPath path = transportPath (h, (double) (h.length + h.ahead + 2));
        long long at = eventTime (h, path, r, last);
        if (at <= last || at >= h.length)
            at = last + 1 + (long long) (r.unit() * (double) (h.length - last - 1));
        if (at <= last || at >= h.length)
            break;
        h.events.push_back (randomEvent (h, path, r, at));
        last = at;
    }

    // Two kinds the above makes too rarely, drawn from a stream of their own.
    Random kinds (seed * 0x9E3779B97F4A7C15ull + 0x4B1D5EEDull);
    const double kind = kinds.unit();
    if (kind < 0.05)
        playPastAShortLoop (h, kinds);
    else if (kind < 0.1)
        runFarAheadThroughATempoChange (h, kinds);
    return h;
}

inline std::string describe (const HostEvent& e)
{
    std::string s = e.what;
    if (e.kind == HostEvent::relocate)
        s += " to " + beats (e.position);
    else if (e.kind == HostEvent::changeTempo)
        s += " to " + beats (e.bpm);
    else if (e.loop.on)
        s += " to " + beats (e.loop.start) + ".." + beats (e.loop.end);
    return s + " (transport at " + beats (e.transport) + ")";
}

inline std::string describe (const Host& h)
{
    static const char* const sampleTimes[] = { "no sample time", "the transport's sample time",
                                               "a running sample time" };
    std::ostringstream s;
    s << "seed " << h.seed << ": " << h.rate << " Hz, " << beats (h.bpm) << " BPM, " << h.length << " samples; "
      << "transport from beat " << beats (h.start) << "; loop " << beats (h.loop.start) << ".." << beats (h.loop.end)
      << (h.loop.on ? "" : " (off)") << (h.reportsLoop ? ", reported" : ", not reported")
      << (h.splits ? ", blocks split at its end" : ", blocks run past its end") << "; run-ahead " << h.ahead
      << " samples; " << sampleTimes[(int) h.sampleTime] << " from " << h.firstSample
      << (h.rounds ? "; positions rounded to 1/960 beat" : "") << "\n";
    for (const auto& e : h.events)
        s << "  at sample " << e.at << ": " << describe (e) << "\n";

    static const char* const lanes[] = { "BODY", "SNARE", "MACHINE", "METAL", "HIHAT" };
    s << "  pattern: swing " << h.pattern.swing << ", gate " << h.pattern.gate << "\n";
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
    {
        const auto& L = h.pattern.lanes[lane];
        s << "    " << lanes[lane] << " " << rateName (L.rate) << " x" << L.length << ":";
        for (int k = 0; k < L.length; ++k)
        {
            const Step& st = L.steps[k];
            if (st.on != 1 || st.chance == 0)
                continue;
            s << " " << k;
            if (st.ratchet > 1)
                s << "r" << (int) st.ratchet;
        }
        s << "\n";
    }
    return s.str();
}

//==============================================================================
// Playing a host.

struct Block
{
    long long start { 0 };
    int length { 0 };
    double transport { 0.0 }; // the transport's position at the block's start
    double position { 0.0 };  // the position it stands for, unrounded: the transport plus the run-ahead
    double reported { 0.0 };  // what the host said
    double spb { 24000.0 };   // at the tempo it reported
    Loop loop;
    bool fresh { false }; // the first block, or one after a relocation or a loop change
    Transport sent;
};

struct Heard
{
    long long sample { 0 };
    Event::Kind kind { Event::noteOn };
    int channel { 0 }, note { 0 }, velocity { 0 };
};

struct Run
{
    std::vector<Block> blocks;
    std::vector<Heard> heard;
    std::vector<std::pair<long long, std::string>> faults; // a full event list, an offset outside its block
};

inline int blockSize (Random& r)
{
    const double u = r.unit();
    if (u < 0.1)
        return maxBlock;
    if (u < 0.2)
        return r.from (1, 31);
    if (u < 0.3)
        return r.from (1, maxBlock);
    const int octave = r.below (6);
    return r.from (32 << octave, (64 << octave) - 1);
}

inline Run play (const Host& h, const TransportPath& path, uint64_t blockSeed)
{
    Run run;
    Random sizes (blockSeed);
    Sequencer seq;
    seq.prepare (h.rate, maxBlock);

    Loop loop = h.loop;
    uint64_t transportCount = h.firstSample, runningCount = h.firstSample;
    size_t next = 0;

    const auto listen = [&run, &seq] (long long start, int n)
    {
        if (seq.numEvents() >= seq.capacity())
            run.faults.push_back ({ start, "the block at " + std::to_string (start) + " filled its event list" });
        for (int k = 0; k < seq.numEvents(); ++k)
        {
            const Event& e = seq.events()[k];
            if (e.offset < 0 || e.offset >= n)
                run.faults.push_back ({ start, "an event at offset " + std::to_string (e.offset) + " in the block of "
                                                   + std::to_string (n) + " at " + std::to_string (start) });
            run.heard.push_back ({ start + e.offset, e.kind, e.channel, e.note, e.velocity });
        }
    };

    for (long long start = 0; start < h.length;)
    {
        bool fresh = start == 0, relocated = false;
        while (next < h.events.size() && h.events[next].at <= start)
        {
            const HostEvent& e = h.events[next++];
            fresh = fresh || e.kind != HostEvent::changeTempo;
            relocated = relocated || e.kind == HostEvent::relocate;
            if (e.kind == HostEvent::changeLoop)
                loop = e.loop;
        }

        long long n = std::min<long long> (blockSize (sizes), h.length - start);
        if (next < h.events.size())
            n = std::min (n, h.events[next].at - start);
        const size_t index = path.indexAt ((double) start);
        const Stretch& s = path.stretches[index];
        if (h.splits && s.wrapsAtEnd)
            n = std::min (n, (long long) std::ceil (s.to) - start);

        const double T = s.position + ((double) start - s.from) / s.spb;
        const double position = T + path.beatsBetween ((double) start, (double) (start + h.ahead));
        const double bpm = tempoAt (h, start + h.ahead);
        if (relocated)
            transportCount = (uint64_t) std::llround (T * s.spb) + 1000003u;

        Transport t;
        t.hostPlaying = t.hasPosition = t.hasTempo = true;
        t.ppq = h.rounds ? std::round (position * 960.0) / 960.0 : position;
        t.bpm = bpm;
        t.hasSamplePosition = h.sampleTime != SampleTime::none;
        t.samplePosition = (int64_t) ((h.sampleTime == SampleTime::transport ? transportCount : runningCount)
                                      + (uint64_t) h.ahead);
        t.looping = loop.on && h.reportsLoop;
        t.loopStart = loop.start;
        t.loopEnd = loop.end;

        if (seq.begin (t, false, 120.0, (int) n))
            seq.play (h.pattern, (int) n);
        listen (start, (int) n);
        run.blocks.push_back ({ start, (int) n, T, position, t.ppq, h.samplesPerBeat (bpm), loop, fresh, t });

        // The transport's count jumps back by the loop's length at each wrap before the next block.
        transportCount += (uint64_t) n;
        runningCount += (uint64_t) n;
        for (size_t k = index + 1; k < path.stretches.size() && path.stretches[k].from <= (double) (start + n); ++k)
            if (path.stretches[k].afterWrap)
                transportCount -= (uint64_t) std::llround (path.stretches[k].wrappedLength * path.stretches[k].spb);
        start += n;
    }

    // The host stops: every note ends.
    const int n = std::min (blockSize (sizes), 512);
    seq.begin (Transport {}, false, 120.0, n);
    listen (h.length, n);
    return run;
}

} // namespace hostmodel
