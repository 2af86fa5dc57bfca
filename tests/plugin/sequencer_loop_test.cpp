// The sequencer under a host's loop playback, relocations and tempo changes.

#include "tests/plugin/sequencer_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace klonkar::seq;
using namespace seqtest;

namespace
{
// A DAW playing in blocks of `block` samples. Its transport starts where the instrument hears
// `startBeat`; with `loops` it wraps from the loop's end back to its start (both rounded to
// whole samples) when it gets there from before the end. It reports positions `ahead` samples
// past its transport: a track run ahead by its playback latency. The tempo may change to
// `laterBpm` at `changeBeat`; `splitAtChange` ends a block there. Its sample time is the
// transport's (back at a wrap) or, with `runningSampleTime`, a count that runs on.
//
// A DAW that `splits` ends a block where its loop wraps; one that does not runs the block on
// past the loop's end and starts the next one where the loop has wrapped to. One that
// `reportsLoop` tells the instrument its loop; Qtractor, for one, loops without saying so. From
// the block it reports at or past `moveAt` (split there), the loop is `moved` (or off); where
// that block's start is also where the transport wraps, the loop moves first, or with
// `moveAfterWrap` the transport wraps at the old loop first.
struct Daw
{
    double rate = 48000.0;
    double bpm = 126.0;
    int ahead = 0;
    int block = 1024;
    bool loops = true;
    bool splits = true;
    bool reportsLoop = true;
    bool runningSampleTime = false;
    double loopStart = 8.0, loopEnd = 24.0;
    double startBeat = 8.0;
    double changeBeat = 1.0e9;
    double laterBpm = 126.0;
    bool splitAtChange = false;

    struct Loop
    {
        bool on = true;
        double start = 8.0, end = 24.0;
    };
    double moveAt = -1.0;
    Loop moved;
    bool moveAfterWrap = false;

    double spb (double tempo) const { return rate * 60.0 / tempo; }
    double sampleOf (double beat) const
    {
        return beat < changeBeat ? beat * spb (bpm) : changeBeat * spb (bpm) + (beat - changeBeat) * spb (laterBpm);
    }
    double beatOf (double sample) const
    {
        const double change = changeBeat * spb (bpm);
        return sample < change ? sample / spb (bpm) : changeBeat + (sample - change) / spb (laterBpm);
    }
    long long loopSamples() const { return std::llround (sampleOf (loopEnd)) - std::llround (sampleOf (loopStart)); }

    // Positions (in samples of the position) at the samples of a run, in spans along which they
    // run on sample by sample.
    struct Spans
    {
        struct Span
        {
            long long at, position, length;
        };
        std::vector<Span> spans;

        void add (long long at, long long position, long long length)
        {
            if (length > 0)
                spans.push_back ({ at, position, length });
        }

        // The position at sample `x` of the run.
        long long operator() (long long x) const
        {
            const auto after = std::upper_bound (spans.begin(), spans.end(), x,
                                                 [] (long long v, const Span& span) { return v < span.at; });
            return after == spans.begin() ? x : (after - 1)->position + (x - (after - 1)->at);
        }
    };

    // What the instrument's output stands for: the position the transport is at when a sample is
    // heard, `ahead` samples after the instrument made it (the reported one where the host does
    // not report its loop), and the position the host reported for it; the sample of the first
    // block reported after the loop moved, and of each block after the transport wrapped.
    struct Music
    {
        Spans heard, reported;
        long long movedOn = -1;
        std::vector<long long> wrappedOn;
    };

    void run (Rig& rig, long long samples, Music* music = nullptr) const
    {
        Loop loop { loops, loopStart, loopEnd };
        long long a = std::llround (sampleOf (loop.start)), b = std::llround (sampleOf (loop.end));
        const long long change = (long long) std::ceil (sampleOf (changeBeat));
        long long move = moveAt < 0.0 ? LLONG_MAX : (long long) std::ceil (sampleOf (moveAt));
        long long s = std::llround (sampleOf (startBeat)) - ahead;
        long long count = s;
        Spans transport;
        const auto moveLoop = [&] (long long done)
        {
            loop = moved;
            a = std::llround (sampleOf (loop.start));
            b = std::llround (sampleOf (loop.end));
            move = LLONG_MAX;
            if (music != nullptr)
                music->movedOn = done;
        };

        // The transport runs on `ahead` samples past the last block, to tell what it is heard at.
        const long long heard = music != nullptr ? samples + ahead : samples;
        for (long long done = 0; done < heard;)
        {
            long long n = std::min<long long> (block, (done < samples ? samples : heard) - done);
            if (loop.on && splits && s < b)
                n = std::min (n, b - s);
            const long long reported = s + ahead;
            if (splitAtChange && reported < change)
                n = std::min (n, change - reported);
            if (reported < move)
                n = std::min (n, move - reported);

            if (done < samples)
            {
                Transport t;
                t.hostPlaying = t.hasPosition = t.hasTempo = true;
                t.ppq = beatOf ((double) reported);
                t.bpm = t.ppq < changeBeat ? bpm : laterBpm;
                t.hasSamplePosition = true;
                t.samplePosition = (runningSampleTime ? count : s) + ahead;
                t.looping = loop.on && reportsLoop;
                t.loopStart = loop.start;
                t.loopEnd = loop.end;
                rig.block (t, false, (int) n);
                if (music != nullptr)
                    music->reported.add (done, reported, n);
            }

            done += n;
            count += n;
            const long long before = s;
            s += n;
            const bool moves = s + ahead >= move;
            if (moves && ! moveAfterWrap)
                moveLoop (done);
            const bool wraps = loop.on && before < b && s >= b;
            transport.add (done - n, before, (wraps ? b : s) - before);
            for (long long i = b; wraps && i < s;)
            {
                const long long span = std::min ((b - a) - (i - b) % (b - a), s - i);
                transport.add (done - n + (i - before), a + (i - b) % (b - a), span);
                i += span;
            }
            if (wraps)
            {
                s = a + (s - b) % (b - a);
                if (music != nullptr)
                    music->wrappedOn.push_back (done);
            }
            if (moves && moveAfterWrap)
                moveLoop (done);
        }

        if (music == nullptr)
            return;
        if (! reportsLoop)
            music->heard = music->reported;
        else
            for (auto span : transport.spans)
            {
                span.at -= ahead;
                const long long early = std::max (0LL, -span.at);
                music->heard.add (span.at + early, span.position + early, std::min (span.length - early, samples - span.at - early));
            }
    }
};

struct Played
{
    long long on, length;
    int channel, note, velocity;
};

// Every note of a run with its length, from its note-on to the next note-off of its number.
std::vector<Played> playedNotes (const std::vector<Note>& events)
{
    std::vector<Played> notes;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].kind != Event::noteOn)
            continue;
        long long length = -1;
        for (size_t k = i + 1; k < events.size() && length < 0; ++k)
            if (events[k].note == events[i].note && events[k].kind != Event::noteOn)
                length = events[k].sample - events[i].sample;
        notes.push_back ({ events[i].sample, length, events[i].channel, events[i].note, events[i].velocity });
    }
    return notes;
}

