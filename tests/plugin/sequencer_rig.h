#pragma once

// Drives the sequencer over consecutive blocks the way a host does and collects what it plays.

#include "plugin/seq/sequencer.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace seqtest
{
using namespace klonkar::seq;

struct Note
{
    long long sample; // absolute sample since the start of the run
    Event::Kind kind;
    int channel, note, velocity;
};

// Runs the sequencer over consecutive blocks and collects every event at its absolute sample.
struct Rig
{
    Sequencer seq;
    Pattern pattern = defaultPattern();
    double rate = 48000.0;
    double bpm = 120.0;
    std::vector<Note> notes;
    long long now = 0;

    Rig (double r = 48000.0, int maxBlock = 8192) : rate (r) { seq.prepare (r, maxBlock); }

    Transport host (double ppq) const
    {
        Transport t;
        t.hostPlaying = true;
        t.hasPosition = true;
        t.ppq = ppq;
        t.hasTempo = true;
        t.bpm = bpm;
        return t;
    }

    void block (const Transport& t, bool internalPlay, int n, double bpmParam = 120.0)
    {
        if (seq.begin (t, internalPlay, bpmParam, n))
            seq.play (pattern, n);
        EXPECT_LT (seq.numEvents(), seq.capacity());
        for (int i = 0; i < seq.numEvents(); ++i)
        {
            const Event& e = seq.events()[i];
            EXPECT_GE (e.offset, 0);
            EXPECT_LT (e.offset, n);
            if (i > 0)
            {
                EXPECT_LE (seq.events()[i - 1].offset, e.offset);
            }
            notes.push_back ({ now + e.offset, e.kind, e.channel, e.note, e.velocity });
        }
        now += n;
    }

    // Host playing from `startPpq`, blocks of the given sizes (cycled).
    void followHost (double startPpq, long long samples, const std::vector<int>& sizes)
    {
        const double spb = rate * 60.0 / bpm;
        double ppq = startPpq;
        size_t k = 0;
        for (long long done = 0; done < samples;)
        {
            const int n = sizes[k++ % sizes.size()];
            block (host (ppq), false, n);
            ppq += n / spb;
            done += n;
        }
    }

    std::vector<Note> of (int note, Event::Kind kind) const
    {
        std::vector<Note> r;
        for (auto& x : notes)
            if (x.note == note && x.kind == kind)
                r.push_back (x);
        return r;
    }
};

inline Pattern onePattern (int lane, int step, Step s, int rate = 2, int length = 16)
{
    Pattern p;
    for (auto& l : p.lanes)
        l.length = 16;
    p.lanes[lane].rate = rate;
    p.lanes[lane].length = length;
    s.on = 1;
    p.lanes[lane].steps[step] = s;
    return p;
}

// Every event in the order a host receives them: absolute sample, kind, channel, note, velocity.
inline std::vector<std::tuple<long long, int, int, int, int>> timeline (const std::vector<Note>& v, long long until)
{
    std::vector<std::tuple<long long, int, int, int, int>> r;
    for (auto& n : v)
        if (n.sample < until)
            r.emplace_back (n.sample, (int) n.kind, n.channel, n.note, n.velocity);
    return r;
}


} // namespace seqtest
