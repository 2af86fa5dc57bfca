/*
 * Tests for klonkar::body: resolve turns a Hit (four corner drum indices, an x/y position and
 * knobs) plus a velocity into a parameter record, and Lane queues hits at sample offsets with
 * trigger, then produces audio with render. Lane drives an engine, runs an optional growl loop
 * gated by a hold envelope, and passes an extra sample slot through. The helpers build hits and
 * render long spans in blocks, and the drums table holds the recipe each drum must resolve to. The
 * tests check recipe blending and knob scaling, and measure pitch and decay from rendered audio.
 * They also cover sample-accurate onsets, a hold that ignores where blocks are cut, growl fades,
 * prepare, panic, determinism and finite output under random or broken input.
 */
#include "body/lane.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
using klonkar::body::Hit;
using klonkar::body::Lane;
using signal_tools::Crossing;
using signal_tools::firstNonZero;
using signal_tools::swingIn;

// Indices 0 to 6 in the same order as the drums table; indices outside this range are used below
// to check clamping and empty names.
enum Drum
{
    kick = 0,
    snare,
    lowTom,
    midTom,
    highTom,
    rim,
    clap
};

// Corner drums go in order A, B, C, D; the tests below place A at (0,0), B at (1,0), C at (0,1)
// and D at (1,1). Every other Hit field keeps its default.
Hit cornerHit (int a, int b, int c, int d, float x, float y)
{
    Hit h;
    h.drums = { a, b, c, d };
    h.x = x;
    h.y = y;
    return h;
}

// Puts the same drum on all four corners and zeroes fm, punch and noise, so the render is
// dominated by one decaying tone whose pitch and level can be measured.
Hit pureTone (int drum)
{
    Hit h = cornerHit (drum, drum, drum, drum, 0.0f, 0.0f);
    h.fm = 0.0f;
    h.punch = 0.0f;
    h.noise = 0.0f;
    return h;
}

// The last chunk is shorter when block does not divide total: 1000 samples in blocks of 333 render
// as 333, 333, 333 and 1. The extra slot is advanced by the same offset, so it must hold at least
// total samples.
std::vector<float> renderBlocks (Lane& lane, int total, int block = 256, const std::vector<float>* extra = nullptr)
{
    std::vector<float> out ((size_t) total, 0.0f);
    for (int c = 0; c < total; c += block)
    {
        const int len = std::min (block, total - c);
        lane.render (out.data() + c, len, extra != nullptr ? extra->data() + c : nullptr);
    }
    return out;
}

// Upward crossings from below zero to zero or above; over [from, to).
double zeroCrossingHz (const std::vector<float>& x, int from, int to, double sampleRate)
{
    return signal_tools::zeroCrossingHz (x, sampleRate, (size_t) from, (size_t) to, Crossing::fromBelowZero);
}

// The values resolve must return exactly for one drum at its own corner, with neutral knobs and
// velocity 1.
struct DrumFacts
{
    int drum;
    const char* name;
    double hz, ampDecay, sweepSemis, noiseHz, highPassHz, gain, repeats;
    int mode, noiseMode;
};

// Row order matches the Drum enum, so each row's drum field also equals its index.
const DrumFacts drums[] = {
    { kick, "Kick", 48.0, 0.5, 34.0, 2600.0, 20.0, 1.1, 0.0, 0, 0 },
    { snare, "Snare", 176.0, 0.22, 10.0, 1700.0, 90.0, 0.9, 0.0, 1, 1 },
    { lowTom, "Low Tom", 95.0, 0.45, 14.0, 1800.0, 30.0, 1.0, 0.0, 0, 0 },
    { midTom, "Mid Tom", 142.0, 0.38, 13.0, 2100.0, 40.0, 0.95, 0.0, 0, 0 },
    { highTom, "High Tom", 190.0, 0.32, 12.0, 2500.0, 50.0, 0.9, 0.0, 0, 0 },
    { rim, "Rim", 900.0, 0.05, 5.0, 3200.0, 400.0, 0.5, 0.0, 1, 0 },
    { clap, "Clap", 640.0, 0.18, 0.0, 1500.0, 300.0, 0.7, 3.0, 1, 0 },
};
} // namespace

