/*
 * Tests the per-lane gate envelope LaneEnv: its defaults and what prepare resets, the decay and
 * release coefficient formulas, the shape of each stage, held-note bookkeeping, and
 * sample-accurate event handling in process. The stages checked are a linear attack, a decay and a
 * release measured in decibels, and a short fade before a retrigger. Some tests drive the envelope
 * one sample at a time with noteOn, noteOff and next. Others pass GateEvent lists to process, with
 * offsets counted from the block start. The helpers build a prepared envelope, count the samples
 * spent in one state, and render one lane's gains block by block so different partitions can be
 * compared.
 */
#include "lane_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using klonkar::LaneEnv;

namespace
{

// Rate-dependent checks run at both rates, so coefficients scaled by the sample rate are tested at
// more than one value.
constexpr double rates[] = {44100.0, 48000.0};

// Parameters go in first and prepare second; prepare recomputes the decay coefficient for its
// rate, as ConstructionAndPrepareState shows.
LaneEnv makeEnv (double sr, float a, float d, float s, float r)
{
    LaneEnv env;
    env.setParameters (a, d, s, r);
    env.prepare (sr);
    return env;
}

// Samples until the envelope leaves `state`, at most `limit`.
int samplesIn (LaneEnv& env, int32_t state, int limit = 10000000)
{
    int count = 0;
    // The limit stops the loop for a state that never ends on its own, such as decaying towards a
    // held sustain; the result then equals the limit.
    while (env.state == state && count < limit)
    {
        env.next();
        ++count;
    }
    return count;
}

// Gains of one lane over `n` samples, fed in blocks of `blockSize` with the events re-based per block.
std::vector<float> renderGains (LaneEnv& env, int lane, const std::vector<GateEvent>& events, int n, int blockSize)
{
    // The buffer starts at ones because process scales the buffer in place, so each output sample
    // is the gain itself.
    std::vector<float> out ((size_t)n, 1.0f);
    for (int start = 0; start < n; start += blockSize)
    {
        const int len = std::min (blockSize, n - start);
        std::vector<GateEvent> block;
        // Each event is copied by value, so its offset can be rebased without touching the
        // caller's list.
        for (auto e : events)
        {
            // Events at a block's end belong to that block (offset == length), like the host's last sample.
            if (e.offset >= start && (e.offset < start + len || (e.offset == start + len && start + len == n)))
            {
                // Example with blockSize 100 and n 1024: an event at offset 100 is left out of
                // block 0 (100 == start + len, but that is not n) and enters block 1 at offset 0.
                e.offset -= start;
                block.push_back (e);
            }
        }
        // A null second channel is accepted; only the first buffer is filled here.
        env.process (lane, block.data(), (int)block.size(), out.data() + start, nullptr, len);
    }
    return out;
}

} // namespace

TEST (LaneEnv, ConstructionAndPrepareState)
{
    LaneEnv env;
    EXPECT_EQ (env.sampleRate, 48000.0);
    EXPECT_EQ (env.level, 0.0);
    EXPECT_EQ (env.decayCoef, -1.0);
    EXPECT_EQ (env.releaseCoef, 1.0);
    EXPECT_EQ (env.state, LaneEnv::idle);
    EXPECT_EQ (env.attack, 0.0f);
    EXPECT_EQ (env.decay, 0.3f);
    EXPECT_EQ (env.sustain, 1.0f);
    EXPECT_EQ (env.release, 1.0f);

    // A note and one sample before prepare leave a level, a state and a held note behind, so the
    // checks below show that prepare clears all three.
    env.noteOn (40);
    env.next();
    env.prepare (44100.0);
    EXPECT_EQ (env.sampleRate, 44100.0);
    EXPECT_EQ (env.level, 0.0);
    EXPECT_EQ (env.state, LaneEnv::idle);
    EXPECT_FALSE (env.anyHeld());
    // 6.907755 is ln 1000, so raising the coefficient to decay × rate samples (0.3 × 44100 =
    // 13230) gives 1/1000, which is -60 dB.
    EXPECT_EQ (env.decayCoef, std::exp (-6.907755 / (0.3f * 44100.0)));
}

