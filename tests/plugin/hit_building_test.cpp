// Hit building: which value goes into each field of each lane's hit record.

#include "plugin/klonkar_processor.h"

#include "wavemaker/factory_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Writes a value in the parameter's own units by converting it to 0..1 first. It then reads the
// value back through p, with a tolerance of 1e-4 scaled by the value's size: 0.088 for 880. A
// fatal assertion here ends only this helper, and the calling test carries on.
void set (KlonkarProcessor& k, const char* id, float value)
{
    auto* param = k.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    ASSERT_NEAR (k.p (id), value, 1e-4f * std::max (1.0f, std::abs (value))) << id;
}

// The corner weights and blends, written out independently in double precision.
struct Blend
{
    // Bilinear weights for corners A (0,0), B (1,0), C (0,1) and D (1,1), summing to 1; at (0.25,
    // 0.75) they are 0.1875, 0.0625, 0.5625 and 0.1875.
    double w[4];

    Blend (double x, double y) : w{ (1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y } {}

    // Looks up each corner's type column t[i] in a six-entry row and sums the entries by weight.
    double linear (const double* row, const int* t) const
    {
        return w[0] * row[t[0]] + w[1] * row[t[1]] + w[2] * row[t[2]] + w[3] * row[t[3]];
    }

    // Blends in log space, a weighted geometric mean, so every row it reads must be positive; the
    // rows passed to it in these tests all are.
    double log (const double* row, const int* t) const
    {
        return std::exp (w[0] * std::log (row[t[0]]) + w[1] * std::log (row[t[1]]) + w[2] * std::log (row[t[2]]) +
                         w[3] * std::log (row[t[3]]));
    }
};

double clampTo (double v, double lo, double hi)
{
    return std::min (std::max (v, lo), hi);
}

struct PadCase
{
    // A type index 0..5 for each corner A to D, choosing a column of each test's tables.
    int types[4];
    float dotX, dotY;
    int corner; // MIDI channel minus one
    int note;
    double x, y; // where the hit lands
};

// Corner types, dots, corners and notes across the pad.
const PadCase padCases[]{
    { { 0, 0, 0, 0 }, 0.0f, 0.0f, 0, 48, 0.0, 0.0 },     { { 0, 1, 2, 3 }, 0.5f, 0.5f, 0, 50, 0.5, 0.5 },
    { { 5, 4, 3, 2 }, 0.25f, 0.75f, 0, 59, 0.25, 0.75 }, { { 1, 3, 5, 0 }, 0.3f, 0.9f, 2, 48, 1.0, 0.0 },
    { { 2, 2, 4, 4 }, 0.6f, 0.1f, 3, 60, 0.0, 1.0 },     { { 3, 0, 1, 5 }, 0.1f, 0.2f, 4, 36, 1.0, 1.0 },
    { { 4, 5, 0, 1 }, 0.9f, 0.4f, 1, 84, 0.0, 0.0 },     { { 0, 3, 3, 1 }, 0.7f, 0.3f, 15, 96, 0.7, 0.3 },
};
} // namespace

TEST (HitBuilding, CornerArgumentsPutTheHitOnACornerOrTheDot)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        // Every lane's dot moves to (0.3, 0.6), so a hit on the dot can be told apart from one on
        // corner A at (0, 0).
        k.dotX[(size_t) lane] = 0.3f;
        k.dotY[(size_t) lane] = 0.6f;
    }

    struct Case
    {
        int corner;
        float x, y;
    };

    // Corners 1 to 4 land on A to D. 0 and any value outside 1..4, here 5, 15 and -1, land on the
    // lane's dot.
    const Case cases[]{ { 1, 0, 0 },       { 2, 1, 0 },       { 3, 0, 1 },        { 4, 1, 1 },
                        { 0, 0.3f, 0.6f }, { 5, 0.3f, 0.6f }, { 15, 0.3f, 0.6f }, { -1, 0.3f, 0.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.corner);
        // The METAL, BODY and MACHINE builders must all agree on this mapping.
        const auto metal = k.makeHit (72, 1.0f, c.corner);
        const auto body = k.makeBodyHit (36, c.corner);
        const auto machine = k.makeMachineHit (60, c.corner);
        EXPECT_EQ (metal.x, c.x);
        EXPECT_EQ (metal.y, c.y);
        EXPECT_EQ (body.x, c.x);
        EXPECT_EQ (body.y, c.y);
        EXPECT_EQ (machine.x, c.x);
        EXPECT_EQ (machine.y, c.y);
    }
}

