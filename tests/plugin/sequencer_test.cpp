/*
 * Checks the sequencer's pattern defaults and rate names, then the timing of the events it plays,
 * mostly by driving a Rig over host or own-clock blocks and comparing the absolute-sample events
 * it collects against values worked out by hand at 48 kHz. Several tests run the same pattern
 * under different block sizes and require identical or near-identical timelines, so timing must
 * not depend on where blocks split. Others pin the order of note-offs and note-ons on one sample,
 * note-offs owed across blocks, edits and jumps, the chance hash, tempo clamping, stopping and
 * event capacity.
 */
#include "tests/plugin/sequencer_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

using namespace klonkar::seq;
using namespace seqtest;

TEST (Pattern, DefaultsAndTables)
{
    // A plain Pattern is expected to give every lane length 16 and rate index 2, gate 0.5, no
    // swing, and velocity 100 even on the last of 32 steps.
    Pattern p;
    EXPECT_EQ (p.lanes[0].length, 16);
    EXPECT_EQ (p.lanes[4].rate, 2);
    EXPECT_EQ (p.gate, 0.5f);
    EXPECT_EQ (p.swing, 0.0f);
    EXPECT_EQ (p.lanes[2].steps[31].velocity, 100);
    // The brace lists used below fill on, corner, pitch, velocity, chance and ratchet in that
    // order, as the tests that use them bear out, so this size check guards those six fields.
    EXPECT_EQ (sizeof (Step), 6u);

    EXPECT_STREQ (rateName (0), "1/8");
    EXPECT_STREQ (rateName (1), "1/8T");
    EXPECT_STREQ (rateName (2), "1/16");
    EXPECT_STREQ (rateName (3), "1/16T");
    EXPECT_STREQ (rateName (4), "1/32");
    // An index past the five named rates gives an empty name rather than a neighbour's.
    EXPECT_STREQ (rateName (5), "");

    // Lanes 2 and 3 of the default pattern loop every 7 and 12 steps, so they drift against the
    // 16-step lanes.
    const Pattern d = defaultPattern();
    EXPECT_EQ (d.lanes[2].length, 7);
    EXPECT_EQ (d.lanes[3].length, 12);
    EXPECT_EQ (d.lanes[0].steps[0].velocity, 120);
    EXPECT_EQ (d.lanes[0].steps[0].corner, 1);
    EXPECT_EQ (d.lanes[2].steps[5].ratchet, 2);
    EXPECT_EQ (d.lanes[2].steps[5].corner, 3);
    EXPECT_EQ (d.lanes[3].steps[8].pitch, 5);
    EXPECT_EQ (d.lanes[4].steps[15].chance, 60);
    EXPECT_EQ (d.lanes[4].steps[10].corner, 3);
    int on = 0;
    for (auto& l : d.lanes)
        for (auto& s : l.steps)
            on += s.on;
    // The active steps per lane are 6, 3, 3, 4 and 10, 26 in all.
    EXPECT_EQ (on, 6 + 3 + 3 + 4 + 10);
}

TEST (Sequencer, DefaultPatternFirstKickAtBeatZero)
{
    // At 48 kHz and 120 BPM one beat is 24000 samples and a sixteenth is 6000, the unit for most
    // numbers below.
    Rig rig;
    rig.followHost (0.0, 48000, { 512 });
    const auto ons = rig.of (36, Event::noteOn);
    const auto offs = rig.of (36, Event::noteOff);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons[0].sample, 0);
    // Step 0 of the default BODY lane has corner 1 and comes out on channel 2, as corner 1 does in
    // the same-note test below.
    EXPECT_EQ (ons[0].channel, 2);
    EXPECT_EQ (ons[0].velocity, 120);
    ASSERT_FALSE (offs.empty());
    EXPECT_EQ (offs[0].sample, 3000); // half a sixteenth at 120 BPM, 48 kHz
    // Step 3 of BODY: three sixteenths in.
    EXPECT_EQ (ons[1].sample, 3 * 6000);
}