TEST (LaneEnv, CoefficientsFollowTheirFormulas)
{
    struct Case
    {
        float decay, release;
    };
    for (double sr : rates)
        for (const Case c : {Case{0.3f, 1.0f}, Case{0.0f, 0.0f}, Case{2.0f, 0.5f}, Case{0.0004f, 0.9f}})
        {
            LaneEnv env;
            env.prepare (sr);
            env.setParameters (0.0f, c.decay, 1.0f, c.release);
            // Release maps 0..1 to 0.005 × 1000^r seconds: r = 0 gives 5 ms, r = 0.5 gives about
            // 0.158 s, and r = 0.9 gives about 2.506 s, as checked below.
            const float t = 0.005f * std::pow (1000.0f, c.release);
            EXPECT_EQ (env.decayCoef, std::exp (-6.907755 / (std::max ((double)c.decay, 0.001) * sr)));
            EXPECT_EQ (env.releaseCoef, std::exp (-6.907755 / (std::max ((double)t, 0.001) * sr)));
        }

    EXPECT_NEAR (LaneEnv::releaseSeconds (0.0f), 0.005, 1e-9);
    EXPECT_NEAR (LaneEnv::releaseSeconds (0.5f), 0.158113883, 1e-7);
    EXPECT_NEAR (LaneEnv::releaseSeconds (0.9f), 2.5059361, 1e-5);
}

TEST (LaneEnv, CoefficientsAreRecomputedOnlyWhenDecayOrReleaseChange)
{
    LaneEnv env;
    env.prepare (48000.0);
    env.decayCoef = 0.5; // marker: untouched unless recomputed
    env.setParameters (0.02f, 0.3f, 0.4f, 1.0f);
    EXPECT_EQ (env.decayCoef, 0.5);
    EXPECT_EQ (env.attack, 0.02f);
    EXPECT_EQ (env.sustain, 0.4f);
    env.setParameters (0.02f, 0.31f, 0.4f, 1.0f);
    EXPECT_NE (env.decayCoef, 0.5);
    // A negative coefficient is the fresh-envelope value; it forces recomputation even though
    // decay and release match the previous call.
    env.decayCoef = -1.0;
    env.setParameters (0.02f, 0.31f, 0.4f, 1.0f);
    EXPECT_GT (env.decayCoef, 0.0);
}

TEST (LaneEnv, DefaultsAreTransparentAfterTheFirstNote)
{
    for (double sr : rates)
    {
        // These are the constructor's default parameters.
        LaneEnv env = makeEnv (sr, 0.0f, 0.3f, 1.0f, 1.0f);
        EXPECT_EQ (env.next(), 0.0f); // silent before the first note
        env.noteOn (36);
        EXPECT_EQ (env.next(), 1.0f);
        // With these defaults the gain stays exactly 1 after the note ends, even though the state
        // becomes releasing.
        env.noteOff (36);
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (env.next(), 1.0f) << i;
        EXPECT_EQ (env.state, LaneEnv::releasing);
    }
}

TEST (LaneEnv, AttackRisesLinearlyOverItsTime)
{
    for (double sr : rates)
        for (float a : {0.001f, 0.01f, 0.25f})
        {
            LaneEnv env = makeEnv (sr, a, 0.3f, 1.0f, 1.0f);
            env.noteOn (60);
            EXPECT_EQ (env.state, LaneEnv::attacking);
            // Example: a = 0.01 s at 48000 Hz is 480 samples, so after 240 samples the level is
            // 0.5.
            const double expected = (double)a * sr;
            const int half = (int)(expected / 2.0);
            for (int i = 0; i < half; ++i)
                env.next();
            EXPECT_NEAR (env.level, half / expected, 1e-9);
            const int rest = samplesIn (env, LaneEnv::attacking);
            // The attack length may differ from a × rate by at most one sample, and it ends at
            // exactly 1.
            EXPECT_NEAR (half + rest, expected, 1.0) << sr << " " << a;
            EXPECT_EQ (env.level, 1.0);
        }
}

TEST (LaneEnv, DecayFallsSixtyDecibelsTowardsSustain)
{
    for (double sr : rates)
        for (float d : {0.05f, 0.3f, 1.5f})
        {
            const float s = 0.25f;
            LaneEnv env = makeEnv (sr, 0.0f, d, s, 1.0f);
            env.noteOn (50);
            // A zero attack reaches full scale on the first sample after noteOn.
            EXPECT_EQ (env.next(), 1.0f);
            // Example: d = 0.3 s at 48000 Hz gives 14400 steps, after which the distance above
            // sustain has fallen to 1/1000 of 1 - s.
            const int steps = (int)std::lround ((double)d * sr);
            for (int i = 0; i < steps; ++i)
                env.next();
            EXPECT_NEAR (20.0 * std::log10 ((env.level - s) / (1.0 - s)), -60.0, 0.01) << sr << " " << d;
            // Twenty more decay times bring the level to sustain within 1e-6, yet the state stays
            // decaying: decay has no end state of its own.
            for (int i = 0; i < 20 * steps; ++i)
                env.next();
            EXPECT_NEAR (env.level, s, 1e-6);
            EXPECT_EQ (env.state, LaneEnv::decaying);
        }
}