TEST (HitBuilding, SnareBlendsItsCornerTypes)
{
    // Six columns per parameter, one per snare type. Column 0 matches the knob defaults, as
    // SnareEdgeCases shows; the test below also uses column 3 (Industrial) and column 5.
    static const double hz[]{ 185, 140, 290, 170, 230, 200 };
    static const double body[]{ 0.6, 0.85, 0.45, 0.7, 0.4, 0.15 };
    static const double bodyDecay[]{ 0.2, 0.35, 0.12, 0.25, 0.5, 0.1 };
    static const double punch[]{ 0.4, 0.55, 0.25, 0.7, 0.3, 0 };
    static const double snap[]{ 0.5, 0.35, 0.8, 0.7, 0.9, 0.05 };
    static const double wires[]{ 0.7, 0.6, 0.75, 0.8, 0.9, 0.9 };
    static const double length[]{ 0.6, 1.2, 0.35, 2, 0.8, 0.5 };
    static const double tone[]{ 0.55, 0.4, 0.8, 0.6, 0.9, 0.35 };
    static const double buzz[]{ 0.3, 0.45, 0.2, 0.8, 1, 0 };
    static const double drive[]{ 0, 0.1, 0, 0.6, 0.85, 0 };

    struct Knobs
    {
        float tune, body, bodyDecay, punch, snap, wires, length, tone, buzz, drive, level;
    };

    // The first set equals column 0; the other two push knobs toward their extremes so that the
    // clamps engage.
    const Knobs knobSets[]{ { 0, 0.6f, 0.2f, 0.4f, 0.5f, 0.7f, 0.6f, 0.55f, 0.3f, 0, 0.8f },
                            { -5, 0.9f, 1.2f, 0.1f, 0.95f, 0.2f, 3.0f, 0.1f, 0.9f, 0.5f, 0.3f },
                            { 12, 0.0f, 0.03f, 1.0f, 0.0f, 1.0f, 0.05f, 1.0f, 0.0f, 1.0f, 1.0f } };

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    for (const auto& knobs : knobSets)
    {
        set (k, "s_tune", knobs.tune);
        set (k, "s_body", knobs.body);
        set (k, "s_body_decay", knobs.bodyDecay);
        set (k, "s_punch", knobs.punch);
        set (k, "s_snap", knobs.snap);
        set (k, "s_wires", knobs.wires);
        set (k, "s_length", knobs.length);
        set (k, "s_tone", knobs.tone);
        set (k, "s_buzz", knobs.buzz);
        set (k, "s_drive", knobs.drive);
        set (k, "s_level", knobs.level);

        for (const auto& c : padCases)
        {
            SCOPED_TRACE (testing::Message() << "tune " << knobs.tune << " types " << c.types[0] << c.types[1]
                                             << c.types[2] << c.types[3] << " corner " << c.corner);
            set (k, "s_mat_a", (float) c.types[0]);
            set (k, "s_mat_b", (float) c.types[1]);
            set (k, "s_mat_c", (float) c.types[2]);
            set (k, "s_mat_d", (float) c.types[3]);
            // The snare reads lane 1's dot.
            k.dotX[1] = c.dotX;
            k.dotY[1] = c.dotY;

            const auto h = k.makeSnareHit (c.note, c.corner);
            const Blend b (c.x, c.y);
            const auto* t = c.types;
            // Reads each knob as the processor holds it, rather than the float that was written.
            const auto k_ = [&] (const char* id) { return (double) k.p (id); };

            // Pitch moves in semitones from note 48. Example: types {1,3,5,0} with corner 2 land
            // on B at (1, 0), the weights are {0,1,0,0}, and column 3 gives 170 Hz at tune 0 and
            // note 48.
            EXPECT_NEAR (h.hz, b.log (hz, t) * std::pow (2.0, (knobs.tune + c.note - 48) / 12.0), 2e-3);
            // Additive knobs move the blend by their distance from the column-0 value (body =
            // s_body + blend - 0.6, held to 0..1), while bodyDecay and length scale the blend by
            // knob / column-0 value.
            EXPECT_NEAR (h.body, clampTo (k_ ("s_body") + b.linear (body, t) - 0.6, 0, 1), 1e-5);
            EXPECT_NEAR (h.bodyDecay, clampTo (b.log (bodyDecay, t) * k_ ("s_body_decay") / 0.2, 0.02, 2), 1e-5);
            EXPECT_NEAR (h.punch, clampTo (k_ ("s_punch") + b.linear (punch, t) - 0.4, 0, 1), 1e-5);
            EXPECT_NEAR (h.snap, clampTo (k_ ("s_snap") + b.linear (snap, t) - 0.5, 0, 1), 1e-5);
            EXPECT_NEAR (h.wires, clampTo (k_ ("s_wires") + b.linear (wires, t) - 0.7, 0, 1), 1e-5);
            EXPECT_NEAR (h.length, clampTo (b.log (length, t) * k_ ("s_length") / 0.6, 0.04, 5), 1e-5);
            EXPECT_NEAR (h.tone, clampTo (k_ ("s_tone") + b.linear (tone, t) - 0.55, 0, 1), 1e-5);
            EXPECT_NEAR (h.buzz, clampTo (k_ ("s_buzz") + b.linear (buzz, t) - 0.3, 0, 1), 1e-5);
            // Drive takes no offset, since column 0's drive is 0.
            EXPECT_NEAR (h.drive, clampTo (k_ ("s_drive") + b.linear (drive, t), 0, 1), 1e-5);
            EXPECT_EQ (h.level, k.p ("s_level"));
            // A synthesized snare carries no wave.
            EXPECT_EQ (h.wave, nullptr);
        }
    }
}