// A busy pattern: swing, ratchets, long gates, the same note on the dot and a corner.
Pattern busyPattern()
{
    // Swing 0.4, gate 0.9, ratchets of 2, 3 and 4, lane 4 at rate 4 (1/32) and lane 2 at rate 1
    // (1/8T) give uneven step spacing and owed note-offs across blocks.
    Pattern p = defaultPattern();
    p.swing = 0.4f;
    p.gate = 0.9f;
    p.lanes[0].steps[1] = { 1, 2, 0, 90, 100, 2 };
    p.lanes[0].steps[2] = { 1, 0, 0, 80, 100, 3 };
    p.lanes[3].steps[0] = { 1, 0, 0, 70, 100, 4 };
    p.lanes[4].rate = 4;
    p.lanes[2].rate = 1;
    return p;
}

TEST (Sequencer, RandomBlockSizesGiveTheSameNotes)
{
    // Six seconds, 288000 samples; fixed 480-sample blocks give the reference timeline.
    const long long length = 6 * 48000;
    for (const bool busy : { false, true })
    {
        Rig steady;
        steady.pattern = busy ? busyPattern() : defaultPattern();
        steady.followHost (0.0, length, { 480 });
        // Only events before sample length - 8192 are compared, and the reference must hold more
        // than 100 of them so the comparison is not empty.
        const auto expected = timeline (steady.notes, length - 8192);
        ASSERT_GT (expected.size(), 100u);

        for (unsigned seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << (busy ? " busy" : " default"));
            Rig ragged;
            ragged.pattern = steady.pattern;
            std::mt19937 rng (seed);
            std::vector<int> sizes;
            for (int i = 0; i < 400; ++i)
                sizes.push_back (1 + (int) (rng() % (seed % 2 == 0 ? 4096u : 700u)));
            ragged.followHost (0.0, length, sizes);
            const auto got = timeline (ragged.notes, length - 8192);
            ASSERT_EQ (got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ (got[i], expected[i]) << "event " << i << " at sample " << std::get<0> (expected[i]);
        }
    }
}

TEST (Sequencer, OwedNoteOffKeepsItsOwnTimeWhateverTheBlockSize)
{
    // Ratchet 2, gate 0.5, 120 BPM: the first sub-hit ends at 1500, the second starts at 3000.
    Step s;
    // Ratchet 2 splits the 6000-sample step into sub-hits 3000 apart; gate 0.5 of 3000 puts the
    // offs at 1500 and 3000 + 1500 = 4500.
    s.ratchet = 2;
    for (int size : { 64, 512, 3001, 4096, 8192 })
    {
        SCOPED_TRACE (size);
        Rig rig;
        rig.pattern = onePattern (0, 0, s);
        // With 64-sample blocks the first off falls in a later block than its note-on; with 3001
        // the second sub-hit lands one sample inside the first block.
        rig.followHost (0.0, 12000, { size });
        const auto offs = rig.of (36, Event::noteOff);
        ASSERT_GE (offs.size(), 2u);
        EXPECT_EQ (offs[0].sample, 1500);
        EXPECT_EQ (offs[1].sample, 4500);
    }
}

TEST (Sequencer, SameNoteOnTheDotAndACornerIsOneNote)
{
    // Step 0 on the dot (channel 1), step 1 on corner A (channel 2), both note 36. The first
    // note's note-off must not land after the second note-on: the lane's envelope holds notes
    // by number, so it would release the second hit.
    for (float gate : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (gate);
        Rig rig;
        rig.pattern = onePattern (0, 0, Step{});
        // Step 1 on corner 1 with pitch 0, so both steps sound note 36 on different channels.
        rig.pattern.lanes[0].steps[1] = { 1, 1, 0, 100, 100, 1 };
        rig.pattern.gate = gate;
        rig.followHost (0.0, 24000, { 12000 });
        std::vector<Note> n;
        for (auto& x : rig.notes)
            if (x.note == 36)
                n.push_back (x);
        ASSERT_EQ (n.size(), 4u);
        // At gate 1 the first note would end at 6000, the very sample the second starts; at gate
        // 0.5 it ends at 3000.
        const long long firstOff = gate < 1.0f ? 3000 : 6000;
        EXPECT_EQ (n[0].kind, Event::noteOn);
        EXPECT_EQ (n[0].channel, 1);
        EXPECT_EQ (n[1].kind, Event::noteOff);
        EXPECT_EQ (n[1].channel, 1);
        EXPECT_EQ (n[1].sample, firstOff);
        EXPECT_EQ (n[2].kind, Event::noteOn);
        EXPECT_EQ (n[2].channel, 2);
        EXPECT_EQ (n[2].sample, 6000);
        EXPECT_EQ (n[3].kind, Event::noteOff);
        EXPECT_EQ (n[3].channel, 2);
        // The second note lasts gate times a sixteenth: 3000 samples at gate 0.5, 6000 at gate 1.
        EXPECT_EQ (n[3].sample, 6000 + (long long) (gate * 6000));
    }
}