// The notes that start in [from, from + length), with their start counted from `from`.
std::vector<Played> notesIn (const std::vector<Played>& notes, long long from, long long length)
{
    std::vector<Played> r;
    for (auto n : notes)
        if (n.on >= from && n.on < from + length)
        {
            n.on -= from;
            r.push_back (n);
        }
    return r;
}

// The same notes, each starting and lasting within a sample of the other's: the loop's length
// is no whole number of samples, so the host's wrap moves a pass by a fraction of one.
void expectSameNotes (const std::vector<Played>& got, const std::vector<Played>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "note " << i << " (" << expected[i].note << ") at " << expected[i].on);
        EXPECT_NEAR ((double) got[i].on, (double) expected[i].on, 1.0);
        EXPECT_NEAR ((double) got[i].length, (double) expected[i].length, 1.0);
        EXPECT_EQ (got[i].note, expected[i].note);
        EXPECT_EQ (got[i].channel, expected[i].channel);
        EXPECT_EQ (got[i].velocity, expected[i].velocity);
    }
}

// The default pattern with swing, ratchets and a METAL lane of 5 steps, which does not divide
// the loop's 64 sixteenths.
Pattern loopPattern()
{
    Pattern p = defaultPattern();
    p.swing = 0.3f;
    p.lanes[3].length = 5;
    p.lanes[3].steps[0] = { 1, 0, 0, 90, 100, 3 };
    p.lanes[4].steps[0].ratchet = 2;
    return p;
}

// Long swung notes, the last ones running past the loop's end, in lanes that all divide the
// loop, so that what follows the loop's end is the same with and without the loop.
Pattern longNotesPattern()
{
    Pattern p = defaultPattern();
    p.swing = 0.6f;
    p.gate = 0.95f;
    p.lanes[1].steps[15].chance = 100;
    p.lanes[2].length = 8;
    p.lanes[3].length = 16;
    return p;
}

// Plays `passes` passes of the DAW's loop and the same beats unlooped, holds every pass to the
// unlooped one and returns the unlooped pass's notes.
std::vector<Played> expectEveryPassLikeNoLoop (Daw daw, const Pattern& pattern, int passes)
{
    const long long pass = daw.loopSamples();

    Rig looped;
    looped.pattern = pattern;
    daw.run (looped, passes * pass + 4096);

    Rig straight;
    straight.pattern = pattern;
    daw.loops = false;
    daw.run (straight, pass + 4096);

    const auto expected = notesIn (playedNotes (straight.notes), 0, pass);
    const auto played = playedNotes (looped.notes);
    for (int k = 0; k < passes; ++k)
    {
        SCOPED_TRACE (testing::Message() << "pass " << k + 1);
        expectSameNotes (notesIn (played, k * pass, pass), expected);
    }
    return expected;
}
} // namespace

TEST (Sequencer, EveryPassOfAHostsLoopPlaysLikeTheFirstAndLikeNoLoop)
{
    struct Case
    {
        double bpm;
        int ahead, block;
        bool splits = true, reportsLoop = true;
    };
    const Case cases[] = {
        { 126.0, 272, 1024 }, { 126.0, 0, 1024 },  { 100.0, 272, 1024 },
        { 100.0, 0, 1024 },   { 126.0, 80, 256 },  { 100.0, 272, 100 },
        // Blocks run on past the loop's end, with the loop reported or not.
        { 126.0, 0, 1024, false }, { 100.0, 0, 1000, false }, { 126.0, 0, 1024, false, false },
        { 100.0, 0, 1000, false, false },
    };
    for (const bool longNotes : { false, true })
        for (const auto& c : cases)
        {
            // A loop the host does not report is followed position by position, so the block
            // that crosses its end plays what lies past it: only lanes that divide the loop
            // sound there as after the loop's start.
            if (! c.reportsLoop && ! longNotes)
                continue;

            SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.ahead << " samples ahead, blocks of " << c.block
                                             << (c.splits ? "" : " run past the loop's end")
                                             << (c.reportsLoop ? "" : ", loop not reported")
                                             << (longNotes ? ", long notes" : ""));
            Daw daw;
            daw.bpm = daw.laterBpm = c.bpm;
            daw.ahead = c.ahead;
            daw.block = c.block;
            daw.splits = c.splits;
            daw.reportsLoop = c.reportsLoop;

            const auto expected = expectEveryPassLikeNoLoop (daw, longNotes ? longNotesPattern() : loopPattern(), 3);
            ASSERT_GT (expected.size(), 80u);
            // The loop's first step is there, at its first sample.
            EXPECT_EQ (expected[0].on, 0);
            EXPECT_EQ (expected[0].note, 36);
            if (longNotes)
                EXPECT_GT (expected.back().on + expected.back().length, daw.loopSamples());
        }
}

TEST (Sequencer, TheHostsLoopWrapContinuesTheTimelineButALocateInsideTheLoopDoesNot)
{
    // A 3-step lane: the step counter is 32 at beat 8 (step 2) and 96 at beat 24 (step 0). The
    // host reports one block across the loop's end and then the rest of it after the loop's
    // start, as a host that runs ahead of its loop does: the loop's start plays, held on.
    Rig rig;
    rig.pattern = onePattern (1, 0, Step {}, 2, 3);
    rig.pattern.lanes[1].steps[2] = { 1, 2, 0, 77, 100, 1 };
    Transport t = rig.host (24.0 - 1000 / 24000.0);
    t.looping = true;
    t.loopStart = 8.0;
    t.loopEnd = 24.0;
    rig.block (t, false, 2000);
    t.ppq = 8.0 + 1000 / 24000.0;
    rig.block (t, false, 4000);

    auto ons = rig.of (48, Event::noteOn);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 1000);
    EXPECT_EQ (ons[0].velocity, 77);
    auto offs = rig.of (48, Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, 4000);

    // Back to the loop's start from its middle is the user's locate, not the loop's wrap: the
    // step there plays again, ending the note before it. Without a loop reported a jump back
    // is one too, whatever the sample time says.
    for (const bool loopReported : { true, false })
    {
        SCOPED_TRACE (loopReported);
        Rig locate;
        locate.pattern = onePattern (1, 0, Step {});
        locate.pattern.gate = 1.0f;
        Transport m = locate.host (12.0);
        m.looping = loopReported;
        m.loopStart = 8.0;
        m.loopEnd = 24.0;
        m.hasSamplePosition = true;
        m.samplePosition = 288000;
        locate.block (m, false, 1000);
        m.ppq = 8.0;
        m.samplePosition += 1000;
        locate.block (m, false, 1000);
        ons = locate.of (48, Event::noteOn);
        ASSERT_EQ (ons.size(), 2u);
        EXPECT_EQ (ons[1].sample, 1000);
        offs = locate.of (48, Event::noteOff);
        ASSERT_EQ (offs.size(), 1u);
        EXPECT_EQ (offs[0].sample, 1000);
    }
}