TEST (HitBuilding, HihatBlendsItsCornerTypes)
{
    // Columns per hihat type; column 0 decays in 0.08 and column 2 in 0.9, the Closed and Open
    // pair of the halfway test.
    static const double ratio[]{ 1, 0.9, 1, 1.1, 1.3, 0.7 };
    static const double decay[]{ 0.08, 0.04, 0.9, 1.6, 0.12, 0.5 };
    static const double tone[]{ 0.6, 0.45, 0.6, 0.7, 0.75, 0.5 };
    static const double metal[]{ 0.7, 0.8, 0.7, 0.6, 0.05, 0.9 };
    static const double sizzle[]{ 0, 0.1, 0.05, 0.85, 0.4, 0.6 };
    static const double drive[]{ 0, 0.05, 0, 0.15, 0, 0.9 };

    struct Knobs
    {
        float tune, decay, tone, metal, sizzle, drive;
    };

    // The last set drives the lower clamp: with decay 0.01, the smallest decay 0.04 scales to 0.04
    // x 0.01 / 0.08 = 0.005, which is held to 0.008.
    const Knobs knobSets[]{ { 0, 0.08f, 0.6f, 0.7f, 0, 0 },
                            { 7, 2.5f, 0.1f, 0.2f, 0.5f, 0.3f },
                            { -24, 0.01f, 1.0f, 1.0f, 1.0f, 1.0f } };

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    for (const auto& knobs : knobSets)
    {
        set (k, "h_tune", knobs.tune);
        set (k, "h_decay", knobs.decay);
        set (k, "h_tone", knobs.tone);
        set (k, "h_metal", knobs.metal);
        set (k, "h_sizzle", knobs.sizzle);
        set (k, "h_drive", knobs.drive);

        for (const auto& c : padCases)
        {
            SCOPED_TRACE (testing::Message() << "decay " << knobs.decay << " types " << c.types[0] << c.types[1]
                                             << c.types[2] << c.types[3] << " corner " << c.corner);
            set (k, "h_mat_a", (float) c.types[0]);
            set (k, "h_mat_b", (float) c.types[1]);
            set (k, "h_mat_c", (float) c.types[2]);
            set (k, "h_mat_d", (float) c.types[3]);
            // The hihat reads lane 4's dot.
            k.dotX[4] = c.dotX;
            k.dotY[4] = c.dotY;

            const auto h = k.makeHihatHit (c.note, c.corner);
            const Blend b (c.x, c.y);
            const auto* t = c.types;
            const auto k_ = [&] (const char* id) { return (double) k.p (id); };

            // The ratio moves in semitones from note 84.
            EXPECT_NEAR (h.ratio, b.log (ratio, t) * std::pow (2.0, (knobs.tune + c.note - 84) / 12.0), 1e-5);
            EXPECT_NEAR (h.decay, clampTo (b.log (decay, t) * k_ ("h_decay") / 0.08, 0.008, 4), 1e-5);
            EXPECT_NEAR (h.tone, clampTo (k_ ("h_tone") + b.linear (tone, t) - 0.6, 0, 1), 1e-5);
            EXPECT_NEAR (h.metal, clampTo (k_ ("h_metal") + b.linear (metal, t) - 0.7, 0, 1), 1e-5);
            // Sizzle and drive add without an offset, since column 0's values are 0.
            EXPECT_NEAR (h.sizzle, clampTo (k_ ("h_sizzle") + b.linear (sizzle, t), 0, 1), 1e-5);
            EXPECT_NEAR (h.drive, clampTo (k_ ("h_drive") + b.linear (drive, t), 0, 1), 1e-5);
            EXPECT_EQ (h.level, k.p ("h_level"));
        }
    }
}

