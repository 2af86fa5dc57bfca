/*
 * Checks the MACHINE voice's internals directly: kind names, Hit defaults, how start turns the
 * four corner kinds and the x/y position into generator weights, built-in table entries and a wave
 * weight, and how the seed becomes the random state. It also tests the read, oscillator, shape and
 * filter helpers, and ends with exact sample values at fixed parameters. `started` builds a voice
 * the same way renderHit does but returns it for inspection, and `markedTables` makes every
 * built-in sample equal to 100 × table + frame, so a read value tells which table and scan
 * position it came from.
 */
#include "machine/voice.h"

#include "common.h"
#include "machine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using klonkar::machine::Hit;
using klonkar::machine::Voice;
using namespace machine_test;
namespace km = klonkar::machine;

namespace
{

Voice started (const Hit& hit, double sr = 48000.0, float velocity = 1.0f)
{
    Voice v;
    v.sampleRate = sr;
    v.start (hit, velocity);
    return v;
}

// Sixteen built-in tables of sixteen frames; the value of every sample is 100 table + frame.
std::vector<float> markedTables()
{
    // Table k, frame f starts at (16k + f) × frameSize; for example, table 3 frame 2 holds 302
    // throughout.
    std::vector<float> t (16 * 16 * frameSize);
    for (int k = 0; k < 16; ++k)
        for (int f = 0; f < 16; ++f)
            std::fill_n (t.begin() + (k * 16 + f) * frameSize, frameSize, (float)(100 * k + f));
    return t;
}

} // namespace

TEST (MachineKind, NamesInOrderAndEmptyOutsideTheRange)
{
    const char* expected[] = {"Steam",      "Grind",        "Pulse",    "Squeal", "From file",  "Saw Rip",
                              "Pulse Snap", "Fold Fire",    "FM Clang", "Vox",    "Bit Grit",   "Organ Bars",
                              "Chip Steps", "Noise Shards", "Hollow",   "Razor",  "Reso Sweep", "Rectifier",
                              "Growl",      "Glass",        "Stack"};
    for (int k = 0; k < km::numKinds; ++k)
        EXPECT_STREQ (km::kindName (k), expected[k]) << k;
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal.
    for (int k : {-1, 21, 1000, -2147483647 - 1})
        EXPECT_STREQ (km::kindName (k), "") << k;
    EXPECT_EQ (km::stack, 20);
    // Kinds from 5 on map to built-in table kind - 5, which is why tableKind is compared with kind
    // - 5 below.
    EXPECT_EQ (km::firstTableKind, 5);
}

TEST (MachineHit, Defaults)
{
    // Other tests rely on these defaults, e.g. corners Steam, Grind, Pulse and Squeal, and seed 1.
    const Hit h;
    EXPECT_EQ (h.kinds[0], 0);
    EXPECT_EQ (h.kinds[1], 1);
    EXPECT_EQ (h.kinds[2], 2);
    EXPECT_EQ (h.kinds[3], 3);
    EXPECT_EQ (h.x, 0.0f);
    EXPECT_EQ (h.y, 0.0f);
    EXPECT_EQ (h.frames, nullptr);
    EXPECT_EQ (h.frameCount, 0);
    EXPECT_EQ (h.builtIn, nullptr);
    EXPECT_EQ (h.builtInCount, 0);
    EXPECT_EQ (h.spread, 0.0f);
    EXPECT_EQ (h.fold, 0.0f);
    EXPECT_EQ (h.hz, 220.0f);
    EXPECT_EQ (h.attack, 0.0f);
    EXPECT_EQ (h.decay, 0.4f);
    EXPECT_EQ (h.tone, 0.5f);
    EXPECT_EQ (h.rate, 0.4f);
    EXPECT_EQ (h.sweep, 0.0f);
    EXPECT_EQ (h.level, 0.8f);
    EXPECT_EQ (h.seed, 1u);
}