TEST (Sequencer, ATempoChangeInsideABlockKeepsItsNotes)
{
    // 126 to 100 BPM on beat 16, which falls 329 samples into a block of 1024: the block after
    // it starts 0.0063 beat before where 126 BPM puts it. Every note, the one on beat 16
    // above all, plays as with a block that ends on the change.
    for (const bool faster : { false, true })
    {
        SCOPED_TRACE (faster ? "100 to 126" : "126 to 100");
        Daw daw;
        daw.loops = false;
        daw.startBeat = 15.0;
        daw.changeBeat = 16.0;
        daw.bpm = faster ? 100.0 : 126.0;
        daw.laterBpm = faster ? 126.0 : 100.0;

        Rig inside, split;
        inside.pattern = split.pattern = loopPattern();
        daw.run (inside, 60000);
        daw.splitAtChange = true;
        daw.run (split, 60000);

        const auto expected = notesIn (playedNotes (split.notes), 0, 50000);
        ASSERT_GT (expected.size(), 10u);
        expectSameNotes (notesIn (playedNotes (inside.notes), 0, 50000), expected);

        // The kick on beat 16 lasts half a sixteenth at the new tempo.
        const auto beat16 = std::llround (daw.sampleOf (16.0)) - std::llround (daw.sampleOf (15.0));
        std::vector<Played> kicks;
        for (const auto& n : notesIn (playedNotes (inside.notes), beat16 - 1, 3))
            if (n.note == 36)
                kicks.push_back (n);
        ASSERT_EQ (kicks.size(), 1u);
        EXPECT_NEAR ((double) kicks[0].length, 0.125 * daw.spb (daw.laterBpm), 1.0);
    }

    // The sample time runs on, but half a beat on is no tempo a host can have: a relocation.
    Rig rig;
    rig.pattern = onePattern (1, 0, Step {});
    rig.pattern.gate = 1.0f;
    Transport t = rig.host (0.0);
    t.hasSamplePosition = true;
    rig.block (t, false, 1000);
    t.ppq = 1000 / 24000.0 + 0.5;
    t.samplePosition = 1000;
    rig.block (t, false, 1000);
    const auto offs = rig.of (48, Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, 1000);
}

namespace
{
// BODY on every sixteenth, the other lanes silent.
Pattern everySixteenth()
{
    Pattern p;
    for (auto& s : p.lanes[0].steps)
        s.on = 1;
    return p;
}
} // namespace

TEST (Sequencer, ALoopShorterThanABlockPlaysEveryPass)
{
    // A quarter beat is 6000 samples at 120 BPM, under blocks of 8192: a host that does not end
    // its blocks at the loop's end wraps it once or twice between two blocks. In 200,000
    // samples the loop [8, 8.25) starts 34 times, each with the hit on beat 8; [0.1, 0.35)
    // holds the hit on beat 0.25, 3600 samples into each of its 33 passes, and its note ends
    // 600 samples after the loop has wrapped.
    struct Case
    {
        double start, end;
        bool splits, reportsLoop;
        int hits;
    };
    const Case cases[] = {
        { 8.0, 8.25, false, true, 34 }, { 0.1, 0.35, false, true, 33 }, { 8.0, 8.25, false, false, 34 },
        { 0.1, 0.35, false, false, 33 }, { 8.0, 8.25, true, true, 34 },  { 0.1, 0.35, true, true, 33 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loop " << c.start << " to " << c.end << (c.splits ? ", split" : "")
                                         << (c.reportsLoop ? "" : ", not reported"));
        Daw daw;
        daw.bpm = daw.laterBpm = 120.0;
        daw.block = 8192;
        daw.loopStart = daw.startBeat = c.start;
        daw.loopEnd = c.end;
        daw.splits = c.splits;
        daw.reportsLoop = c.reportsLoop;
        ASSERT_EQ (daw.loopSamples(), 6000);

        const auto expected = expectEveryPassLikeNoLoop (daw, everySixteenth(), 33);
        ASSERT_EQ (expected.size(), 1u);
        EXPECT_EQ (expected[0].length, 3000);

        Rig rig;
        rig.pattern = everySixteenth();
        daw.run (rig, 200000);
        EXPECT_EQ ((int) rig.of (36, Event::noteOn).size(), c.hits);
    }
}

TEST (Sequencer, ALoopOfOneStepWrapsInsideABlockAsOftenAsItEnds)
{
    // At 999 BPM a block of 8192 samples holds 2.84 beats: a loop of one 1/32 step (1/8 beat)
    // wraps 22 or 23 times in it. Every lane on every 1/32 step with four sub-hits sounds the
    // four sub-hits of one step in each pass, 20 a pass. With full swing, a loop from half a
    // step before an even step holds six: the four of the odd step before it (swung by half a
    // step) and the first two of its own, 30 a pass. The event list holds them all. The host's
    // loop is a whole number of samples (360 at 48 kHz, 331 at 44.1 kHz); the run ends 45
    // samples into a pass, after its first sub-hit in each lane and before its second. A host
    // that runs 272 samples ahead at 44.1 kHz is ahead by 272 samples plus the tolerance of 64
    // samples, more than the loop's length: it still comes back one loop length at a time.
    struct Case
    {
        double rate, start, swing;
        int ahead;
        bool splits;
        int perPass;
    };
    const Case cases[] = {
        { 48000.0, 8.0, 0.0, 0, false, 20 },    { 48000.0, 7.9375, 1.0, 0, false, 30 },
        { 48000.0, 8.0, 0.0, 0, true, 20 },     { 44100.0, 8.0, 0.0, 272, true, 20 },
        { 44100.0, 8.0, 0.0, 272, false, 20 },  { 44100.0, 7.9375, 1.0, 272, false, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, loop from " << c.start << ", swing " << c.swing << ", "
                                         << c.ahead << " samples ahead" << (c.splits ? ", split" : ""));
        Daw daw;
        daw.rate = c.rate;
        daw.bpm = daw.laterBpm = 999.0;
        daw.block = 8192;
        daw.splits = c.splits;
        daw.ahead = c.ahead;
        daw.loopStart = c.start;
        daw.loopEnd = c.start + 0.125;

        Rig rig (c.rate);
        for (auto& l : rig.pattern.lanes)
        {
            l.rate = 4;
            l.length = 32;
            for (auto& s : l.steps)
                s = { 1, 0, 0, 100, 100, 4 };
        }
        rig.pattern.gate = 1.0f;
        rig.pattern.swing = (float) c.swing;
        // The host starts a hair before the loop, where no sub-hit lies, so that the first pass
        // is whole: the loop's start sample lies a fraction after its start.
        daw.startBeat = c.start - 0.01;
        const long long lead = std::llround (daw.sampleOf (c.start)) - std::llround (daw.sampleOf (daw.startBeat));
        const long long passes = 8 * 8192 / daw.loopSamples();
        daw.run (rig, lead + passes * daw.loopSamples() + 45);
        long long ons = 0;
        for (const auto& n : rig.notes)
            ons += n.kind == Event::noteOn ? 1 : 0;
        EXPECT_EQ (ons, passes * c.perPass + 5);
        EXPECT_EQ ((long long) rig.of (36, Event::noteOn).size() * 5, ons) << "every lane plays alike";
    }

    // A loop shorter than one step is not wrapped at: the host's positions play as they are, 160
    // sub-hits a beat, give or take one a lane at each block's edges.
    Daw daw;
    daw.bpm = daw.laterBpm = 999.0;
    daw.block = 8192;
    daw.splits = false;
    daw.loopStart = daw.startBeat = 8.0;
    daw.loopEnd = 8.0625;
    Rig rig;
    for (auto& l : rig.pattern.lanes)
    {
        l.rate = 4;
        l.length = 32;
        for (auto& s : l.steps)
            s = { 1, 0, 0, 100, 100, 4 };
    }
    const long long samples = 8 * 8192;
    daw.run (rig, samples);
    EXPECT_NEAR ((double) rig.of (36, Event::noteOn).size() * 5, 160.0 * samples / daw.spb (999.0), 40.0);
}