TEST (HitBuilding, SnareEdgeCases)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    // With all four corners on type 0, every weight reads the same column, so the dot position has
    // no effect.
    for (const char* id : { "s_mat_a", "s_mat_b", "s_mat_c", "s_mat_d" })
        set (k, id, 0.0f);

    // All Classic with every knob at its default: the Classic column itself.
    for (const int note : { 48, 52, 59 })
    {
        // Defaults sit on the parameters' grid, a few millionths from the round numbers.
        const auto h = k.makeSnareHit (note, 0);
        // Example: note 52 gives 185 x 2^(4/12), about 233.1 Hz.
        EXPECT_NEAR (h.hz, 185.0f * std::pow (2.0f, (note - 48) / 12.0f), 1e-3f);
        EXPECT_NEAR (h.body, 0.6f, 1e-5f);
        EXPECT_NEAR (h.bodyDecay, 0.2f, 1e-5f);
        EXPECT_NEAR (h.punch, 0.4f, 1e-5f);
        EXPECT_NEAR (h.snap, 0.5f, 1e-5f);
        EXPECT_NEAR (h.wires, 0.7f, 1e-5f);
        EXPECT_NEAR (h.length, 0.6f, 1e-5f);
        EXPECT_NEAR (h.tone, 0.55f, 1e-5f);
        EXPECT_NEAR (h.buzz, 0.3f, 1e-5f);
        EXPECT_EQ (h.drive, 0.0f);
    }

    // Corner B typed Industrial.
    set (k, "s_mat_b", 3.0f);
    set (k, "s_length", 1.5f);
    // Corner 2 lands on B alone, so hz is Industrial's 170, and length is 2.0 x 1.5 / 0.6 = 5.0,
    // exactly the upper clamp.
    const auto b = k.makeSnareHit (48, 2);
    EXPECT_FLOAT_EQ (b.hz, 170.0f);
    EXPECT_NEAR (b.length, 2.0f * k.p ("s_length") / 0.6f, 1e-5f);

    // Out-of-range corner values truncate and clamp: 7.9 is Brush, -1 is Classic.
    k.apvts.getRawParameterValue ("s_mat_a")->store (7.9f);
    // Corner 1 reads A alone, so hz is the column the stored value selects.
    EXPECT_FLOAT_EQ (k.makeSnareHit (48, 1).hz, 200.0f);
    k.apvts.getRawParameterValue ("s_mat_a")->store (-1.0f);
    EXPECT_FLOAT_EQ (k.makeSnareHit (48, 1).hz, 185.0f);
}