TEST (Sequencer, DueNoteOffsComeBeforeNoteOnsAtOneSample)
{
    // Gate 1: BODY step 0 (note 36) ends at 6000, where step 1 (note 37) starts, and a
    // SNARE note ends at 6000 too while METAL starts there.
    Rig rig;
    rig.pattern = onePattern (0, 0, Step{});
    // Pitch 1 on step 1 gives note 37, so the off and on at 6000 are of different notes.
    rig.pattern.lanes[0].steps[1] = { 1, 0, 1, 100, 100, 1 };
    rig.pattern.lanes[1].steps[0].on = 1;
    // SNARE step 0 ends at 6000 at gate 1 while METAL step 1 starts there, adding a second off/on
    // pair.
    rig.pattern.lanes[3].steps[1].on = 1;
    rig.pattern.gate = 1.0f;
    rig.followHost (0.0, 8000, { 8000 });
    std::vector<Note> at6000;
    for (auto& x : rig.notes)
        if (x.sample == 6000)
            at6000.push_back (x);
    // Exactly four events share sample 6000, and both offs must come before both ons.
    ASSERT_EQ (at6000.size(), 4u);
    EXPECT_EQ (at6000[0].kind, Event::noteOff);
    EXPECT_EQ (at6000[1].kind, Event::noteOff);
    EXPECT_EQ (at6000[2].kind, Event::noteOn);
    EXPECT_EQ (at6000[3].kind, Event::noteOn);
}

TEST (Sequencer, HostPositionRoundingNeitherReleasesNorDropsNorDoublesASteps)
{
    // A host that reports each block's position rounded to 1/1920 of a beat moves the block
    // starts by up to a dozen samples from where the last block ended.
    for (double bpm : { 100.0, 150.0, 61.0 })
        for (int size : { 256, 441, 1024 })
        {
            SCOPED_TRACE (testing::Message() << bpm << " BPM, blocks of " << size);
            Rig exact, rounded;
            exact.bpm = rounded.bpm = bpm;
            exact.pattern = rounded.pattern = busyPattern();
            // Samples per beat: 28800 at 100 BPM, 19200 at 150, about 47213 at 61.
            const double spb = 48000.0 * 60.0 / bpm;
            const long long length = 8 * 48000;
            exact.followHost (0.0, length, { size });

            double ppq = 0.0;
            for (long long done = 0; done < length; done += size)
            {
                // Rounding to the nearest 1/1920 beat moves the reported start by at most half of
                // spb/1920, about 12 samples at 61 BPM.
                rounded.block (rounded.host (std::round (ppq * 1920.0) / 1920.0), false, size);
                ppq += size / spb;
            }

            // The exact run drops its last four blocks; the rounded run is cut to the same count
            // so index i pairs the same event in both.
            const auto a = timeline (exact.notes, length - 4 * size);
            auto b = timeline (rounded.notes, length);
            ASSERT_GE (b.size(), a.size());
            b.resize (a.size());
            // One full 1/1920 beat in samples plus one, 16 samples at 100 BPM.
            const double slack = spb / 1920.0 + 1.0;
            for (size_t i = 0; i < a.size(); ++i)
            {
                EXPECT_NEAR ((double) std::get<0> (a[i]), (double) std::get<0> (b[i]), slack) << i;
                EXPECT_EQ (std::get<1> (a[i]), std::get<1> (b[i])) << i;
                // Kind and note must match exactly; channel and velocity are not compared.
                EXPECT_EQ (std::get<3> (a[i]), std::get<3> (b[i])) << i;
            }
        }
}