TEST (LaneEnv, ReleaseTimesFollowTheCurveAndEndIdle)
{
    for (double sr : rates)
        for (float r : {0.0f, 0.5f})
        {
            LaneEnv env = makeEnv (sr, 0.0f, 0.3f, 1.0f, r);
            env.noteOn (70);
            env.next();
            env.noteOff (70);
            EXPECT_EQ (env.state, LaneEnv::releasing);
            const double seconds = LaneEnv::releaseSeconds (r);
            // Example: r = 0 is 5 ms, which at 48000 Hz is 240 steps.
            const int steps = (int)std::lround (seconds * sr);
            for (int i = 0; i < steps; ++i)
                env.next();
            // The expected value scales -60 dB by steps over the exact release length, which
            // corrects for rounding steps to whole samples.
            EXPECT_NEAR (20.0 * std::log10 (env.level), -60.0 * steps / (seconds * sr), 0.01) << sr << " " << r;
            EXPECT_NEAR (20.0 * std::log10 (env.level), -60.0, 0.3);

            // Idle once below -100 dB: 100/60 of the release time in all.
            const int toIdle = steps + samplesIn (env, LaneEnv::releasing);
            // Example: 240 release samples × 100/60 gives 400 samples until the envelope is idle,
            // within two samples.
            EXPECT_NEAR (toIdle, seconds * sr * 100.0 / 60.0, 2.0);
            EXPECT_EQ (env.state, LaneEnv::idle);
            EXPECT_EQ (env.level, 0.0);
            EXPECT_EQ (env.next(), 0.0f);
        }
}

TEST (LaneEnv, RetriggerFadesToSilenceThenAttacksAgain)
{
    for (double sr : rates)
    {
        // Sustain at 0.5, reached almost at once.
        LaneEnv env = makeEnv (sr, 0.0f, 0.0f, 0.5f, 1.0f);
        env.noteOn (40);
        // Zero decay is clamped to 1 ms, so 2000 samples cover many time constants and the level
        // settles at sustain.
        for (int i = 0; i < 2000; ++i)
            env.next();
        ASSERT_NEAR (env.level, 0.5, 1e-9);

        // The attack is raised before the second note so the rise after the fade has a measurable
        // length.
        env.setParameters (0.01f, 0.0f, 0.5f, 1.0f);
        env.noteOn (41);
        EXPECT_EQ (env.state, LaneEnv::fading);
        const int fade = samplesIn (env, LaneEnv::fading);
        // At 48000 Hz the fade from 0.5 takes 72 samples.
        EXPECT_NEAR (fade, 0.0015 * sr, 1.0) << sr; // 3 ms from full scale, so 1.5 ms from 0.5
        EXPECT_EQ (env.level, 0.0);
        const int rise = samplesIn (env, LaneEnv::attacking);
        // The attack then takes the full 10 ms from silence (480 samples at 48000 Hz).
        EXPECT_NEAR (rise, 0.01 * sr, 1.0) << sr;
    }
}

TEST (LaneEnv, ShortAttackRestartsFromTheCurrentLevel)
{
    LaneEnv env = makeEnv (48000.0, 0.0004f, 0.0f, 0.3f, 1.0f);
    env.noteOn (40);
    for (int i = 0; i < 100; ++i)
        env.next();
    // With an attack this short, the retrigger skips the fade and stays attacking, and the next
    // sample is already full scale.
    env.noteOn (40);
    EXPECT_EQ (env.state, LaneEnv::attacking);
    EXPECT_EQ (env.next(), 1.0f);
}

TEST (LaneEnv, ReleaseWaitsForTheLastHeldNote)
{
    LaneEnv env = makeEnv (48000.0, 0.0f, 0.1f, 0.5f, 0.2f);
    env.noteOn (40);
    env.noteOn (45);
    env.noteOn (40); // the same note twice counts once
    for (int i = 0; i < 100; ++i)
        env.next();
    env.noteOff (40);
    // Releasing one of two held notes keeps the envelope in decay.
    env.next();
    EXPECT_EQ (env.state, LaneEnv::decaying);
    env.noteOff (45);
    // Releasing the last held note switches to releasing at once, without another sample.
    EXPECT_EQ (env.state, LaneEnv::releasing);
    EXPECT_FALSE (env.anyHeld());
}