TEST (HitBuilding, HihatHalfwayBetweenClosedAndOpenDecaysGeometrically)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    // A is type 0 (decay 0.08) and B is type 2 (0.9); the dot at (0.5, 0) weights A and B by 0.5
    // each.
    set (k, "h_mat_a", 0.0f);
    set (k, "h_mat_b", 2.0f);
    k.dotX[4] = 0.5f;
    k.dotY[4] = 0.0f;

    // The geometric mean sqrt(0.08 x 0.9) = sqrt(0.072), about 0.268, where a linear blend would
    // give 0.49. This holds only if the default h_decay scales by 1 against 0.08.
    EXPECT_NEAR (k.makeHihatHit (84, 0).decay, std::sqrt (0.08 * 0.9), 1e-5);
    EXPECT_NEAR (k.makeHihatHit (84, 0).decay, 0.268, 0.001);
}

TEST (HitBuilding, SeedsFollowTheHitGeneratorAndRestartOnPrepare)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    // The generator's first draws, worked by hand from its xorshift.
    std::uint32_t x = 0x2545F491u;
    // A reference xorshift with shifts 13, 17 and 5; ORing 1 makes every seed odd and never zero.
    std::uint32_t expected[3];

    for (auto& e : expected)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        e = x | 1u;
    }

    // Snare, hihat and machine hits draw in turn from one shared generator, so the order of calls
    // decides which seed each hit gets.
    const auto first = k.makeSnareHit (48, 0).seed;
    const auto second = k.makeHihatHit (84, 0).seed;
    const auto third = k.makeMachineHit (60, 0).seed;
    EXPECT_EQ (first, expected[0]);
    EXPECT_EQ (second, expected[1]);
    EXPECT_EQ (third, expected[2]);
    EXPECT_NE (first, second);

    // BODY and METAL draw nothing.
    k.makeBodyHit (36, 0);
    // METAL's seed stays at 7, and the body hit before it leaves the generator where it was.
    EXPECT_EQ (k.makeHit (72, 1.0f, 0).seed, 7u);

    // prepareToPlay restarts the generator, so the next two snares get expected[0] and expected[1]
    // again.
    k.prepareToPlay (48000.0, 512);
    EXPECT_EQ (k.makeSnareHit (48, 0).seed, expected[0]);
    EXPECT_EQ (k.makeSnareHit (48, 0).seed, expected[1]);
}

TEST (HitBuilding, MetalTakesItsKnobsAndTheExciterOnlyWhenItSounds)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    set (k, "tune", -5.0f);
    set (k, "mat_a", 5.0f);
    set (k, "decay", 2.0f);
    set (k, "ring_hz", 880.0f);

    // Note 79 with tune -5 sits 2 semitones above 72, so baseHz is 220 x 2^(2/12), about 246.9.
    auto h = k.makeHit (79, 0.3f, 0);
    EXPECT_EQ (h.materials[0], 5);
    // The untouched corners keep their defaults 1, 4 and 5.
    EXPECT_EQ (h.materials[1], 1);
    EXPECT_EQ (h.materials[2], 4);
    EXPECT_EQ (h.materials[3], 5);
    EXPECT_FLOAT_EQ (h.baseHz, 220.0f * std::pow (2.0f, 2.0f / 12.0f));
    EXPECT_NEAR (h.decay, 2.0f, 1e-4f);
    EXPECT_NEAR (h.ringHz, 880.0f, 0.01f);
    EXPECT_EQ (h.seed, 7u);
    EXPECT_EQ (h.userMaterial, nullptr);
    // No exciter has been published yet.
    EXPECT_EQ (h.exciter, nullptr);

    k.publishExciter (std::make_unique<std::vector<float>> (300, 0.5f), 0);
    const auto* data = k.exciter.load()->data();

    // "Orvalis wave" never plays the exciter.
    EXPECT_EQ (k.makeHit (72, 1.0f, 0).exciter, nullptr);

    // With source 1 and through left at 0, the hit reports the exciter's 300 samples but no
    // pointer; only through 0.5 hands over the published buffer itself.
    set (k, "source", 1.0f);
    h = k.makeHit (72, 1.0f, 0);
    EXPECT_EQ (h.exciter, nullptr);
    EXPECT_EQ (h.exciterLength, 300);

    set (k, "through", 0.5f);
    h = k.makeHit (72, 1.0f, 0);
    EXPECT_EQ (h.exciter, data);
    EXPECT_NEAR (h.through, 0.5f, 1e-6f);
    EXPECT_EQ (h.dry, 0.0f);
}