TEST (Sequencer, StepOnTheBlockEdgeBelongsToTheNextBlock)
{
    Rig rig;
    rig.pattern = onePattern (1, 1, Step {}); // SNARE step 1 at beat 0.25 = sample 6000
    // Blocks of 6000 put the step at offset 0 of the second block; Rig rejects offset 6000 in a
    // 6000-sample block, so it cannot play at the end of the first.
    rig.followHost (0.0, 12000, { 6000 });
    const auto ons = rig.of (48, Event::noteOn);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 6000);
}

TEST (Sequencer, SwingGateRatchetAndPitch)
{
    // One timing case: lane, step, rate index, ratchet and pitch of a single active step, swing
    // and gate, and the expected note-on and note-off samples of the resulting note.
    struct Case
    {
        const char* what;
        int lane, step, rate, ratchet, pitch;
        float swing, gate;
        std::vector<long long> ons, offs;
        int note;
    };
    // 120 BPM at 48 kHz: a sixteenth is 6000 samples, an eighth-note triplet 8000.
    const std::vector<Case> cases = {
        { "odd step swung", 0, 1, 2, 1, 0, 0.5f, 0.5f, { 7500 }, { 10500 }, 36 },
        { "even step not swung", 0, 2, 2, 1, 0, 0.5f, 0.5f, { 12000 }, { 15000 }, 36 },
        { "triplets ignore swing", 0, 1, 1, 1, 0, 0.5f, 0.5f, { 8000 }, { 12000 }, 36 },
        { "ratchet 4 gate 1", 3, 0, 2, 4, 0, 0.0f, 1.0f, { 0, 1500, 3000, 4500 }, { 1500, 3000, 4500, 6000 }, 72 },
        { "gate floor", 1, 0, 2, 1, 0, 0.0f, 0.0f, { 0 }, { 300 }, 48 },
        { "hihat +12", 4, 0, 2, 1, 12, 0.0f, 0.5f, { 0 }, { 3000 }, 96 },
        { "body -12", 0, 0, 2, 1, -12, 0.0f, 0.5f, { 0 }, { 3000 }, 24 },
        { "snare +12 clamps", 1, 0, 2, 1, 12, 0.0f, 0.5f, { 0 }, { 3000 }, 59 },
    };
    // Swing 0.5 moves odd step 1 from 6000 to 7500; a triplet step 1 at 8000 is not moved and ends
    // 4000 later; gate 0 still lasts 300 samples; SNARE 48 plus 12 comes out as 59, not 60.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        Step s;
        s.ratchet = (uint8_t) c.ratchet;
        s.pitch = (int8_t) c.pitch;
        rig.pattern = onePattern (c.lane, c.step, s, c.rate);
        rig.pattern.swing = c.swing;
        rig.pattern.gate = c.gate;
        // 256-sample blocks make most expected samples fall inside a block rather than on its
        // start.
        rig.followHost (0.0, 20000, { 256 });
        std::vector<long long> ons, offs;
        for (auto& n : rig.of (c.note, Event::noteOn))
            ons.push_back (n.sample);
        for (auto& n : rig.of (c.note, Event::noteOff))
            offs.push_back (n.sample);
        EXPECT_EQ (ons, c.ons);
        EXPECT_EQ (offs, c.offs);
    }
}

TEST (Sequencer, RatchetNoteOffComesBeforeTheNextNoteOnAtTheSameSample)
{
    Rig rig;
    Step s;
    // Four sub-hits 1500 apart at gate 1 put each off on the sample of the next on.
    s.ratchet = 4;
    rig.pattern = onePattern (3, 0, s);
    rig.pattern.gate = 1.0f;
    rig.followHost (0.0, 6000, { 6000 });
    ASSERT_GE (rig.notes.size(), 3u);
    EXPECT_EQ (rig.notes[0].kind, Event::noteOn);
    EXPECT_EQ (rig.notes[1].kind, Event::noteOff);
    EXPECT_EQ (rig.notes[1].sample, 1500);
    EXPECT_EQ (rig.notes[2].kind, Event::noteOn);
}