TEST (BodyLane, DrumNames)
{
    for (const auto& d : drums)
        EXPECT_STREQ (klonkar::body::drumName (d.drum), d.name);
    // Indices outside 0..6 give an empty name instead of failing.
    EXPECT_STREQ (klonkar::body::drumName (7), "");
    EXPECT_STREQ (klonkar::body::drumName (-1), "");
}

// Each drum is tried at every corner while the other three corners hold other drums, and the
// position sits exactly on that corner. The whole recipe must then come through with exact
// equality and no tolerance.
TEST (BodyLane, ACornerPassesItsRecipeThroughUnchanged)
{
    const float corners[4][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    for (const auto& d : drums)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Adding 1 to 4 modulo 7 never gives d back, so the other corners always hold other
            // drums and a wrong corner choice would show.
            int types[4] = { (d.drum + 1) % 7, (d.drum + 2) % 7, (d.drum + 3) % 7, (d.drum + 4) % 7 };
            types[k] = d.drum;
            const Hit h = cornerHit (types[0], types[1], types[2], types[3], corners[k][0], corners[k][1]);
            const auto p = klonkar::body::resolve (h, 1.0f);
            EXPECT_EQ (p.hz, d.hz) << d.name << " at corner " << k;
            EXPECT_EQ (p.ampDecay, d.ampDecay) << d.name;
            EXPECT_EQ (p.sweepSemis, d.sweepSemis) << d.name;
            EXPECT_EQ (p.noiseHz, d.noiseHz) << d.name;
            EXPECT_EQ (p.highPassHz, d.highPassHz) << d.name;
            EXPECT_EQ (p.gain, d.gain) << d.name;
            EXPECT_EQ (p.repeats, d.repeats) << d.name;
            EXPECT_EQ (p.mode, d.mode) << d.name;
            EXPECT_EQ (p.noiseMode, d.noiseMode) << d.name;
        }
    }
    // The whole Kick record, neutral knobs and full velocity.
    const auto k = klonkar::body::resolve (cornerHit (kick, clap, rim, snare, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ (k.ratio3, 2.0);
    EXPECT_EQ (k.ratio2, 1.0);
    EXPECT_EQ (k.sweepTime, 0.04);
    EXPECT_DOUBLE_EQ (k.index, 0.3 * 0.3 * 14.0);
    EXPECT_EQ (k.indexDecay, 0.03);
    EXPECT_EQ (k.feedback, 0.15);
    EXPECT_EQ (k.fold, 0.0);
    EXPECT_EQ (k.noise, 0.25);
    EXPECT_EQ (k.noiseQ, 0.8);
    EXPECT_DOUBLE_EQ (k.noiseDecay, 0.06 * 0.5);
    EXPECT_EQ (k.noiseGain, 1.6);
    EXPECT_EQ (k.drive, 0.3);
    EXPECT_EQ (k.repeatPeriod, 0.0);
    EXPECT_EQ (k.wave, nullptr);
}

// At (0.5, 0.5) each corner weighs a quarter. Clap sits on A and kick on the other three, so
// log-blended fields come out as exp((ln 640 + 3 ln 48) / 4) ≈ 91.72 Hz. Linear fields blend
// directly: gain 0.25·0.7 + 0.75·1.1 = 1.0.
TEST (BodyLane, CentreBlendsInTheLogarithmWithTheFirstCornerDominant)
{
    const auto p = klonkar::body::resolve (cornerHit (clap, kick, kick, kick, 0.5f, 0.5f), 1.0f);
    EXPECT_NEAR (p.hz, std::exp ((std::log (640.0) + 3.0 * std::log (48.0)) / 4.0), 1e-9);
    EXPECT_NEAR (p.hz, 91.72, 0.01);
    EXPECT_EQ (p.repeats, 3.0); // Clap's bursts, from the dominant corner alone
    EXPECT_EQ (p.repeatPeriod, 0.011);
    EXPECT_EQ (p.mode, 1);
    // Clap has no sweep, so only kick's three quarters remain: 0.75 · 34 = 25.5 semitones.
    EXPECT_NEAR (p.sweepSemis, 0.75 * 34.0, 1e-12); // linear
    EXPECT_NEAR (p.gain, 0.25 * 0.7 + 0.75 * 1.1, 1e-12);
    EXPECT_NEAR (p.ampDecay, std::exp ((std::log (0.18) + 3.0 * std::log (0.5)) / 4.0), 1e-12);

    // Equal weights of B and D: the earlier corner wins.
    const auto q = klonkar::body::resolve (cornerHit (kick, clap, kick, rim, 0.6f, 0.5f), 1.0f);
    EXPECT_EQ (q.repeats, 3.0);
    EXPECT_EQ (q.mode, 1);
    // Off the centre the nearest corner decides.
    const auto r = klonkar::body::resolve (cornerHit (clap, kick, kick, kick, 0.6f, 0.5f), 1.0f);
    EXPECT_EQ (r.repeats, 0.0);
    EXPECT_EQ (r.mode, 0);
}

// Each knob is pushed to an end of its range and the result is compared with the neutral snare.
// Tone 1 triples both filter frequencies, decay 0 divides ampDecay by 3 and 12 semitones doubles
// hz. Punch 0 removes the sweep, and noise decay follows at 0.8 of the shortened ampDecay.
TEST (BodyLane, KnobsScaleTheRecipe)
{
    Hit h = cornerHit (snare, kick, kick, kick, 0.0f, 0.0f);
    const auto base = klonkar::body::resolve (h, 1.0f);

    h.tone = 1.0f;
    h.decay = 0.0f;
    h.semitones = 12.0f;
    h.fm = 2.0f;
    h.punch = 0.0f;
    h.noise = 5.0f; // clamped to 2
    h.drive = 0.9f;
    h.level = 0.5f;
    const auto p = klonkar::body::resolve (h, 0.0f);
    EXPECT_NEAR (p.noiseHz, base.noiseHz * 3.0, 1e-9);
    EXPECT_NEAR (p.highPassHz, base.highPassHz * 3.0, 1e-9);
    EXPECT_NEAR (p.ampDecay, base.ampDecay / 3.0, 1e-12);
    EXPECT_NEAR (p.noiseDecay, 0.8 * p.ampDecay, 1e-12);
    EXPECT_NEAR (p.hz, base.hz * 2.0, 1e-9);
    EXPECT_NEAR (p.index, base.index * 4.0 * 0.55, 1e-9); // fm squared, velocity term at velocity 0
    EXPECT_EQ (p.sweepSemis, 0.0);
    EXPECT_EQ (p.noise, 1.0); // 0.55 * 2 capped at 1
    EXPECT_EQ (p.drive, 1.0); // 0.25 + 0.9 capped at 1
    // Velocity 0 zeroes the gain regardless of level.
    EXPECT_EQ (p.gain, 0.0);  // velocity 0

    // At neutral knobs gain scales with velocity: snare's 0.9 at velocity 0.5 gives 0.45.
    const auto half = klonkar::body::resolve (cornerHit (snare, kick, kick, kick, 0.0f, 0.0f), 0.5f);
    EXPECT_NEAR (half.gain, 0.45, 1e-12);
    // Drum indices out of range are clamped into the table.
    const auto clamped = klonkar::body::resolve (cornerHit (99, kick, kick, kick, -3.0f, -1.0f), 1.0f);
    // Index 99 clamps to clap's 640 Hz. Getting exactly 640 also shows that the negative position
    // is pulled onto corner A alone.
    EXPECT_EQ (clamped.hz, 640.0);
    const auto low = klonkar::body::resolve (cornerHit (-5, kick, kick, kick, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ (low.hz, 48.0);
}

// The render lasts one ampDecay, so kick at 0.5 s gives 24000 samples. Pitch is read between n/20
// and n/2 and must land within 1 % of the table value.
TEST (BodyLane, EachDrumPlaysAtItsPitchAndDecaysInItsTime)
{
    for (const auto& d : drums)
    {
        Lane lane;
        lane.trigger (pureTone (d.drum), 1.0f, 0);
        const int n = (int) (d.ampDecay * 48000.0);
        const auto out = renderBlocks (lane, n);
        // Pitch over the first half, where the tone is strong.
        EXPECT_NEAR (zeroCrossingHz (out, n / 20, n / 2, 48000.0), d.hz, d.hz * 0.01) << d.name;

        // From 40% to 80% of the decay time the tone falls 24 dB.
        const int period = (int) (48000.0 / d.hz) + 1;
        const int t1 = n * 4 / 10, t2 = n * 8 / 10;
        // A 24 dB fall over 40 % of ampDecay amounts to 60 dB over the whole ampDecay, if the
        // decay is exponential.
        const double drop = 20.0 * std::log10 (swingIn (out, t2, t2 + period) / swingIn (out, t1, t1 + period));
        EXPECT_NEAR (drop, -24.0, 1.5) << d.name;
    }
}

TEST (BodyLane, DecayKnobTriplesTheDecayTime)
{
    Hit h = pureTone (highTom);
    h.decay = 1.0f;
    // High tom's 0.32 s tripled by the decay knob at 1 gives 0.96 s.
    EXPECT_NEAR (klonkar::body::resolve (h, 1.0f).ampDecay, 0.96, 1e-12);
    Lane lane;
    lane.trigger (h, 1.0f, 0);
    const int n = (int) (0.96 * 48000.0);
    const auto out = renderBlocks (lane, n);
    // High tom at 190 Hz gives 252 + 1 = 253 samples, one full cycle per measuring window.
    const int period = 48000 / 190 + 1;
    const double drop = 20.0 * std::log10 (swingIn (out, n * 8 / 10, n * 8 / 10 + period) /
                                           swingIn (out, n * 4 / 10, n * 4 / 10 + period));
    EXPECT_NEAR (drop, -24.0, 1.5);
}

TEST (BodyLane, HitsStartOnTheirExactSampleOffset)
{
    for (int block : { 64, 256, 300 })
    {
        for (int offset : { 0, 1, 63, 127, 128, 129, 200 })
        {
            // Only pairs where offset + 1 still lies inside the block are run. With block 64 that
            // leaves just offsets 0 and 1.
            if (offset + 1 >= block)
                continue;
            Lane lane;
            std::vector<float> out ((size_t) block, 0.0f);
            lane.trigger (pureTone (rim), 1.0f, offset);
            lane.render (out.data(), block, nullptr);
            // The onset ramp keeps the hit's first sample silent.
            EXPECT_EQ (firstNonZero (out), offset + 1) << "block " << block << " offset " << offset;
        }
    }
}

// Two hits in one block must each arm the hold at their own sample. Rendering 64 samples first
// moves the growl mix off zero before the hits arrive.
TEST (BodyLane, TwoHitsInABlockEachRestartTheHoldAtTheirOwnSample)
{
    Lane lane;
    lane.growl = 0.5f;
    lane.hold = 0.0f;
    std::vector<float> out (512, 0.0f);
    lane.render (out.data(), 64, nullptr); // settle the growl on

    Hit longHit = pureTone (kick);
    Hit shortHit = pureTone (rim);
    lane.trigger (longHit, 1.0f, 100);
    lane.trigger (shortHit, 1.0f, 300);
    ASSERT_EQ (lane.gateArmCount, 2);
    EXPECT_EQ (lane.gateArms[0].offset, 100);
    // Rim's hold length: the expected length elsewhere in these tests is max((1 + 5·hold) ·
    // ampDecay, 0.02), which gives 0.05 s with hold 0.
    EXPECT_DOUBLE_EQ (lane.gateArms[1].length, 0.05);
    std::fill (out.begin(), out.end(), 0.0f);
    lane.render (out.data(), 512, nullptr);

    // Both voices sound: the first is fading out under the second.
    EXPECT_TRUE (lane.engine->voices[0].active);
    EXPECT_TRUE (lane.engine->voices[0].releasing);
    EXPECT_TRUE (lane.engine->voices[1].active);
    EXPECT_EQ (lane.engine->voices[1].params.hz, 900.0);

    // Restarted at sample 300 by the short hit and decaying with its hold time since.
    const double coef = std::exp (-6.907755 / (0.05 * 48000.0));
    EXPECT_NEAR (lane.holdEnv, std::pow (coef, 512 - 300), 1e-9);
    EXPECT_DOUBLE_EQ (lane.gateLength, 0.05);
    // Rendering consumes every queued arm.
    EXPECT_EQ (lane.gateArmCount, 0);
}

// Each trigger goes into whichever block contains sample 100 or 300, at an offset relative to that
// block's start. Output must then be bit-identical for every block size, including 1-sample
// blocks.
TEST (BodyLane, TheHoldIsTheSameWhereverTheBlocksAreCut)
{
    // Two hits 200 samples apart, in one block or split across many: the same samples.
    const auto renderCut = [] (int blockSize)
    {
        Lane lane;
        lane.growl = 0.6f;
        lane.hold = 0.2f;
        std::vector<float> out (4096, 0.0f);
        for (int start = 0; start < 4096; start += blockSize)
        {
            const int n = std::min (blockSize, 4096 - start);
            for (int at : { 100, 300 })
                if (at >= start && at < start + n)
                    lane.trigger (pureTone (at == 100 ? kick : rim), 1.0f, at - start);
            lane.render (out.data() + start, n, nullptr);
        }
        return out;
    };

    const auto whole = renderCut (4096);
    for (int blockSize : { 1, 7, 64, 128, 250 })
        EXPECT_EQ (renderCut (blockSize), whole) << blockSize;
}

// Offset 256 equals the block length, so the hit belongs to the next block's first sample. The
// hold must not open in the current block.
TEST (BodyLane, AHitOnTheLastPositionArmsTheHoldAtTheStartOfTheNextBlock)
{
    Lane lane;
    lane.growl = 0.5f;
    std::vector<float> out (256, 0.0f);
    lane.render (out.data(), 256, nullptr);

    lane.trigger (pureTone (snare), 1.0f, 256);
    std::fill (out.begin(), out.end(), 0.0f);
    lane.render (out.data(), 256, nullptr);
    EXPECT_EQ (lane.holdEnv, 0.0);
    ASSERT_EQ (lane.gateArmCount, 1);
    EXPECT_EQ (lane.gateArms[0].offset, 0); // carried over

    std::fill (out.begin(), out.end(), 0.0f);
    lane.render (out.data(), 256, nullptr);
    // Snare's hold length (1 + 5·0.5) · 0.22 = 0.77 s, above the 0.02 s floor. It has decayed over
    // all 256 samples of the block where it starts.
    const double coef = std::exp (-6.907755 / (std::max ((1.0 + 5.0 * 0.5) * 0.22, 0.02) * 48000.0));
    EXPECT_NEAR (lane.holdEnv, std::pow (coef, 256), 1e-9);
    EXPECT_EQ (lane.gateArmCount, 0);
    // The drum itself starts on the first sample of that block.
    EXPECT_TRUE (lane.engine->voices[0].active);
}

// 300 triggers at one offset overflow the arm list, and the count stops at maxGateArms.
TEST (BodyLane, TheHoldArmsEvenWhenTheEngineQueueIsFull)
{
    Lane lane;
    for (int i = 0; i < 300; ++i)
        lane.trigger (pureTone (kick), 1.0f, 10);

    // More arms than the list holds: the last keeps its start and takes the newest length.
    ASSERT_EQ (lane.gateArmCount, Lane::maxGateArms);
    // Emptying the list by hand lets one arm be inspected on its own.
    lane.gateArmCount = 0;
    lane.trigger (pureTone (rim), 1.0f, 20);
    EXPECT_EQ (lane.gateArms[0].offset, 20);
    EXPECT_DOUBLE_EQ (lane.gateArms[0].length, 0.05);

    // An arm at offset 5 goes ahead of the one at 20, so arms stay ordered by offset. Its 0.001 s
    // length is raised to the 0.02 s floor.
    lane.gate (5, 0.001);
    EXPECT_EQ (lane.gateArms[0].offset, 5);
    EXPECT_EQ (lane.gateArms[0].length, 0.02);
    EXPECT_EQ (lane.gateArms[1].offset, 20);
}

// Runs both loop kinds at hold 0 and hold 1 with a rim hit. The 9600-sample render covers 0.2 s at
// 48 kHz.
TEST (BodyLane, FullGrowlIsGatedByTheHold)
{
    // At full amount the growl's output follows the hold envelope: silence once it closes.
    for (float hold : { 0.0f, 1.0f })
    {
        for (bool fat : { false, true })
        {
            Lane lane;
            lane.growl = 1.0f;
            lane.fat = fat;
            lane.hold = hold;
            lane.trigger (pureTone (rim), 1.0f, 0);
            const auto out = renderBlocks (lane, 9600);
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v));
            // Hold time 0.05 s (hold 0) or 0.3 s (hold 1); the envelope snaps shut at -80 dB.
            const double late = swingIn (out, 4800, 9600);
            if (hold == 0.0f)
                EXPECT_EQ (late, 0.0) << fat;
            else
                EXPECT_GT (late, 0.0) << fat;
            // Both cases must be audible in the first 50 ms.
            EXPECT_GT (swingIn (out, 0, 2400), 0.01) << fat;
        }
    }
}

// The same kick through raw and fat loops with a low cutoff and high resonance must differ. Both
// must stay below 8 in magnitude for all 12000 samples.
TEST (BodyLane, RawAndFatAreDifferentLoops)
{
    auto run = [] (bool fat, float amount)
    {
        Lane lane;
        lane.growl = amount;
        lane.fat = fat;
        lane.cut = 800.0f;
        lane.reso = 0.8f;
        lane.trigger (pureTone (kick), 1.0f, 0);
        return renderBlocks (lane, 12000);
    };
    for (float amount : { 0.3f, 0.8f })
    {
        const auto raw = run (false, amount), fat = run (true, amount);
        EXPECT_NE (raw, fat);
        for (size_t i = 0; i < raw.size(); ++i)
        {
            ASSERT_LT (std::fabs (raw[i]), 8.0f);
            ASSERT_LT (std::fabs (fat[i]), 8.0f);
        }
    }
}

// With growl at its default the lane must equal a bare engine bit for bit. The engine gets one
// timed start at 17/48000 s, rendered in 128-sample blocks with a running clock.
TEST (BodyLane, GrowlOffPassesTheEngineAndTheSampleSlotThrough)
{
    Lane plain;
    plain.trigger (pureTone (snare), 0.8f, 17);
    const auto out = renderBlocks (plain, 2048);

    tz6::drumfm::Processor engine (48000.0, [] { return 0.0; });
    // Same hit through a bare engine, seeded like the lane's first voice start.
    uint32_t state = 0x2545F491u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Keeps the top 24 bits of the state and scales them into [0, 1).
    const double r = (double) (state >> 8) * (1.0 / 16777216.0);
    engine.random = [r] { return r; };
    tz6::drumfm::Processor::Event e;
    e.type = tz6::drumfm::Processor::Event::start;
    e.timed = true;
    e.time = 17 / 48000.0;
    e.params = klonkar::body::resolve (pureTone (snare), 0.8f);
    engine.append (e);
    std::vector<float> ref (2048, 0.0f);
    double clock = 0.0;
    for (int c = 0; c < 2048; c += 128)
    {
        engine.process (ref.data() + c, 128, clock);
        clock += 128 / 48000.0;
    }
    EXPECT_EQ (out, ref);

    // A lane with no hits returns the extra slot unchanged, even when it is cut into 333-sample
    // blocks.
    Lane withExtra;
    std::vector<float> extra (1000);
    for (size_t i = 0; i < extra.size(); ++i)
        extra[i] = (float) std::sin (0.01 * (double) i);
    EXPECT_EQ (renderBlocks (withExtra, 1000, 333, &extra), extra);
}

// Growl on and off are crossfaded linearly over 480 samples, 10 ms at 48 kHz, while amount follows
// a one-pole with a 5 ms time constant.
TEST (BodyLane, GrowlFadesInAndOutOverTenMilliseconds)
{
    Lane lane;
    std::vector<float> out (4000, 0.0f);
    lane.render (out.data(), 64, nullptr); // starts off
    EXPECT_EQ (lane.mix, 0.0);

    lane.growl = 1.0f;
    lane.render (out.data(), 240, nullptr);
    EXPECT_NEAR (lane.mix, 0.5, 1e-9);                      // linear, 5 ms of 10
    // After one time constant the one-pole has covered 1 − e⁻¹ ≈ 0.632 of the step.
    EXPECT_NEAR (lane.amount, 1.0 - std::exp (-1.0), 0.01); // 5 ms time constant
    lane.render (out.data(), 240, nullptr);
    EXPECT_NEAR (lane.mix, 1.0, 1e-9);
    lane.render (out.data(), 4000, nullptr); // snaps onto the setting within 1e-6
    EXPECT_EQ (lane.amount, 1.0);

    lane.trigger (pureTone (kick), 1.0f, 0);
    lane.render (out.data(), 480, nullptr);
    EXPECT_NE (lane.fbOut, 0.0);

    lane.growl = 0.0f;
    lane.render (out.data(), 240, nullptr);
    EXPECT_NEAR (lane.mix, 0.5, 1e-9);
    // 240 + 256 samples exceeds the 480-sample fade, so the mix reaches zero inside this block.
    lane.render (out.data(), 256, nullptr);
    EXPECT_EQ (lane.mix, 0.0);
    EXPECT_EQ (lane.fbOut, 0.0); // loop state cleared once faded out
    EXPECT_EQ (lane.filterIc1, 0.0);
    EXPECT_EQ (lane.filterIc2, 0.0);
    EXPECT_EQ (lane.holdEnv, 0.0);
}

// The first render after prepare jumps mix and amount straight to their targets instead of fading
// them in.
TEST (BodyLane, FirstBlockAfterPrepareStartsFullyOn)
{
    Lane lane;
    lane.growl = 0.7f;
    lane.prepare (44100.0);
    std::vector<float> out (32, 0.0f);
    lane.render (out.data(), 32, nullptr);
    EXPECT_EQ (lane.mix, 1.0);
    EXPECT_FLOAT_EQ ((float) lane.amount, 0.7f);
}

// The cached loop filter coefficient is tan(π · cut / sampleRate). Prepare at a new rate must
// recompute it, pass the rate to the engine and restart the clock, so one block later the clock
// reads exactly 64/96000.
TEST (BodyLane, PrepareAtANewRateRecomputesTheLoopFilter)
{
    Lane lane;
    lane.growl = 0.5f;
    lane.cut = 1000.0f;
    std::vector<float> out (64, 0.0f);
    lane.render (out.data(), 64, nullptr);
    EXPECT_DOUBLE_EQ (lane.cachedG, std::tan (M_PI * 1000.0 / 48000.0));
    lane.prepare (96000.0);
    lane.render (out.data(), 64, nullptr);
    EXPECT_DOUBLE_EQ (lane.cachedG, std::tan (M_PI * 1000.0 / 96000.0));
    EXPECT_EQ (lane.engine->sampleRate, 96000.0);
    EXPECT_EQ (lane.clock, 64 / 96000.0);
}

// Panic drops the kick's tail at the next render, but a hit triggered after panic and before that
// render still sounds. It starts at 51, one past its offset because of the onset ramp.
TEST (BodyLane, PanicSilencesAtTheNextRenderAndKeepsLaterHits)
{
    Lane lane;
    lane.trigger (pureTone (kick), 1.0f, 0);
    renderBlocks (lane, 2048);
    lane.panic();
    lane.trigger (pureTone (kick), 1.0f, 50);
    std::vector<float> out (256, 0.0f);
    lane.render (out.data(), 256, nullptr);
    EXPECT_EQ (firstNonZero (out), 51);
}

// Two fresh lanes at 44.1 kHz with the fat loop get identical hits on every third 512-sample
// block. Their offsets are (b · 37) mod 512, and the two lanes must produce the same bits.
TEST (BodyLane, SameHitsGiveTheSameBits)
{
    auto run = []
    {
        Lane lane;
        lane.prepare (44100.0);
        lane.growl = 0.6f;
        lane.fat = true;
        lane.hold = 0.8f;
        std::vector<float> out (8192, 0.0f);
        Hit a = cornerHit (kick, snare, clap, rim, 0.3f, 0.7f);
        a.noise = 1.5f;
        for (int c = 0, b = 0; c < 8192; c += 512, ++b)
        {
            if (b % 3 == 0)
                lane.trigger (a, 0.9f, (b * 37) % 512);
            lane.render (out.data() + c, 512, nullptr);
        }
        return out;
    };
    EXPECT_EQ (run(), run());
}

// A fixed-seed xorshift feeds 40 rounds of settings, many outside their nominal ranges: growl
// −0.1..1.1, cut −100..29900, reso −0.2..1.2, corner A −1..7 and velocity up to 1.2. Every output
// sample must stay finite.
TEST (BodyLane, AnySettingsRenderFiniteOutput)
{
    uint32_t s = 4242u;
    auto next = [&s]
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (float) ((double) s / 4294967296.0);
    };
    Lane lane;
    std::vector<float> out (1024, 0.0f);
    for (int round = 0; round < 40; ++round)
    {
        // Re-prepares every tenth round, alternating between 44.1 kHz and 192 kHz.
        if (round % 10 == 0)
            lane.prepare (round % 20 == 0 ? 44100.0 : 192000.0);
        lane.growl = next() * 1.2f - 0.1f;
        lane.fat = next() > 0.5f;
        lane.cut = next() * 30000.0f - 100.0f;
        lane.reso = next() * 1.4f - 0.2f;
        lane.hold = next();
        Hit h = cornerHit ((int) (next() * 9) - 1, (int) (next() * 7), (int) (next() * 7), (int) (next() * 7), next(),
                           next());
        h.semitones = next() * 48.0f - 24.0f;
        h.decay = next();
        h.tone = next();
        h.fm = next() * 2.5f;
        h.punch = next() * 2.5f;
        h.noise = next() * 2.5f;
        h.drive = next();
        h.level = next() * 2.0f;
        lane.trigger (h, next() * 1.2f, (int) (next() * 1024));
        std::fill (out.begin(), out.end(), 0.0f);
        lane.render (out.data(), 1024, nullptr);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << round;
        // Panic every seventh round also exercises triggers that follow a panic.
        if (round % 7 == 0)
            lane.panic();
    }
}