TEST (HitBuilding, BodyTakesItsDrumsKnobsAndWave)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    set (k, "b_mat_b", 6.0f);
    set (k, "b_tune", 3.0f);
    set (k, "b_fm", 1.5f);

    // semitones = tune 3 + (note 40 - 36) = 7.
    auto h = k.makeBodyHit (40, 0);
    EXPECT_EQ (h.drums[0], 0);
    EXPECT_EQ (h.drums[1], 6);
    // Corners left alone keep their defaults, here 0 for A and 5 for D.
    EXPECT_EQ (h.drums[3], 5);
    EXPECT_FLOAT_EQ (h.semitones, 7.0f);
    EXPECT_NEAR (h.fm, 1.5f, 1e-5f);
    EXPECT_EQ (h.wave, nullptr);

    // Wave source: the middle frame of the chosen built-in wave.
    set (k, "b_source", 1.0f);
    set (k, "b_wave", 9.0f);
    h = k.makeBodyHit (40, 0);
    // Each built-in wave spans 2048 floats, 16 frames of 128, so wave 9, frame 8 starts at 9 x
    // 2048 + 8 x 128 = 19456.
    EXPECT_EQ (h.wave, klonkar::wavemaker::allFactory().data() + 9 * 2048 + 8 * 128);
    EXPECT_EQ (k.laneWave (2), nullptr);
    EXPECT_EQ (k.laneWave (3), nullptr);

    // Source 2 also gives no wave.
    set (k, "b_source", 2.0f);
    EXPECT_EQ (k.makeBodyHit (40, 0).wave, nullptr);
}

TEST (HitBuilding, MachineReadsBankOrCustomFrames)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    struct Case
    {
        float wave, scan;
        int customCount;
        bool custom;
        float scanA, scanB, builtInA, builtInB;
    };

    // Bank of 95 frames: scanA is m_wave held to 94, and scanB moves 16 frames per unit of scan,
    // held to 0..94 (40 at 0.5 gives 48, 10 at -1 gives 0). The built-in scan runs from 0 to 15 x
    // scan, or from 15 to 15 + 15 x scan when scan is negative. With 20 custom frames and m_wave
    // 95, scan sweeps from frame 0 or 19 by scan x 19 (0.5 gives 9.5, -0.25 gives 14.25). At
    // m_wave 60 the bank is used despite the custom frames.
    const Case cases[]{
        { 40, 0.0f, 0, false, 40, 40, 0, 0 },
        { 40, 0.5f, 0, false, 40, 48, 0, 7.5f },
        { 10, -1.0f, 0, false, 10, 0, 15, 0 },
        { 95, 0.25f, 0, false, 94, 94, 0, 3.75f },
        { 95, -0.5f, 0, false, 94, 86, 15, 7.5f },
        { 95, 0.5f, 20, true, 0, 9.5f, 0, 7.5f },
        { 95, -0.25f, 20, true, 19, 14.25f, 15, 11.25f },
        { 60, 0.5f, 20, false, 60, 68, 0, 7.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "wave " << c.wave << " scan " << c.scan << " count " << c.customCount);
        set (k, "m_wave", c.wave);
        set (k, "m_scan", c.scan);
        if (c.customCount > 0)
            ASSERT_TRUE (k.publishMachineFrames (std::vector<float> ((size_t) c.customCount * 128, 0.5f),
                                                 c.customCount, "c", "", 0.0));
        else
            k.publishCustomFrames (nullptr, 0);

        const auto h = k.makeMachineHit (60, 0);
        EXPECT_EQ (h.frames, c.custom ? k.customFrames.load()->frames.data() : k.bankFrames.data());
        EXPECT_EQ (h.frameCount, c.custom ? c.customCount : 95);
        EXPECT_NEAR (h.scanA, c.scanA, 1e-4f);
        EXPECT_NEAR (h.scanB, c.scanB, 1e-4f);
        EXPECT_EQ (h.builtIn, klonkar::wavemaker::allFactory().data());
        EXPECT_EQ (h.builtInCount, 16);
        EXPECT_NEAR (h.builtInScanA, c.builtInA, 1e-4f);
        EXPECT_NEAR (h.builtInScanB, c.builtInB, 1e-4f);
    }

    set (k, "m_tune", -12.0f);
    set (k, "m_mat_c", 20.0f);
    const auto h = k.makeMachineHit (67, 0);
    // -12 + (67 - 60) = -5 semitones from 220 Hz.
    EXPECT_FLOAT_EQ (h.hz, 220.0f * std::pow (2.0f, -5.0f / 12.0f));
    // kinds follows the m_mat_* corners.
    EXPECT_EQ (h.kinds[2], 20);
}