TEST (MachineVoice, DotOnACornerPlaysThatCornerAlone)
{
    const auto tables = markedTables();
    struct Case
    {
        float x, y;
        int corner;
    };
    // Corners are A (0,0), B (1,0), C (0,1) and D (1,1). Positions outside 0..1 are clamped: (2.5,
    // -1) lands on B and (-3, 7) on C.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}, {2.5f, -1, 1}, {-3, 7, 2}};
    for (const auto& c : cases)
    {
        Hit h;
        h.kinds[0] = km::steam;
        h.kinds[1] = km::pulse;
        h.kinds[2] = km::fromFile;
        h.kinds[3] = km::glass;
        h.builtIn = tables.data();
        h.builtInCount = 16;
        h.x = c.x;
        h.y = c.y;
        const Voice v = started (h);

        float generatorSum = 0.0f;
        for (float w : v.kindWeight)
            generatorSum += w;
        // Glass is a table kind, so its weight goes to tableWeight, not kindWeight.
        const float tableSum = v.tableCount > 0 ? v.tableWeight[0] : 0.0f;
        EXPECT_FLOAT_EQ (generatorSum + tableSum, 1.0f);
        EXPECT_EQ (v.kindWeight[h.kinds[c.corner]], c.corner == 3 ? 0.0f : 1.0f);
        EXPECT_EQ (v.tableCount, c.corner == 3 ? 1 : 0);
        if (c.corner == 3)
            EXPECT_EQ (v.tableKind[0], km::glass - 5);
        // From file and Glass both feed the oscillator, so the wave weight is full on corners C
        // and D.
        EXPECT_DOUBLE_EQ (v.waveWeight, c.corner >= 2 ? 1.0 : 0.0);
    }
}

TEST (MachineVoice, EqualBuiltInKindsShareOneEntry)
{
    const auto tables = markedTables();
    Hit h;
    h.kinds[0] = km::vox;
    h.kinds[1] = km::steam;
    h.kinds[2] = km::vox;
    h.kinds[3] = km::razor;
    // The bilinear corner weights are 0.375, 0.125, 0.375 and 0.125.
    h.x = 0.25f;
    h.y = 0.5f;
    h.builtIn = tables.data();
    h.builtInCount = 16;
    const Voice v = started (h);

    ASSERT_EQ (v.tableCount, 2);
    EXPECT_EQ (v.tableKind[0], km::vox - 5);
    // Vox on A and C merges into one entry: 0.375 + 0.375 = 0.75.
    EXPECT_FLOAT_EQ (v.tableWeight[0], 0.75f * 0.5f + 0.75f * 0.5f);
    EXPECT_EQ (v.tableKind[1], km::razor - 5);
    EXPECT_FLOAT_EQ (v.tableWeight[1], 0.25f * 0.5f);
    EXPECT_FLOAT_EQ (v.kindWeight[km::steam], 0.25f * 0.5f);
    // The wave weight is the sum over table kinds: 0.75 + 0.125.
    EXPECT_NEAR (v.waveWeight, 0.875, 1e-7);
}

TEST (MachineVoice, OutOfRangeAndTablelessKinds)
{
    Hit h;
    h.kinds[0] = -7; // counts as Steam
    h.kinds[1] = 99; // the last table
    h.kinds[2] = km::hollow;
    h.kinds[3] = km::pulse;
    h.x = 0.5f;
    h.y = 0.5f;

    // Without built-in tables the table corners are silent.
    Voice bare = started (h);
    // At the centre each corner weighs 0.25; the two table corners contribute nothing, so the
    // weights here sum to 0.5.
    EXPECT_FLOAT_EQ (bare.kindWeight[km::steam], 0.25f);
    EXPECT_FLOAT_EQ (bare.kindWeight[km::pulse], 0.25f);
    EXPECT_EQ (bare.tableCount, 0);
    EXPECT_EQ (bare.waveWeight, 0.0);

    const auto tables = markedTables();
    h.builtIn = tables.data();
    h.builtInCount = 16;
    const Voice full = started (h);
    ASSERT_EQ (full.tableCount, 2);
    // 99 is clamped to the last table, 15.
    EXPECT_EQ (full.tableKind[0], 15);
    EXPECT_EQ (full.tableKind[1], km::hollow - 5);

    // A count of zero means no tables either.
    h.builtInCount = 0;
    EXPECT_EQ (started (h).tableCount, 0);

    // Every corner on tables that are missing: the voice runs its envelope but stays silent.
    Hit silent = hitOf (km::glass);
    const auto out = renderHit (silent, 48000.0, 4000);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; }));
}