namespace
{
// The notes of an unlooped run at 120 BPM, and where they start: the first of them at or after
// each sample.
struct NotesAt
{
    std::vector<Played> notes;
    std::vector<int> firstFrom;

    // Calls `f` with each note that starts at or after `sample` and before `end`.
    template <typename F>
    void forEachIn (long long sample, long long end, F&& f) const
    {
        if (sample < 0 || sample >= (long long) firstFrom.size())
            return;
        for (auto i = (size_t) firstFrom[(size_t) sample]; i < notes.size() && notes[i].on < end; ++i)
            f (notes[i]);
    }
};

NotesAt unloopedNotes (const Pattern& pattern, double beats)
{
    Rig reference;
    reference.pattern = pattern;
    const auto samples = (long long) (beats * 24000);
    reference.followHost (0.0, samples, { 512 });
    NotesAt unlooped { playedNotes (reference.notes), std::vector<int> ((size_t) samples) };
    size_t next = 0;
    for (long long x = 0; x < samples; ++x)
    {
        while (next < unlooped.notes.size() && unlooped.notes[next].on < x)
            ++next;
        unlooped.firstFrom[(size_t) x] = (int) next;
    }
    return unlooped;
}

// Runs a DAW at 120 BPM and 48 kHz for `length` samples and expects every note from the first
// block after its loop moved (from the start when it does not move) where the transport's
// position sounds unlooped. Where the host reports a position at or past the end of the loop
// it reports while its transport is still before it, the instrument cannot tell that the host
// will still wrap: it plays on, and the notes follow the transport again from the host's wrap on.
void expectNotesWhereTheTransportIs (const Daw& daw, const Pattern& pattern, const NotesAt& unlooped, long long length)
{
    Rig looped;
    looped.pattern = pattern;
    Daw::Music music;
    daw.run (looped, length, &music);
    long long from = 0;
    Daw::Loop loop { daw.loops, daw.loopStart, daw.loopEnd };
    if (daw.moveAt >= 0.0)
    {
        ASSERT_GT (music.movedOn, 0);
        from = music.movedOn;
        loop = daw.moved;
    }

    const long long reported = music.reported (from);
    const long long end = std::llround (loop.end * 24000.0);
    if (loop.on && reported >= end && reported - daw.ahead < end)
    {
        const auto wrap = std::upper_bound (music.wrappedOn.begin(), music.wrappedOn.end(), from);
        ASSERT_NE (wrap, music.wrappedOn.end());
        from = *wrap;
    }

    const long long until = length - 8192;
    std::vector<Played> expected;
    for (const auto& span : music.heard.spans)
    {
        const long long first = std::max (span.at, from), end = std::min (span.at + span.length, until);
        if (first < end)
            unlooped.forEachIn (span.position + (first - span.at), span.position + (end - span.at),
                                [&] (Played n)
                                {
                                    n.on += span.at - span.position - from;
                                    expected.push_back (n);
                                });
    }

    // A loop's end off the steps' grid ends a note early where the next pass starts it again.
    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t k = i + 1; k < expected.size(); ++k)
            if (expected[k].note == expected[i].note)
            {
                expected[i].length = std::min (expected[i].length, expected[k].on - expected[i].on);
                break;
            }
    ASSERT_GT (expected.size(), 100u);
    expectSameNotes (notesIn (playedNotes (looped.notes), from, until - from), expected);
}
} // namespace

TEST (Sequencer, AfterTheHostMovesItsLoopTheNotesFollowItsTransportInEveryOrder)
{
    // 120 BPM, blocks of 512, a loop over beats 8 to 24 played from beat 20 with a BODY lane of
    // 7 steps; hosts that end their blocks at the loop's end and hosts that run on past it, with
    // and without 272 samples of run-ahead. The loop changes in one of these orders against the
    // two wraps at beat 24, the instrument's (at the reported position) and the transport's:
    // before either; when the reported position is 100 samples past beat 24 (ahead of the
    // transport, or inside a block that ran past the end), the loop first or the wrap first; as
    // the transport gets to beat 24, the loop first or the wrap first (the host has wrapped under
    // the old loop and reports the new one from the next block). From the block after the change
    // on, every note sounds where the transport's position sounds unlooped.
    struct Order
    {
        const char* what;
        double past; // samples past beat 24 the host reports the change at, counting run-ahead
        bool wrapFirst;
    };
    const double ahead = 272.0;
    const Order orders[] = { { "before both wraps", -48000.0, false },
                             { "100 samples past the end, the loop first", 100.0, false },
                             { "100 samples past the end, the wrap first", 100.0, true },
                             { "at the transport's wrap, the loop first", 0.0, false },
                             { "at the transport's wrap, the wrap first", 0.0, true } };
    struct Change
    {
        const char* what;
        bool from; // the loop is on before the change
        Daw::Loop to;
        bool notTheOrder = false; // skips the order "at the transport's wrap, the loop first"
    };
    const Change changes[] = {
        { "end moved behind to 20", true, { true, 8.0, 20.0 } },
        { "end moved ahead to 32", true, { true, 8.0, 32.0 } },
        { "end moved ahead by 48 samples", true, { true, 8.0, 24.002 } },
        { "start moved to 12", true, { true, 12.0, 24.0 } },
        { "both ends moved in, to 10 and 18", true, { true, 10.0, 18.0 } },
        { "moved away to 28 and 36", true, { true, 28.0, 36.0 } },
        { "switched off", true, { false, 0.0, 0.0 } },
        // A loop that comes on just as the transport gets to its end is not wrapped at.
        { "switched on", false, { true, 8.0, 24.0 }, true },
    };

    Pattern pattern = loopPattern();
    pattern.lanes[0].length = 7;
    const auto unlooped = unloopedNotes (pattern, 56.0);

    for (const auto& change : changes)
        for (const auto& order : orders)
            for (const bool splits : { true, false })
                for (const int run : { 0, (int) ahead })
                {
                    // A host that ends its blocks at the loop's end and runs none ahead never
                    // reports a position past it.
                    if ((change.notTheOrder && order.past == 0.0 && ! order.wrapFirst)
                        || (splits && run == 0 && order.past > 0.0))
                        continue;
                    SCOPED_TRACE (testing::Message() << change.what << ", " << order.what << (splits ? "" : ", no split")
                                                     << ", " << run << " samples ahead");
                    Daw daw;
                    daw.bpm = daw.laterBpm = 120.0;
                    daw.block = 512;
                    daw.splits = splits;
                    daw.ahead = run;
                    daw.startBeat = 20.0;
                    daw.loops = change.from;
                    daw.moveAt = 24.0 + (order.past + (order.past == 0.0 ? run : 0.0)) / 24000.0;
                    daw.moveAfterWrap = order.wrapFirst;
                    daw.moved = change.to;

                    expectNotesWhereTheTransportIs (daw, pattern, unlooped, 28 * 24000);
                }
}