TEST (HitBuilding, SampleHitsTakeTheirLaneKnobs)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    klonkar::sample::Data data;
    // 22050 samples at 44100 Hz make half a second.
    data.pcm.assign (22050, 0.5f);
    data.sampleRate = 44100.0;

    // Half a second played at ratio 2 with "b_decay" 0.25 decays in a quarter of that.
    set (k, "b_decay", 0.25f);
    // Slot 0 is BODY; note 48 plays at ratio 2, 12 semitones above 36.
    auto h = k.makeSampleHit (0, data, 48);
    EXPECT_EQ (h.data, &data);
    EXPECT_FLOAT_EQ (h.ratio, 2.0f);
    // (1.84 x 0.25 + 0.08) x 0.25 = 0.54 x 0.25 = 0.135.
    EXPECT_NEAR (h.decay, (1.84 * 0.25 + 0.08) * 0.25, 1e-6);

    set (k, "b_decay", 0.5f);
    // At b_decay 0.5 the decay reads 100.
    EXPECT_EQ (k.makeSampleHit (0, data, 48).decay, 100.0f);

    struct Case
    {
        int slot;
        const char* timeId;
        float time;
        float expectedDecay;
        int note;
        float ratio;
    };

    // The snare counts from note 48 (60 gives ratio 2) and the hihat from 84 (72 gives 0.5). At
    // the low times tested, the lane's time knob passes through as the decay; at the high ones it
    // reads 100.
    const Case cases[]{ { 1, "s_length", 1.0f, 1.0f, 48, 1.0f },
                        { 1, "s_length", 3.5f, 100.0f, 60, 2.0f },
                        { 2, "h_decay", 0.5f, 0.5f, 84, 1.0f },
                        { 2, "h_decay", 2.9f, 100.0f, 72, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeId);
        set (k, c.timeId, c.time);
        h = k.makeSampleHit (c.slot, data, c.note);
        EXPECT_NEAR (h.decay, c.expectedDecay, 1e-4f);
        EXPECT_FLOAT_EQ (h.ratio, c.ratio);
    }

    set (k, "s_tune", 5.0f);
    set (k, "s_tone", 0.2f);
    h = k.makeSampleHit (1, data, 48);
    // s_tune 5 at note 48 gives 2^(5/12), about 1.335.
    EXPECT_FLOAT_EQ (h.ratio, std::pow (2.0f, 5.0f / 12.0f));
    // The snare knob's tone passes straight into the sample hit.
    EXPECT_NEAR (h.tone, 0.2f, 1e-6f);
}