TEST (MachineVoice, GeneratorKindsAloneNeverRunTheOscillator)
{
    // The wave is read only by Grind and Squeal; the oscillator's phase and filter never move.
    const auto frames = sineFrames (4);
    Hit h;
    h.frames = frames.data();
    h.frameCount = 4;
    h.x = 0.4f;
    h.y = 0.7f;
    Voice v = started (h);
    // The default corners are all generator kinds, so the lane frames get no wave weight.
    EXPECT_EQ (v.waveWeight, 0.0);
    renderVoice (v, 2000);
    EXPECT_EQ (v.oscPhase, 0.0);
    EXPECT_EQ (v.oscLow.s1, 0.0);
    EXPECT_EQ (v.oscLow.s2, 0.0);
    // Grind and Squeal keep phases of their own, which advance while the oscillator's stay at 0.
    EXPECT_GT (v.grindPhase, 0.0);
    EXPECT_GT (v.squealPhase, 0.0);
}

TEST (MachineVoice, SeedScramblingNeverLeavesAZeroState)
{
    EXPECT_EQ (started (Hit{}).rng, 1u * 0x9E3779B1u + 0x9E3779B9u);

    // The seed whose scrambled state would be 0: -0x9E3779B9 times the inverse of 0x9E3779B1.
    uint32_t inverse = 0x9E3779B1u;
    // Newton's step for the inverse modulo 2^32: each step doubles the number of correct low bits.
    // Any odd number is its own inverse modulo 8, so five steps go from 3 bits to 96, covering all
    // 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    Hit h;
    h.seed = (0u - 0x9E3779B9u) * inverse;
    ASSERT_EQ (h.seed * 0x9E3779B1u + 0x9E3779B9u, 0u);
    // start replaces a zero state with 1.
    EXPECT_EQ (started (h).rng, 1u);
}

TEST (MachineVoice, ReadsInterpolateInsideAndBetweenFrames)
{
    // Frame f is a ramp 0..127 plus 1000 f.
    std::vector<float> frames (4 * frameSize);
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < frameSize; ++i)
            frames[(size_t)(f * frameSize + i)] = (float)(1000 * f + i);

    Hit h = hitOf (km::fromFile);
    h.frames = frames.data();
    h.frameCount = 4;
    Voice v = started (h);

    struct Case
    {
        double scan, phase, expected;
    };
    const Case cases[] = {
        {0.0, 10.5 / 128.0, 10.5}, {0.0, 127.5 / 128.0, 63.5},  // wraps onto sample 0
        {0.0, 1.25, 32.0},                                      // only the fraction counts
        {0.0, -0.25, 96.0},        {1.25, 4.0 / 128.0, 1254.0}, // a quarter of the way to frame 2
        {2.0 + 5e-7, 0.0, 2000.0},                              // within a millionth: frame 2 alone
        {3.5, 0.0, 3000.0},                                     // beyond the last frame: the last frame
        {99.0, 0.0, 3000.0},       {-4.0, 0.0, 0.0},
        {std::nan (""), 0.0, 0.0}, {0.0, std::nan (""), 0.0}, // a broken phase still indexes the frame safely
        {0.0, 1.0e300, 0.0},
    };
    for (const auto& c : cases)
    {
        v.scan = c.scan;
        // The cases assign scan directly, so readWave uses whatever scan is current.
        EXPECT_NEAR (v.readWave (c.phase), c.expected, 1e-6) << c.scan << " " << c.phase;
    }

    // Without frames the wave is the parabolic sine.
    Voice sine = started (hitOf (km::fromFile));
    for (double p : {0.0, 0.1, 0.25, 0.6, 1.8})
        EXPECT_DOUBLE_EQ (sine.readWave (p), klonkar::fastSine (p - std::floor (p)));
}