TEST (BodyLane, OneNonFiniteSampleNeverLatchesTheGrowl)
{
    for (const bool fat : { false, true })
    {
        SCOPED_TRACE (fat ? "Fat" : "Raw");
        Lane lane;
        lane.prepare (48000.0);
        lane.growl = 0.8f;
        lane.fat = fat;

        // A sample slot that sends one NaN and one infinity adds nothing for them.
        std::vector<float> extra (1024, 0.1f);
        extra[100] = std::numeric_limits<float>::quiet_NaN();
        extra[300] = std::numeric_limits<float>::infinity();
        lane.trigger (pureTone (kick), 1.0f, 0);
        auto out = renderBlocks (lane, 1024, 256, &extra);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));

        // A loop state gone bad (as the processor's guard finds it) is wholly cleared by panic.
        lane.fbPrev = lane.fbHigh = lane.fbLow = std::numeric_limits<double>::quiet_NaN();
        lane.panic();
        lane.trigger (pureTone (kick), 1.0f, 0);
        out = renderBlocks (lane, 4096);
        float peak = 0.0f;
        for (float v : out)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        // The kick must sound again after panic, not merely stay finite.
        EXPECT_GT (peak, 0.05f);
    }
}

TEST (BodyLane, GrowlSamplesWorkedOutFromTheFormulas)
{
    // One loop of each kind at amount 0.7, cutoff 1500 Hz, reso 0.5, with the hold envelope
    // just opened (hold time 0.5 s), fed a stepped test signal; expected values from an
    // independent double-precision calculation of the loop, its filter and its drive stage.
    struct Case
    {
        bool fat;
        double at0, at3, at10, at57, at150, at399;
    };
    const Case cases[] = {
        {false, 2.4826164008118212e-05, 0.006237175781279802, -0.372496634721756, -0.4873619079589844,
         -0.4744894802570343, -0.44167372584342957},
        {true, 3.1802206649445e-05, 0.008120300248265266, -0.6012310981750488, -0.630646288394928,
         -0.6139893531799316, -0.5715258121490479},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fat ? "Fat" : "Raw");
        Lane lane;
        lane.prepare (48000.0);
        lane.fat = c.fat;
        lane.cut = 1500.0f;
        lane.reso = 0.5f;
        // Setting amount and holdEnv by hand and calling growlSample directly skips the fades and
        // the gate arms, so each sample depends only on the loop itself.
        lane.amount = 0.7;
        lane.holdEnv = 1.0;
        lane.holdCoef = std::exp (-6.907755 / (0.5 * 48000.0));
        std::vector<float> y (400);
        for (int i = 0; i < 400; ++i)
            y[(size_t) i] = lane.growlSample ((float) (0.8 * (((i * 13) % 29) - 14) / 14.0));

        const std::pair<int, double> expected[] = { { 0, c.at0 },    { 3, c.at3 },     { 10, c.at10 },
                                                    { 57, c.at57 }, { 150, c.at150 }, { 399, c.at399 } };
        for (const auto& [i, v] : expected)
            EXPECT_NEAR (y[(size_t) i], v, 2e-6 * std::max (1.0, std::abs (v)) + 1e-9) << i;
    }
}