TEST (Sequencer, AHostAtOrPastItsLoopsEndPlaysOn)
{
    // A loop over beats 4 to 8 at 120 BPM with a BODY lane of 7 steps. A host that starts with
    // it on at beat 8 or a little past, or turns it on there, plays on: so do the notes. So does
    // a host started before the loop, or that turns it on before its end, wrap.
    struct Case
    {
        const char* what;
        double at; // samples past beat 8
        bool turnsOn;
        int block;
    };
    const Case cases[] = {
        { "starts at the end", 0.0, false, 64 },        { "starts 40 samples past", 40.0, false, 64 },
        { "starts 128 samples past", 128.0, false, 64 }, { "starts 40 samples before", -40.0, false, 64 },
        { "turns it on at the end", 0.0, true, 512 },    { "turns it on 40 samples past", 40.0, true, 512 },
        { "turns it on 40 samples before", -40.0, true, 512 },
    };
    Pattern pattern = loopPattern();
    pattern.lanes[0].length = 7;
    const auto unlooped = unloopedNotes (pattern, 40.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Daw daw;
        daw.bpm = daw.laterBpm = 120.0;
        daw.block = c.block;
        daw.loopStart = 4.0;
        daw.loopEnd = 8.0;
        const double at = 8.0 + c.at / 24000.0;
        if (c.turnsOn)
        {
            daw.loops = false;
            daw.startBeat = 6.0;
            daw.moveAt = at;
            daw.moveAfterWrap = true;
            daw.moved = { true, 4.0, 8.0 };
        }
        else
        {
            daw.startBeat = at;
        }
        expectNotesWhereTheTransportIs (daw, pattern, unlooped, 24 * 24000);
    }
}

TEST (Sequencer, ATempoChangeAfterAWrapNeitherLosesNorDoublesAPass)
{
    // A host that does not end its blocks at its loop's end, with blocks of 8192, changes its
    // tempo from the second block on; its sample time is a running count that does not jump
    // back at the wrap, so a tempo change anywhere inside the last block could explain where the
    // next block starts, and so could the wrap. Every sixteenth inside the loop sounds once a
    // pass, where the transport gets to it.
    struct Case
    {
        double rate, bpm, laterBpm, loopStart, loopEnd;
    };
    const Case cases[] = {
        { 48000.0, 120.0, 30.0, 8.0, 8.25 },
        { 48000.0, 120.0, 240.0, 8.0, 8.25 },
        { 44100.0, 295.0, 43.0, 28.0, 28.6098722 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " to " << c.laterBpm << " BPM, loop " << c.loopStart << " to "
                                         << c.loopEnd);
        Rig rig (c.rate);
        rig.pattern = everySixteenth();

        // Where each sixteenth sounds: the transport's path block by block, in spans between wraps.
        std::vector<long long> expected;
        double position = c.loopStart;
        constexpr int block = 8192;
        for (int k = 0; k < 12; ++k)
        {
            rig.bpm = k == 0 ? c.bpm : c.laterBpm;
            Transport t = rig.host (position);
            t.hasSamplePosition = true;
            t.samplePosition = (int64_t) k * block;
            t.looping = true;
            t.loopStart = c.loopStart;
            t.loopEnd = c.loopEnd;
            rig.block (t, false, block);

            const double spb = c.rate * 60.0 / rig.bpm;
            for (double x = 0.0;;)
            {
                const double toWrap = (c.loopEnd - position) * spb;
                const bool wraps = toWrap <= block - x;
                const double span = wraps ? toWrap : block - x;
                for (double g = std::ceil (position * 4.0) / 4.0; g < position + span / spb; g += 0.25)
                    expected.push_back ((long long) k * block + (long long) std::trunc (x + (g - position) * spb + 1.0e-6));
                x += span;
                if (! wraps)
                {
                    position += span / spb;
                    break;
                }
                position = c.loopStart;
            }
        }

        const auto ons = rig.of (36, Event::noteOn);
        ASSERT_EQ (ons.size(), expected.size());
        for (size_t i = 0; i < ons.size(); ++i)
            EXPECT_NEAR ((double) ons[i].sample, (double) expected[i], 1.0) << "hit " << i;

        // Each note lasts its gate, half a sixteenth at the tempo it starts in, or until the next
        // pass starts it again.
        const auto offs = rig.of (36, Event::noteOff);
        ASSERT_GE (offs.size(), ons.size() - 1);
        for (size_t i = 0; i + 1 < ons.size(); ++i)
        {
            const double spb = c.rate * 60.0 / (ons[i].sample < block ? c.bpm : c.laterBpm);
            const double gate = std::min (0.125 * spb, (double) (ons[i + 1].sample - ons[i].sample));
            if (ons[i].sample + gate < block || ons[i].sample >= block)
                EXPECT_NEAR ((double) (offs[i].sample - ons[i].sample), gate, 1.0) << "note " << i;
        }
    }
}