TEST (LaneEnv, NoteOffDuringAttackReleasesAfterOneDecayStep)
{
    for (double sr : rates)
    {
        LaneEnv env = makeEnv (sr, 0.005f, 0.1f, 0.2f, 0.0f);
        env.noteOn (100);
        for (int i = 0; i < 10; ++i)
            env.next();
        // The note-off does not cut the attack short; the attack runs to full scale first.
        env.noteOff (100);
        EXPECT_EQ (env.state, LaneEnv::attacking);
        samplesIn (env, LaneEnv::attacking);
        EXPECT_EQ (env.level, 1.0);
        EXPECT_EQ (env.state, LaneEnv::decaying);
        const float afterDecay = env.next();
        // One decay step moves from 1 towards sustain 0.2 by the decay coefficient, and only then
        // does the release begin.
        EXPECT_FLOAT_EQ (afterDecay, (float)(0.2 + 0.8 * env.decayCoef));
        EXPECT_EQ (env.state, LaneEnv::releasing);
        // Each release sample multiplies the level by the release coefficient.
        EXPECT_FLOAT_EQ (env.next(), (float)(afterDecay * env.releaseCoef));
    }
}

TEST (LaneEnv, AllNotesOffReleasesAnActiveEnvelopeOnly)
{
    const int32_t activeStates[] = {LaneEnv::fading, LaneEnv::attacking, LaneEnv::decaying};
    for (int32_t state : activeStates)
    {
        LaneEnv env = makeEnv (48000.0, 0.01f, 0.1f, 0.5f, 0.0f);
        env.noteOn (12);
        // The state is forced directly, so each active state is covered without timing the stages.
        env.level = 0.3;
        env.state = state;
        env.allNotesOff();
        EXPECT_EQ (env.state, LaneEnv::releasing);
        EXPECT_FALSE (env.anyHeld());
    }

    LaneEnv idleEnv = makeEnv (48000.0, 0.0f, 0.1f, 0.5f, 0.0f);
    // On an idle envelope, all-notes-off neither starts a release nor produces gain.
    idleEnv.allNotesOff();
    EXPECT_EQ (idleEnv.state, LaneEnv::idle);
    EXPECT_EQ (idleEnv.next(), 0.0f);
}

TEST (LaneEnv, AllNotesOffEventReleasesFromItsOffset)
{
    for (double sr : rates)
    {
        // Two notes held on lane 3; all notes off for lane 3 (event lane 13) at offset 100.
        LaneEnv env = makeEnv (sr, 0.0f, 0.3f, 1.0f, 0.0f);
        const std::vector<GateEvent> events{{0, 3, 72, true}, {10, 3, 75, true}, {100, 13, 0, false}};
        // Release 0 lasts 5 ms, so the last sample, five milliseconds after offset 100, should sit
        // near -60 dB.
        const int fiveMs = (int)std::lround (0.005 * sr);
        std::vector<float> buf ((size_t)(100 + fiveMs), 1.0f);
        env.process (3, events.data(), (int)events.size(), buf.data(), nullptr, (int)buf.size());
        EXPECT_EQ (buf[99], 1.0f);
        // The event at offset 100 already lowers sample 100, so events apply before the sample at
        // their offset.
        EXPECT_LT (buf[100], 1.0f);
        EXPECT_NEAR (20.0 * std::log10 (buf.back()), -60.0, 0.3) << sr;
        EXPECT_FALSE (env.anyHeld());
        EXPECT_EQ (env.state, LaneEnv::releasing);
    }
}