TEST (MachineVoice, BuiltInReadsUseTheirOwnScanAndTable)
{
    const auto tables = markedTables();
    Hit h = hitOf (km::organBars);
    h.builtIn = tables.data();
    h.builtInCount = 16;
    h.builtInScanA = 2.5f;
    h.scanA = 9.0f;
    Voice v = started (h);
    // tableScan starts at builtInScanA; scanA = 9 does not affect it.
    EXPECT_EQ (v.tableScan, 2.5);
    // Table 3 halfway between frames 2 and 3 gives 302.5.
    EXPECT_NEAR (v.readBuiltIn (3, 0.3), 302.5, 1e-9);
    EXPECT_NEAR (v.oscillator (0.3), (double)(100 * (km::organBars - 5)) + 2.5, 1e-9);

    v.tableScan = 40.0;
    // A scan of 40 is clamped to the last frame, 15, of table 15: 1500 + 15.
    EXPECT_NEAR (v.readBuiltIn (15, 0.0), 1515.0, 1e-9);
}

TEST (MachineVoice, OscillatorWeighsFramesAndTables)
{
    // Lane frames all 7, tables 100 k + f; corners From file (A) and Vox (B) half and half.
    std::vector<float> frames (2 * frameSize, 7.0f);
    const auto tables = markedTables();
    Hit h = hitOf (km::fromFile);
    h.kinds[1] = km::vox;
    h.kinds[3] = km::vox;
    // With y at its default 0, x = 0.5 splits the weight evenly between corners A and B.
    h.x = 0.5f;
    h.frames = frames.data();
    h.frameCount = 2;
    h.builtIn = tables.data();
    h.builtInCount = 16;
    h.builtInScanA = 1.0f;
    const Voice v = started (h);
    // The lane frames give 7; Vox's table at frame 1 gives 100 × (vox - 5) + 1.
    EXPECT_NEAR (v.oscillator (0.2), 0.5 * 7.0 + 0.5 * (100.0 * (km::vox - 5) + 1.0), 1e-4);
}

TEST (MachineVoice, ShapeFoldsASine)
{
    Voice v;
    for (double x : {-1.0, -0.3, 0.0, 0.42, 1.0})
    {
        v.hit.fold = 0.0f;
        EXPECT_EQ (v.shape (x), x);
        // A fold of zero or below passes the input through unchanged.
        v.hit.fold = -0.5f;
        EXPECT_EQ (v.shape (x), x);
        for (float fold : {0.25f, 1.0f})
        {
            v.hit.fold = fold;
            // Fold 0.25 gives b = 2.5 and fold 1 gives b = 7. The gain 0.75 + 0.25 / b (about
            // 0.786 at b = 7) offsets the folding.
            const double b = 1.0 + 6.0 * fold;
            EXPECT_DOUBLE_EQ (v.shape (x), (0.75 + 0.25 / b) * klonkar::fastSine (x * b / 4.0));
        }
    }
}

TEST (MachineVoice, SvfSnapsTinyStatesAndClampsItsCutoff)
{
    Voice::Svf f{1e-31, -5e-31};
    // One tick with zero input snaps states this small to exactly 0.
    f.tick (0.0, 0.1, 1.0, Voice::Svf::lowPass);
    EXPECT_EQ (f.s1, 0.0);
    EXPECT_EQ (f.s2, 0.0);

    // Cutoffs are clamped to at least 20 Hz and at most 0.45 × sr (21600 Hz at 48 kHz) before the
    // tan(π fc / sr) warp.
    EXPECT_DOUBLE_EQ (Voice::Svf::coefficient (5.0, 48000.0), std::tan (M_PI * 20.0 / 48000.0));
    EXPECT_DOUBLE_EQ (Voice::Svf::coefficient (1000.0, 48000.0), std::tan (M_PI * 1000.0 / 48000.0));
    EXPECT_DOUBLE_EQ (Voice::Svf::coefficient (40000.0, 48000.0), std::tan (M_PI * (0.45 * 48000.0) / 48000.0));

    // Low-pass passes DC, band-pass and high-pass reject it.
    for (int mode : {0, 1, 2})
    {
        Voice::Svf s;
        double y = 0.0;
        for (int i = 0; i < 20000; ++i)
            y = s.tick (1.0, Voice::Svf::coefficient (500.0, 48000.0), 1.4, mode);
        EXPECT_NEAR (y, mode == 0 ? 1.0 : 0.0, 1e-6) << mode;
    }
}