TEST (Sequencer, AWrapReportedARoundingEarlyPlaysTheLoopsTailNotWhatLiesBeforeIt)
{
    // A loop over beats 8.0005 to 9.0005 and a 3-step SNARE lane: beat 9 (step 0, velocity 100)
    // is its last hit, beat 8 (step 2, velocity 50) lies just before it. The host ends a block
    // at the loop's end but reports its start rounded down by 1/1000 beat, so the block's reading
    // ends 12 samples before beat 9; then it wraps. Beat 9 sounds as the loop comes round (late
    // by the rounding), beat 8 not at all; the next pass goes on as always.
    Rig rig;
    rig.pattern = onePattern (1, 0, Step {}, 2, 3);
    rig.pattern.lanes[1].steps[2] = { 1, 0, 0, 50, 100, 1 };
    Transport t = rig.host (8.9 - 0.001);
    t.looping = true;
    t.loopStart = 8.0005;
    t.loopEnd = 9.0005;
    rig.block (t, false, 2412);
    t.ppq = 8.0005;
    rig.block (t, false, 24000);

    std::vector<std::pair<long long, int>> ons;
    for (const auto& n : rig.of (48, Event::noteOn))
        ons.emplace_back (n.sample, n.velocity);
    const std::vector<std::pair<long long, int>> expected = { { 2412, 100 }, { 2412 + 5988, 100 }, { 2412 + 17988, 50 },
                                                              { 2412 + 23988, 100 } };
    EXPECT_EQ (ons, expected);
}

TEST (Sequencer, AStepOnTheLoopsStartPlaysOnceWhereTheWrapFallsInTheBlockBefore)
{
    // The block before the host's wrap ends a hair (1/2000 sample) past the loop's end: the
    // timeline wraps inside it, and the step on the loop's start sounds on its last sample. The
    // host then reports the loop's start itself: the step does not sound again.
    Rig rig;
    rig.pattern = onePattern (1, 0, Step {});
    Transport t = rig.host (9.0 - 2400 / 24000.0 + 2.0e-8);
    t.looping = true;
    t.loopStart = 8.0;
    t.loopEnd = 9.0;
    rig.block (t, false, 2400);
    t.ppq = 8.0;
    rig.block (t, false, 2400);

    const auto ons = rig.of (48, Event::noteOn);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 2399);
}

TEST (Sequencer, ALoopStartMovedWhileTheHostRunsPastItsEndKeepsTheWrap)
{
    // The host reports positions past the loop's end ahead of its own transport, and moves the
    // loop's start from 8 to 12 before that transport has wrapped: what it reports past beat 24
    // is heard after the new start. On a 5-step lane that is step 48 (step 3 of the lane, beat
    // 12), not step 96 (step 1). Step 3 has four sub-hits 1/16 beat apart: the second sounds
    // 1/16 beat after beat 12, 300 samples into the block the host reports from beat 24.05.
    Rig rig;
    Step s;
    s.ratchet = 4;
    rig.pattern = onePattern (1, 3, s, 2, 5);
    Transport t = rig.host (23.99);
    t.looping = true;
    t.loopStart = 8.0;
    t.loopEnd = 24.0;
    rig.block (t, false, 1440);
    t.ppq = 24.05;
    t.loopStart = 12.0;
    rig.block (t, false, 1200);

    const auto ons = rig.of (48, Event::noteOn);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 1440 + 300);
}