TEST (LaneEnv, EventsApplyBeforeTheSampleAtTheirOffset)
{
    // Lane 2's note-on at offset 5; another lane's note and all-notes-off are ignored.
    LaneEnv env = makeEnv (48000.0, 0.0f, 0.3f, 1.0f, 1.0f);
    const std::vector<GateEvent> events{
        {0, 1, 60, true}, {3, 12, 0, false}, {5, 2, 62, true}, {5, 3, 62, true}, {7, 11, 0, false},
    };
    // Both channels get the same gain, so the different starting values show the scaling: zero
    // before the note, unchanged after it.
    std::vector<float> left (10, 0.5f), right (10, -2.0f);
    env.process (2, events.data(), (int)events.size(), left.data(), right.data(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (left[(size_t)i], i < 5 ? 0.0f : 0.5f) << i;
        EXPECT_EQ (right[(size_t)i], i < 5 ? 0.0f : -2.0f) << i;
    }
}

TEST (LaneEnv, EventsAtOneOffsetApplyInListOrder)
{
    struct Case
    {
        bool firstOn, secondOn;
        int32_t stateAfter;
        bool held;
    };
    // note-on then note-off: the attack completes, one decay step, then release; off then on: held.
    const Case cases[] = {{true, false, LaneEnv::releasing, false}, {false, true, LaneEnv::decaying, true}};
    for (const auto& c : cases)
    {
        LaneEnv env = makeEnv (48000.0, 0.0f, 0.3f, 1.0f, 0.0f);
        const std::vector<GateEvent> events{{4, 0, 36, c.firstOn}, {4, 0, 36, c.secondOn}};
        std::vector<float> buf (8, 1.0f);
        env.process (0, events.data(), 2, buf.data(), nullptr, 8);
        // Sample 3 comes before the events at offset 4 and is silent; sample 4 already plays at
        // full scale.
        EXPECT_EQ (buf[3], 0.0f);
        EXPECT_EQ (buf[4], 1.0f);
        // Only the note-on-then-off order has released by sample 7.
        EXPECT_EQ (buf[7] < 1.0f, !c.held);
        EXPECT_EQ (env.state, c.stateAfter);
        EXPECT_EQ (env.anyHeld(), c.held);
    }
}

TEST (LaneEnv, EventAtTheBlockEndTakesEffectInTheNextBlock)
{
    LaneEnv env = makeEnv (44100.0, 0.0f, 0.3f, 1.0f, 1.0f);
    std::vector<float> buf (16, 1.0f);
    const GateEvent atEnd{16, 4, 90, true};
    // An offset equal to the block length is applied after the block's last sample, so every
    // sample stays silent while the state is already attacking.
    env.process (4, &atEnd, 1, buf.data(), nullptr, 16);
    for (float v : buf)
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (env.state, LaneEnv::attacking);

    std::fill (buf.begin(), buf.end(), 1.0f);
    env.process (4, nullptr, 0, buf.data(), nullptr, 16);
    // The next block needs no events; with zero attack its first sample is full scale.
    EXPECT_EQ (buf[0], 1.0f);

    // An empty block still applies its events.
    LaneEnv empty = makeEnv (44100.0, 0.0f, 0.3f, 1.0f, 1.0f);
    empty.process (4, &atEnd, 1, buf.data(), nullptr, 0);
    EXPECT_EQ (empty.state, LaneEnv::attacking);
}

TEST (LaneEnv, BlockSizeDoesNotChangeTheEnvelope)
{
    // The events include an overlapping note change at 64, an all-notes-off at 301, and an event
    // at the last sample, so block sizes 1, 7, 64 and 100 put some of them on block boundaries.
    const std::vector<GateEvent> events{
        {0, 1, 50, true},    {64, 1, 52, true},  {64, 1, 50, false},  {300, 1, 52, false},
        {301, 11, 0, false}, {500, 1, 55, true}, {777, 1, 55, false}, {1023, 1, 57, true},
    };
    for (double sr : rates)
    {
        LaneEnv whole = makeEnv (sr, 0.002f, 0.004f, 0.4f, 0.1f);
        const auto reference = renderGains (whole, 1, events, 1024, 1024);
        for (int blockSize : {1, 7, 64, 100})
        {
            LaneEnv split = makeEnv (sr, 0.002f, 0.004f, 0.4f, 0.1f);
            EXPECT_EQ (renderGains (split, 1, events, 1024, blockSize), reference) << blockSize;
        }
        // These checks show the envelope really moves: note 52 is held at sustain 0.4 at sample
        // 200, and the release after 300 lowers the gain by sample 499.
        EXPECT_GT (reference[200], 0.3f);
        EXPECT_LT (reference[499], reference[300]);
    }
}

TEST (LaneEnv, NotesOutsideTheMidiRangeAreIgnored)
{
    LaneEnv env = makeEnv (48000.0, 0.0f, 0.3f, 1.0f, 1.0f);
    for (int note : {-1, 128, 100000, -100000})
    {
        env.noteOn (note);
        env.noteOff (note);
    }
    EXPECT_EQ (env.state, LaneEnv::idle);
    EXPECT_FALSE (env.anyHeld());
    env.noteOn (127);
    env.noteOn (0);
    // held is a bitset of two 64-bit words: note 0 sets bit 0 of the first word, and note 127 sets
    // bit 63 of the second.
    EXPECT_EQ (env.held[0], uint64_t{1});
    EXPECT_EQ (env.held[1], uint64_t{1} << 63);
}