TEST (MachineVoice, GeneratorsWorkedOutFromTheFormulas)
{
    // Steam, Grind, Pulse, Squeal and the oscillator (no frames: the fast sine) each alone on
    // corner A, then the four generators blended and the oscillator with three generators, at
    // attack 0.1, decay 0.3, tone 0.4, rate 0.6, sweep 0.5, spread 0.5, fold 0.4, 140 Hz, level
    // 0.8, velocity 0.9, seed 42; expected values from an independent double-precision
    // calculation of the voice (its random draws, filters, sweep and envelope).
    struct Case
    {
        int kinds[4];
        float x, y;
        double samples[9];
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0.0f, 0.0f, {2.129854510712903e-05, 0.000605867535341531, -0.030759552493691444, -0.04458579793572426, -0.038557641208171844, -0.04302135482430458, -0.1711721271276474, -0.02201038785278797, -0.015634477138519287}},
        {{1, 0, 0, 0}, 0.0f, 0.0f, {1.2486846401316143e-07, 8.01960050011985e-06, -0.001821555895730853, -0.0057325041852891445, -0.005446326918900013, -0.08825275301933289, -0.3716585636138916, 0.1499987691640854, -0.18068723380565643}},
        {{2, 0, 0, 0}, 0.0f, 0.0f, {0.010519380681216717, 0.04549103602766991, 0.6218575239181519, 1.3411897420883179, 1.3460341691970825, -1.6331698894500732, 0.021732710301876068, 3.2909036235651e-05, 0.029105089604854584}},
        {{3, 0, 0, 0}, 0.0f, 0.0f, {1.7209544239449315e-05, 0.00020976334053557366, 0.028510682284832, 0.03190755844116211, 0.009018812328577042, -0.23690444231033325, 0.286687433719635, -0.07811415195465088, 0.05917825549840927}},
        {{4, 0, 0, 0}, 0.0f, 0.0f, {6.427764310501516e-05, 0.0005985242896713316, 0.02729170024394989, 0.11117853969335556, 0.12473815679550171, 0.6187254786491394, -0.08952342718839645, 0.10816541314125061, -0.08685417473316193}},
        {{0, 1, 2, 3}, 0.3f, 0.6f, {0.004182669334113598, 0.01751117967069149, 0.25620436668395996, 0.5373794436454773, 0.525609016418457, -0.6904838681221008, 0.08760561048984528, 0.05856207013130188, 0.008283092640340328}},
        {{4, 1, 2, 3}, 0.3f, 0.6f, {0.002943276194855571, 0.012846004217863083, 0.18575316667556763, 0.4097593426704407, 0.4108739495277405, -0.309050977230072, 0.037297848612070084, 0.042516376823186874, 0.004385565873235464}},
    };
    // Attack 0.1 lasts 0.0005 × 1000^0.1 ≈ 1 ms, about 48 samples, so the first five indices fall
    // in the attack and the rest in the decay.
    const int at[] = {0, 1, 7, 15, 16, 100, 333, 1000, 2999};

    for (const auto& c : cases)
    {
        // The four corner kinds label any failure.
        SCOPED_TRACE (testing::Message() << c.kinds[0] << c.kinds[1] << c.kinds[2] << c.kinds[3]);
        Hit h;
        std::copy (std::begin (c.kinds), std::end (c.kinds), h.kinds);
        h.x = c.x;
        h.y = c.y;
        h.attack = 0.1f;
        h.decay = 0.3f;
        h.tone = 0.4f;
        h.rate = 0.6f;
        h.sweep = 0.5f;
        h.spread = 0.5f;
        h.fold = 0.4f;
        h.hz = 140.0f;
        h.level = 0.8f;
        h.seed = 42;
        Voice v;
        v.sampleRate = 48000.0;
        v.start (h, 0.9f);
        // Zero-filled because render adds into the buffer.
        std::vector<float> out (3000, 0.0f);
        v.render (out.data(), 3000);
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR (out[(size_t) at[j]], c.samples[j], 2e-6 * std::max (1.0, std::abs (c.samples[j]))) << at[j];
    }
}