TEST (Sequencer, AJumpBackNoLoopExplainsKeepsTheGateLeft)
{
    // A SNARE note with gate 1 sounds from the first block's start at 120 BPM, due to end on
    // sample 6000; after 1000 samples the host jumps, then plays a block of 8000 samples (at
    // `bpm`). A jump back (as a host that loops without saying so makes) leaves the note its
    // 5000 samples, whatever the tempo, unless the step plays again first; a jump forward ends
    // it at once, and so do a stop and the own clock taking over.
    enum Then
    {
        host,
        stop,
        ownClock
    };
    struct Case
    {
        const char* what;
        double ppq, bpm;
        Then then;
        std::vector<long long> ons, offs;
        double from = 0.0;
    };
    const double end = 1000 / 24000.0;
    const Case cases[] = {
        { "half a beat back", end - 0.5, 120.0, host, { 0 }, { 6000 } },
        { "half a beat back, then 60 BPM", end - 0.5, 60.0, host, { 0 }, { 6000 } },
        { "back to the step", 0.0, 120.0, host, { 0, 1000 }, { 1000, 7000 } },
        { "back before the step", -0.1, 120.0, host, { 0, 3400 }, { 3400 } },
        { "forward", 8.1, 120.0, host, { 0 }, { 1000 } },
        { "stopped, then back", end - 0.5, 120.0, stop, { 0 }, {} },
        { "the own clock from beat 0", 0.0, 120.0, ownClock, { 0 }, { 1000 }, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        rig.pattern = onePattern (1, (int) (c.from * 4.0), Step {});
        rig.pattern.gate = 1.0f;
        rig.block (rig.host (c.from), false, 1000);
        if (c.then == stop)
            rig.block (Transport {}, false, 1000);
        rig.bpm = c.bpm;
        if (c.then == ownClock)
            rig.block (Transport {}, true, 8000, c.bpm);
        else
            rig.block (rig.host (c.ppq), false, 8000);

        std::vector<long long> ons, offs;
        for (const auto& n : rig.of (48, Event::noteOn))
            ons.push_back (n.sample);
        for (const auto& n : rig.of (48, Event::noteOff))
            offs.push_back (n.sample);
        EXPECT_EQ (ons, c.ons);
        EXPECT_EQ (offs, c.offs);
    }
}

TEST (Sequencer, ASampleTimeAtTheEndOfItsRangeStillShowsATempoChange)
{
    // 126 BPM, blocks of 1024; the tempo changes to 100 BPM inside the second block, so the
    // third starts 1024 samples at 100 BPM after the second's start (0.0448 beat), 0.0092 beat
    // before where 126 BPM puts it: only the sample time running on makes it a continuation.
    // The SNARE note from beat 0 (gate 1) then ends on beat 0.25 at 100 BPM: 4885.76 samples
    // into the third block. The host's sample time may run to its last value and on past it.
    for (const int64_t first : { (int64_t) 1000000, INT64_MAX - 1500 })
    {
        SCOPED_TRACE (first);
        Rig rig;
        rig.pattern = onePattern (1, 0, Step {});
        rig.pattern.gate = 1.0f;
        rig.bpm = 126.0;
        Transport t = rig.host (0.0);
        t.hasSamplePosition = true;
        t.samplePosition = first;
        const auto next = [&t] { t.samplePosition = (int64_t) ((uint64_t) t.samplePosition + 1024u); };
        rig.block (t, false, 1024);
        t.ppq = 0.0448;
        next();
        rig.block (t, false, 1024);
        t.ppq = 0.0448 + 1024 / 28800.0;
        t.bpm = 100.0;
        next();
        rig.block (t, false, 8000);
        const auto offs = rig.of (48, Event::noteOff);
        ASSERT_EQ (offs.size(), 1u);
        EXPECT_EQ (offs[0].sample, 2048 + 4885);
    }
}

TEST (Sequencer, AHostFarAheadOfItsTransportPlaysEveryPassInPlace)
{
    // 120 BPM, a loop over beats 8 to 24 played from beat 0, blocks ended at the loop's end, and a
    // BODY lane of 7 sixteenths. The host runs the instrument ahead of its transport, as it does
    // with a linear-phase or look-ahead plug-in after it on the track: 40000 samples at 48 kHz,
    // 60000 at 192 kHz (0.31 s), two seconds at 44.1 kHz; and blocks of 8192 with 16384 ahead, a
    // block of 32768 with 30000 ahead. Every step sounds where the transport gets to it: sixteenth
    // I of the first pass (beats 0 to 24) at I × 0.25 beat, and each later pass 16 beats on; step
    // s of the lane with velocity 10 + 10 s.
    struct Case
    {
        double rate;
        int ahead, block;
        std::vector<int> steps;
    };
    const Case cases[] = {
        { 48000.0, 40000, 512, { 0, 1, 3 } },   { 192000.0, 60000, 512, { 0, 6 } },
        { 44100.0, 88200, 1024, { 0, 1, 3 } },  { 48000.0, 16384, 8192, { 0, 1, 3 } },
        { 48000.0, 30000, 32768, { 0, 1, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.ahead << " samples ahead, blocks of " << c.block);
        Daw daw;
        daw.rate = c.rate;
        daw.bpm = daw.laterBpm = 120.0;
        daw.ahead = c.ahead;
        daw.block = c.block;
        daw.startBeat = 0.0;

        Rig rig (c.rate, std::max (8192, c.block));
        rig.pattern = Pattern {};
        rig.pattern.lanes[0].length = 7;
        for (const int s : c.steps)
            rig.pattern.lanes[0].steps[(size_t) s] = { 1, 0, 0, (uint8_t) (10 + 10 * s), 100, 1 };

        // Each step with its own velocity, 10 more for each step on.
        const double spb = c.rate / 2.0;
        std::vector<std::pair<long long, int>> expected;
        for (int pass = 0; pass < 3; ++pass)
            for (int i = pass == 0 ? 0 : 32; i < 96; ++i)
                if (std::find (c.steps.begin(), c.steps.end(), i % 7) != c.steps.end())
                {
                    const double beat = pass == 0 ? i * 0.25 : 24.0 + 16.0 * (pass - 1) + i * 0.25 - 8.0;
                    expected.emplace_back ((long long) std::floor (beat * spb), 10 + 10 * (i % 7));
                }
        daw.run (rig, std::llround (56.0 * spb));

        std::vector<std::pair<long long, int>> ons;
        for (const auto& n : rig.of (36, Event::noteOn))
            ons.emplace_back (n.sample, n.velocity);
        EXPECT_EQ (ons, expected);
    }
}

TEST (Sequencer, AWrapTheHostUndoesAsItGetsThereLeavesItsStepInPlace)
{
    // 48 kHz, 120 BPM, a loop over beats 0 to 1, blocks of 423 ended at the loop's end, positions
    // rounded to 1/960 beat; an 8-step BODY lane with step 0 (velocity 100) and step 4 (velocity
    // 60) on. The block before beat 1 starts on sample 23688, reported as beat 0.9875, 12 samples
    // late: its reading ends past beat 1, so the loop's start sounds on sample 23988 for a wrap
    // the host is about to make. As its transport gets to beat 1 the host turns the loop off
    // (or moves its end to beat 2) instead, and reports beat 1 on sample 24000: step 4 sounds
    // there. From then on each step sounds where the transport gets to it, within the host's
    // half a rounding (12.5 samples): with the loop off on beats 2, 3 and 4; with the loop to
    // beat 2, on beat 0 again at sample 48000 after the wrap, beat 1 at 72000 and beat 0 at 96000.
    struct Hit
    {
        long long sample;
        int velocity;
        bool exact;
    };
    struct Case
    {
        const char* what;
        double newEnd; // 0: the loop off
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        { "the loop off", 0.0,
          { { 0, 100, true }, { 23988, 100, true }, { 24000, 60, true }, { 48000, 100, false }, { 72000, 60, false },
            { 96000, 100, false } } },
        { "the loop's end moved to beat 2", 2.0,
          { { 0, 100, true }, { 23988, 100, true }, { 24000, 60, true }, { 48000, 100, false }, { 72000, 60, false },
            { 96000, 100, false } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        rig.pattern = onePattern (0, 0, Step {}, 2, 8);
        rig.pattern.lanes[0].steps[4] = { 1, 0, 0, 60, 100, 1 };

        bool looping = true, changed = false;
        long long loopEnd = 24000, transport = 0;
        while (rig.now < 108000)
        {
            if (! changed && transport == 24000)
            {
                changed = true;
                looping = c.newEnd > 0.0;
                loopEnd = std::llround (c.newEnd * 24000.0);
            }
            int n = 423;
            if (looping && transport < loopEnd)
                n = (int) std::min<long long> (n, loopEnd - transport);
            Transport t = rig.host (std::round (transport / 24000.0 * 960.0) / 960.0);
            t.looping = looping;
            t.loopStart = 0.0;
            t.loopEnd = loopEnd / 24000.0;
            rig.block (t, false, n);
            transport += n;

            // Until the change, the host's transport wraps where the loop ends, but not at beat 1,
            // where the change comes first.
            if (looping && transport == loopEnd && changed)
                transport = 0;
        }

        std::vector<Note> ons = rig.of (36, Event::noteOn);
        EXPECT_EQ (ons.size(), c.hits.size());
        for (size_t i = 0; i < std::min (ons.size(), c.hits.size()); ++i)
        {
            SCOPED_TRACE (i);
            if (c.hits[i].exact)
                EXPECT_EQ (ons[i].sample, c.hits[i].sample);
            else
                EXPECT_NEAR ((double) ons[i].sample, (double) c.hits[i].sample, 12.5);
            EXPECT_EQ (ons[i].velocity, c.hits[i].velocity);
        }
    }
}

TEST (Sequencer, AJumpBackWholeLoopsFromFarPastTheLoopsEndIsARelocation)
{
    // 48 kHz, 120 BPM, the loop [0, 1) on, blocks of 480, a 7-step BODY lane with step 0
    // (velocity 100) and step 6 (velocity 70). The host starts at beat 10.001, past the loop's
    // end, and plays on: sixteenths 41 (step 6), 42 (step 0) and 48 (step 6) sound 5976, 11976
    // and 47976 samples in. At sample 48000, 12 beats past the loop's end and 12 whole loops on,
    // it relocates to beat 0: step 0 sounds there, and on every pass of the loop after it.
    Rig rig;
    rig.pattern = onePattern (0, 0, Step {}, 2, 7);
    rig.pattern.lanes[0].steps[6] = { 1, 0, 0, 70, 100, 1 };
    for (int k = 0; k < 250; ++k)
    {
        Transport t = rig.host (k < 100 ? 10.001 + k * 0.02 : std::fmod ((k - 100) * 0.02, 1.0));
        t.looping = true;
        t.loopStart = 0.0;
        t.loopEnd = 1.0;
        rig.block (t, false, 480);
    }

    std::vector<std::pair<long long, int>> ons;
    for (const auto& n : rig.of (36, Event::noteOn))
        ons.emplace_back (n.sample, n.velocity);
    const std::vector<std::pair<long long, int>> expected = { { 5976, 70 },   { 11976, 100 }, { 47976, 70 },
                                                              { 48000, 100 }, { 72000, 100 }, { 96000, 100 } };
    EXPECT_EQ (ons, expected);
}

namespace
{
// A 7-step BODY lane with every step on, step s at velocity 10 + 10 s: each sixteenth tells its
// beat's step.
Pattern sevenVelocities()
{
    Pattern p;
    p.lanes[0].length = 7;
    for (int s = 0; s < 7; ++s)
        p.lanes[0].steps[(size_t) s] = { 1, 0, 0, (uint8_t) (10 + 10 * s), 100, 1 };
    return p;
}

int velocityOfSixteenth (double beat)
{
    return 10 + 10 * (int) (std::llround (beat * 4.0) % 7);
}

std::vector<std::pair<long long, int>> onsetsOf (const Rig& rig)
{
    std::vector<std::pair<long long, int>> ons;
    for (const auto& n : rig.of (36, Event::noteOn))
        ons.emplace_back (n.sample, n.velocity);
    return ons;
}
} // namespace

TEST (Sequencer, AJumpBackMoreLoopsThanABlockHoldsFromPastTheLoopsEndIsARelocation)
{
    // 48 kHz, 120 BPM, blocks of 500, the loop reported. The host starts past the loop's end and
    // plays on; at sample `at` it jumps back whole loops, more than its transport could have
    // wrapped in a block of 500 at any tempo (the loop is 720 samples at 999 BPM): a click back
    // on a bar line. Every sixteenth sounds where the transport gets to it, before the jump and
    // after it.
    struct Case
    {
        double loopStart, loopEnd, startBeat;
        long long at;
        double to;
    };
    const Case cases[] = { { 8.0, 8.25, 9.0, 12000, 9.0 }, { 8.0, 8.5, 12.0, 48000, 12.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loop " << c.loopStart << " to " << c.loopEnd << ", back to " << c.to);
        Rig rig;
        rig.pattern = sevenVelocities();
        constexpr long long samples = 100000;
        const auto beatAt = [&c] (long long x)
        { return x < c.at ? c.startBeat + x / 24000.0 : c.to + (x - c.at) / 24000.0; };
        for (long long x = 0; x < samples; x += 500)
        {
            Transport t = rig.host (beatAt (x));
            t.looping = true;
            t.loopStart = c.loopStart;
            t.loopEnd = c.loopEnd;
            rig.block (t, false, 500);
        }

        // A sixteenth every 6000 samples, the jump on one of them.
        std::vector<std::pair<long long, int>> expected;
        for (long long x = 0; x < samples; x += 6000)
            expected.emplace_back (x, velocityOfSixteenth (beatAt (x)));
        EXPECT_EQ (onsetsOf (rig), expected);
    }
}

TEST (Sequencer, AHostFarAheadOfASlowerPassageKeepsTheWrapsItHasStillToMake)
{
    // 48 kHz, blocks of 512 ended where the transport wraps, a running sample time. The host plays
    // from beat 0 at 240 BPM and runs the instrument 2 seconds (96000 samples, 8 beats) ahead of
    // its transport. Its tempo falls to 40 BPM at its transport's sample `fall`; its reports have
    // the new tempo 96000 samples earlier, while they stand past the loop's end and its transport
    // has yet to wrap there: 4 beats and more, which at 40 BPM are 6 seconds. Over the loop [0, 16)
    // the fall comes after the transport's wrap at sample 192000, as the reports stand 4 beats
    // past the end; over [8, 12) the host is ahead by two loops all along, and the fall comes after
    // its third wrap. Every sixteenth sounds where the transport, 96000 samples on, gets to it. The
    // same without the fall.
    struct Case
    {
        double loopStart, loopEnd, fall, laterSpb;
        long long samples;
    };
    const Case cases[] = {
        { 0.0, 16.0, 240000.0, 72000.0, 300000 }, { 0.0, 16.0, 240000.0, 12000.0, 300000 },
        { 8.0, 12.0, 396000.0, 72000.0, 600000 }, { 8.0, 12.0, 396000.0, 12000.0, 600000 },
    };
    constexpr double ahead = 96000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loop " << c.loopStart << " to " << c.loopEnd
                                         << (c.laterSpb == 12000.0 ? ", no fall" : ", falls to 40 BPM"));
        // The transport's position at its own sample x, not wrapped (its tempo map), and wrapped.
        const double fallBeat = c.fall / 12000.0, length = c.loopEnd - c.loopStart;
        const auto unwrapped = [&] (double x)
        { return x < c.fall ? x / 12000.0 : fallBeat + (x - c.fall) / c.laterSpb; };
        const auto sampleOf = [&] (double beat)
        { return beat < fallBeat ? beat * 12000.0 : c.fall + (beat - fallBeat) * c.laterSpb; };
        const auto wrapped = [&] (double x)
        {
            const double u = unwrapped (x);
            return u < c.loopEnd ? u : c.loopStart + std::fmod (u - c.loopEnd, length);
        };

        Rig rig;
        rig.pattern = sevenVelocities();
        for (long long x = 0; x < c.samples;)
        {
            const double u = unwrapped ((double) x);
            const double wrap =
                u < c.loopEnd ? c.loopEnd : c.loopEnd + length * (std::floor ((u - c.loopEnd) / length) + 1.0);
            const auto n = (int) std::min ({ 512LL, std::llround (sampleOf (wrap)) - x, c.samples - x });
            Transport t = rig.host (wrapped ((double) x) + unwrapped (x + ahead) - u);
            t.bpm = x + ahead < c.fall ? 240.0 : 48000.0 * 60.0 / c.laterSpb;
            t.hasSamplePosition = true;
            t.samplePosition = x;
            t.looping = true;
            t.loopStart = c.loopStart;
            t.loopEnd = c.loopEnd;
            rig.block (t, false, n);
            x += n;
        }

        std::vector<std::pair<long long, int>> expected;
        for (auto k = (long long) std::ceil (unwrapped (ahead) * 4.0);; ++k)
        {
            const double x = sampleOf (k / 4.0) - ahead;
            if (x >= (double) c.samples)
                break;
            expected.emplace_back (std::llround (x), velocityOfSixteenth (wrapped (x + ahead)));
        }
        EXPECT_EQ (onsetsOf (rig), expected);
    }
}