TEST (Sequencer, SwungLongGateEndsAtTheNextStartOfTheSameNote)
{
    Rig rig;
    Pattern p;
    p.lanes[0].steps[1].on = 1; // odd, swung to 7500, gate 1 would end at 13500
    p.lanes[0].steps[2].on = 1; // starts at 12000
    rig.pattern = p;
    // Full swing and gate 1 would carry step 1's note past 12000, where step 2 starts, so its off
    // is expected at 12000.
    rig.pattern.swing = 1.0f;
    rig.pattern.gate = 1.0f;
    rig.followHost (0.0, 24000, { 1000 });
    // Every note-on of note 36 finds the note released.
    int held = 0;
    for (auto& n : rig.notes)
    {
        if (n.note != 36)
            continue;
        // held counts sounding copies of note 36 and must be 0 at every note-on; offs lower it,
        // never below 0.
        if (n.kind == Event::noteOn)
            EXPECT_EQ (held++, 0) << n.sample;
        else
            held = std::max (0, held - 1);
    }
    const auto offs = rig.of (36, Event::noteOff);
    ASSERT_GE (offs.size(), 2u);
    EXPECT_EQ (offs[0].sample, 12000);
}

TEST (Sequencer, ASwungRatchetAndTheNextStepPlayInTimeOrder)
{
    // Full swing delays odd step 1 by half a sixteenth: its four sub-hits (gate 1) fall at 9000,
    // 10500, 12000 and 13500, and step 2 starts at 12000, between its third and fourth. Each
    // note-on ends the note before it; the third sub-hit, cut on its own sample, ends between
    // its note-on and step 2's. Whatever the blocks.
    Pattern p;
    p.lanes[1].steps[1] = { 1, 0, 0, 100, 100, 4 };
    p.lanes[1].steps[2] = { 1, 0, 0, 90, 100, 1 };
    p.swing = 1.0f;
    p.gate = 1.0f;
    using E = std::tuple<long long, int, int>;
    const std::vector<E> expected = {
        { 9000, Event::noteOn, 100 },  { 10500, Event::noteOff, 0 }, { 10500, Event::noteOn, 100 },
        { 12000, Event::noteOff, 0 },  { 12000, Event::noteOn, 100 }, { 12000, Event::noteOff, 0 },
        { 12000, Event::noteOn, 90 },  { 13500, Event::noteOff, 0 },  { 13500, Event::noteOn, 100 },
        { 15000, Event::noteOff, 0 },
    };
    // 64-sample blocks split the run finely, 8192 covers it in three blocks; the list must match
    // either way.
    for (const int block : { 64, 1000, 8192 })
    {
        SCOPED_TRACE (block);
        Rig rig;
        rig.pattern = p;
        rig.followHost (0.0, 24000, { block });
        std::vector<E> got;
        for (const auto& n : rig.notes)
            if (n.note == 48)
                got.emplace_back (n.sample, (int) n.kind, n.velocity);
        EXPECT_EQ (got, expected);
    }
}

TEST (Sequencer, ChanceByStepHash)
{
    // Worked out from the hash by hand: the default SNARE step 15 (chance 60) and METAL step 11
    // (chance 70) over their first passes.
    for (long long i = 15; i < 64; i += 16)
        EXPECT_EQ (chancePasses (1, i, 0, 60), i == 15 || i == 47) << i;
    for (long long i = 11; i < 96; i += 12)
        EXPECT_EQ (chancePasses (3, i, 0, 70), i == 23 || i == 47 || i == 59 || i == 71 || i == 95) << i;
    // Negative step numbers are accepted: -1 passes at chance 60 while -17 does not.
    EXPECT_TRUE (chancePasses (1, -1, 0, 60));
    EXPECT_FALSE (chancePasses (1, -17, 0, 60));

    // Chance 100 passes and chance 0 fails for every step from -50 to 49.
    EXPECT_TRUE (chancePasses (0, 5, 0, 100));
    for (long long i = -50; i < 50; ++i)
        EXPECT_FALSE (chancePasses (1, i, 0, 0));

    int hits = 0;
    for (long long i = 0; i < 4000; ++i)
    {
        const bool a = chancePasses (2, i, 1, 50);
        // The same arguments must give the same answer, so the draw is a pure function of them.
        EXPECT_EQ (a, chancePasses (2, i, 1, 50));
        hits += a;
    }
    // Over 4000 steps chance 50 must pass between 46 and 54 percent of the time.
    EXPECT_NEAR (hits / 4000.0, 0.5, 0.04);
    // Different lanes and sub-hits draw differently.
    int differ = 0;
    for (long long i = 0; i < 200; ++i)
        differ += chancePasses (2, i, 0, 50) != chancePasses (3, i, 0, 50);
    // Lanes 2 and 3 must disagree on more than 50 of 200 steps, so the lane takes part in the
    // draw.
    EXPECT_GT (differ, 50);
}

TEST (Sequencer, NoteOffsSurvivePatternEditsAndJumps)
{
    // The note started before the edit is released at its own time, with its own number.
    Rig rig;
    Step s;
    s.pitch = 3;
    // SNARE note 48 with pitch 3 gives note 51; gate 1 owes its off at 6000.
    rig.pattern = onePattern (1, 0, s);
    rig.pattern.gate = 1.0f;
    rig.followHost (0.0, 1024, { 1024 });
    rig.pattern = Pattern {}; // step turned off, rate and gate changed while the note sounds
    rig.pattern.lanes[1].rate = 0;
    // The second run starts at beat 1024/24000, where the first ended, so the position is
    // continuous.
    rig.followHost (1024 / 24000.0, 8000, { 1024 });
    auto offs = rig.of (51, Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    // The off keeps the old note number and time though the new pattern would give neither.
    EXPECT_EQ (offs[0].sample, 6000);

    // A host loop jump releases everything owed at once.
    Rig loop;
    // HIHAT lane 4 with pitch 3 gives note 87, its off owed at 6000.
    loop.pattern = onePattern (4, 0, s);
    loop.pattern.gate = 1.0f;
    loop.block (loop.host (0.0), false, 1000);
    // Jumping from about beat 0.04 to beat 8 releases the owed note at offset 0 of the new block,
    // sample 1000.
    loop.block (loop.host (8.0), false, 1000);
    offs = loop.of (87, Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, 1000);
}

TEST (Sequencer, StopSendsOneAllNotesOffEvenAfterAnEmptyBlock)
{
    Rig rig;
    rig.followHost (0.0, 2048, { 512 });
    EXPECT_TRUE (rig.seq.isPlaying());
    EXPECT_EQ (rig.seq.currentStep (0), 0);

    // An empty block cannot carry an event, since Rig expects offset < n, and it leaves now at
    // 2048.
    rig.block (Transport {}, false, 0);
    rig.block (Transport {}, false, 256);
    rig.block (Transport {}, false, 256);
    int allOff = 0;
    for (auto& n : rig.notes)
        if (n.kind == Event::allNotesOff)
        {
            ++allOff;
            // The all-notes-off lands at offset 0 of the first 256-sample stopped block, still
            // sample 2048; the next stopped block adds none.
            EXPECT_EQ (n.sample, 2048);
            EXPECT_EQ (n.channel, 1);
        }
    EXPECT_EQ (allOff, 1);
    EXPECT_FALSE (rig.seq.isPlaying());
    for (int lane = 0; lane < 5; ++lane)
        EXPECT_EQ (rig.seq.currentStep (lane), -1);
}

TEST (Sequencer, OwnClockStartsAtBeatZeroEveryTime)
{
    Rig rig;
    rig.block (Transport {}, false, 1000);
    const double freeBeat = rig.seq.beatPosition();
    EXPECT_NEAR (freeBeat, 1000 / 24000.0, 1e-12); // stopped: motion keeps moving

    // Starting the own clock resets the beat to 0 instead of going on from the free-running
    // position.
    rig.block (Transport {}, true, 1000, 120.0);
    EXPECT_EQ (rig.seq.beatPosition(), 0.0);
    rig.block (Transport {}, true, 1000, 120.0);
    EXPECT_NEAR (rig.seq.beatPosition(), 1000 / 24000.0, 1e-12);
    rig.block (Transport {}, false, 1000);
    // Stopping for a block and starting again resets it once more.
    rig.block (Transport {}, true, 1000, 120.0);
    EXPECT_EQ (rig.seq.beatPosition(), 0.0);
    EXPECT_EQ (rig.seq.currentStep (0), 0);
}

TEST (Sequencer, TempoSources)
{
    struct Case
    {
        bool hasTempo;
        double hostBpm, param, expected;
    };
    // Without host tempo, or with host 0 or 1, the parameter 100 is used; 5000 clamps to 999 and 5
    // to 20; NaN and infinity give 120, not the parameter.
    const Case cases[] = {
        { true, 0.0, 100.0, 100.0 },     { false, 0.0, 100.0, 100.0 },   { true, 5000.0, 100.0, 999.0 },
        { true, 1.0, 100.0, 100.0 },     { true, 90.0, 100.0, 90.0 },    { true, 5.0, 100.0, 20.0 },
        { true, NAN, 100.0, 120.0 },     { true, INFINITY, 100.0, 120.0 },
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        Transport t;
        t.hostPlaying = t.hasPosition = true;
        t.hasTempo = c.hasTempo;
        t.bpm = c.hostBpm;
        seq.begin (t, false, c.param, 64);
        EXPECT_EQ (seq.tempo(), c.expected) << c.hostBpm;
    }
}

TEST (Sequencer, NonFinitePositionIsNoPosition)
{
    Rig rig;
    for (double bad : { (double) NAN, (double) INFINITY, -1.0e300 })
    {
        Transport t = rig.host (bad);
        // A NaN, infinite or huge negative position makes begin return false, and the beat stays
        // finite.
        EXPECT_FALSE (rig.seq.begin (t, false, 120.0, 512));
        EXPECT_TRUE (std::isfinite (rig.seq.beatPosition()));
    }
}

TEST (Sequencer, WorstCaseFitsThePreparedCapacity)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int block : { 64, 8192, 16384 })
        {
            Sequencer seq;
            seq.prepare (rate, block);
            Pattern p;
            for (auto& l : p.lanes)
            {
                // Rate 4 is 1/32, eight steps a beat; ratchet 4 on every step makes 32 sub-hits a
                // beat per lane.
                l.rate = 4;
                l.length = 32;
                for (auto& s : l.steps)
                {
                    s.on = 1;
                    s.ratchet = 4;
                }
            }
            p.gate = 1.0f;
            Transport t;
            t.hostPlaying = t.hasPosition = t.hasTempo = true;
            // 999 BPM, the top of the clamp in TempoSources; one beat is about 2649 samples at
            // 44.1 kHz.
            t.bpm = 999.0;
            const double spb = rate * 60.0 / 999.0;
            int total = 0;
            for (int b = 0; b < 4; ++b)
            {
                // Each block starts where the previous one ended, in beats.
                t.ppq = b * block / spb;
                ASSERT_TRUE (seq.begin (t, false, 120.0, block));
                seq.play (p, block);
                total += seq.numEvents();
                EXPECT_LT (seq.numEvents(), seq.capacity());
            }
            // Every one of the 32 sub-hits per beat of every lane sounded.
            const double beats = 4 * block / spb;
            // total counts offs as well as ons, so reaching the number of sub-hits less 10 shows
            // none were dropped for lack of room.
            EXPECT_GE (total, (int) (5 * 32 * beats) - 10);
        }
}

TEST (Sequencer, BeatAtASampleIsTheSameWhateverTheBlocks)
{
    // On the own clock at 120 BPM and then at 150 BPM from sample 30000, the beat of every
    // sample is worked out from whole samples: 1/24000 beat each, then 1/19200 each.
    const auto beatsOf = [] (int blockSize)
    {
        Sequencer seq;
        seq.prepare (48000.0, 8192);
        std::vector<double> beats;
        for (int start = 0; start < 60000;)
        {
            // The tempo changes on sample 30000, so a block ends there.
            const int n = std::min (blockSize, (start < 30000 ? 30000 : 60000) - start);
            const double bpm = start < 30000 ? 120.0 : 150.0;
            seq.begin (Transport{}, true, bpm, n);
            for (int i = 0; i < n; ++i)
                beats.push_back (seq.beatAt (i));
            start += n;
        }
        return beats;
    };

    const auto whole = beatsOf (30000);
    EXPECT_EQ (whole[12345], 12345.0 / 24000.0);
    // 30000 samples at 24000 per beat is 1.25 beats; 19200 more at 150 BPM add exactly one beat,
    // 2.25.
    EXPECT_EQ (whole[30000], 1.25);
    EXPECT_EQ (whole[30000 + 19200], 2.25);
    for (int blockSize : { 1, 7, 64, 1000 })
        EXPECT_EQ (beatsOf (blockSize), whole) << blockSize;
}
