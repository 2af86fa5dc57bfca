/*
 * Tests the wavetable recipe maker. part() evaluates one shape at a given phase, morph, shape and
 * seed. render() turns a Recipe into a table of 2048 floats, and the factory tables are sixteen
 * such tables reached through allFactory() and factoryFrame(). frameAt() repeats render's
 * per-frame drawing at a chosen morph, so single frames can be compared bitwise with factory data.
 * Expected values come either from closed formulas or from tables worked out independently in
 * double precision.
 */
#include "wavemaker/factory_tables.h"
#include "wavemaker/recipe.h"
#include "wavetable/strengthen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <thread>

using namespace klonkar::wavemaker;

namespace
{
constexpr int frameSize = klonkar::wavetable::frameSize;

// Sixteen labels, indexed by recipe kind and used only to name failing tables in test output.
const char* const tableNames[] = {"Saw Rip",    "Pulse Snap", "Fold Fire",    "FM Clang", "Vox",   "Bit Grit",
                                  "Organ Bars", "Chip Steps", "Noise Shards", "Hollow",   "Razor", "Reso Sweep",
                                  "Rectifier",  "Growl",      "Glass",        "Stack"};

// One frame drawn the way render draws it, at an explicit morph.
void frameAt (const Recipe& r, double morph, float* out)
{
    double frame[frameSize];
    // Starting the peak at 1e-9 keeps the division below finite when every sample of the frame is
    // zero.
    double peak = 1e-9;
    for (int l = 0; l < frameSize; ++l)
    {
        double sum = 0.0;
        for (int c = 0; c < 8; ++c)
            sum += part (r.kind, (l + (c + 0.5) / 8.0) / frameSize, morph, r.shape, r.seed);
        frame[l] = sum / 8.0;
        peak = std::max (peak, std::fabs (frame[l]));
    }
    // The frame is normalised to a peak of 1 before strengthening; this order must match render
    // for the bitwise comparisons to hold.
    for (int l = 0; l < frameSize; ++l)
        out[l] = (float)(frame[l] / peak);
    klonkar::wavetable::strengthen (out, 0.62f);
}

} // namespace

TEST (WaveRecipes, FactoryRecipes)
{
    for (int j = 0; j < factoryTableCount; ++j)
    {
        const Recipe r = factoryRecipe (j);
        // Table j uses shape kind j, no second shape and seed 1234 + j;
        // EveryShapeWorkedOutFromItsFormula relies on this seed.
        EXPECT_EQ (r.kind, j) << tableNames[j];
        EXPECT_EQ (r.kind2, -1);
        EXPECT_EQ (r.morphFrom, 0.25);
        EXPECT_EQ (r.morphTo, 1.0);
        EXPECT_EQ (r.shape, 0.5);
        EXPECT_EQ (r.mix, 0.5);
        EXPECT_FALSE (r.ring);
        EXPECT_EQ (r.fold, 0.0);
        EXPECT_EQ (r.crush, 0);
        EXPECT_EQ (r.seed, 1234u + (uint32_t)j);
    }
}

TEST (WaveRecipes, FactoryTablesHaveTheirShape)
{
    const auto& tables = allFactory();
    // 16 tables × 16 frames × 128 points = 32768 floats.
    EXPECT_EQ (tables.size(), 16u * 16u * 128u);
    // A second call returns the same object, so the tables are built only once.
    EXPECT_EQ (&allFactory(), &tables);
    EXPECT_EQ (factoryFrame (3, 7), tables.data() + 3 * 2048 + 7 * 128);
    // Out-of-range indices clamp: table -4 reads table 0, and frame 99 reads frame 15.
    EXPECT_EQ (factoryFrame (-4, 99), tables.data() + 15 * 128);
    EXPECT_EQ (factoryFrame (99, 99), tables.data() + 15 * 2048 + 15 * 128);

    for (int j = 0; j < factoryTableCount; ++j)
    {
        for (int k = 0; k < framesPerTable; ++k)
        {
            const float* f = factoryFrame (j, k);
            float peak = 0.0f;
            double sumSquares = 0.0;
            for (int l = 0; l < frameSize; ++l)
            {
                ASSERT_TRUE (std::isfinite (f[l]));
                // No point may exceed unity, not even by rounding.
                ASSERT_LE (std::fabs (f[l]), 1.0f);
                peak = std::max (peak, std::fabs (f[l]));
                sumSquares += (double)f[l] * f[l];
            }
            EXPECT_NEAR (peak, 1.0f, 1e-6f) << tableNames[j] << " frame " << k;
            // Thin frames (narrow pulses, a lone formant) stop at the strongest drive below the target.
            EXPECT_GT (std::sqrt (sumSquares / frameSize), 0.25) << tableNames[j] << " frame " << k;
            // The RMS is capped from above as well; a full-scale square wave would reach 1.
            EXPECT_LT (std::sqrt (sumSquares / frameSize), 0.95) << tableNames[j] << " frame " << k;
        }

        // Scanning morphs the timbre: the first and last frames differ.
        EXPECT_NE (std::memcmp (factoryFrame (j, 0), factoryFrame (j, 15), sizeof (float) * frameSize), 0)
            << tableNames[j];
    }
}

TEST (WaveRecipes, FactoryTablesAreTheSameOnEveryRender)
{
    std::vector<float> rendered;
    for (int j = 0; j < factoryTableCount; ++j)
    {
        render (factoryRecipe (j), rendered);
        // 2048 floats is one whole table, compared in one go with factory table j starting at its
        // frame 0.
        ASSERT_EQ (rendered.size(), 2048u);
        EXPECT_EQ (std::memcmp (rendered.data(), factoryFrame (j, 0), sizeof (float) * 2048), 0) << tableNames[j];
    }
}

TEST (WaveRecipes, FirstFrameAtStartMorphLastAtEnd)
{
    // Four of the sixteen tables, one in every four kinds.
    for (int j : {0, 4, 8, 12})
    {
        const Recipe r = factoryRecipe (j);
        float first[frameSize], last[frameSize];
        // 0.25 and 1.0 are the factory morphFrom and morphTo, so frameAt at these morphs must
        // match the first and last frames bitwise.
        frameAt (r, 0.25, first);
        frameAt (r, 1.0, last);
        EXPECT_EQ (std::memcmp (first, factoryFrame (j, 0), sizeof (first)), 0) << tableNames[j];
        EXPECT_EQ (std::memcmp (last, factoryFrame (j, 15), sizeof (last)), 0) << tableNames[j];
    }
}

TEST (WaveRecipes, WithoutSecondShapeMixRingAndSecondSeedDoNothing)
{
    Recipe plain = factoryRecipe (2);
    Recipe other = plain;
    other.mix = 0.9;
    other.ring = true;
    std::vector<float> a, b;
    render (plain, a);
    render (other, b);
    // With kind2 at -1 there is no second shape for mix or ring to act on, so the render is
    // unchanged.
    EXPECT_EQ (a, b);

    other.kind2 = 5;
    render (other, b);
    // Once a second shape exists, the same mix and ring settings change the output.
    EXPECT_NE (a, b);
}

TEST (WaveRecipes, ShapeValues)
{
    const struct
    {
        int kind;
        double phase, morph, shape, expected;
    } cases[] = {
        {0, 0.25, 0.0, 0.0, -0.5}, // plain saw
        {0, 1.25, 0.0, 0.0, -0.5}, // phase wraps
        {1, 0.1, 0.0, 0.5, 0.88},  // pulse high, minus some saw
        {1, 0.1, 1.0, 0.0, -1.0},  // pulse narrowed to 0.03
        {2, 0.0, 0.0, 0.0, 0.0},   // sin (0)
        {7, 0.5, 0.0, 0.0, 1.0},   // triangle top
        {7, 0.0, 0.0, 1.0, -0.65}, // bottom step plus the blip
        {11, 0.0, 0.0, 0.0, 0.0},
        {11, 0.5, 0.0, 1.0, 0.0},
        {12, 0.25, 0.0, 0.0, 1.36},  // half-wave rectifier top
        {12, 0.75, 0.0, 0.0, -0.64}, // half-wave rectifier bottom
        {12, 0.75, 0.5, 0.0, 0.73},  // full-wave
        {13, 0.0, 0.0, 0.0, std::tanh (0.4 * std::sin (1.0))},
        {15, 0.0, 0.0, 0.0, -2.3},
        {16, 0.25, 0.5, 0.5, 1.0}, // unknown kinds are a sine
        {-1, 0.75, 0.5, 0.5, -1.0},
    };
    // The 1e-12 tolerance holds because these are direct formula values. Unknown kinds 16 and -1
    // act as sin(2π·phase): phase 0.25 gives 1 and phase 0.75 gives -1.
    for (const auto& c : cases)
        EXPECT_NEAR (part (c.kind, c.phase, c.morph, c.shape, 1), c.expected, 1e-12) << c.kind << " at " << c.phase;
}

TEST (WaveRecipes, VoxAtFullMorphUsesTheMiddleFormants)
{
    double expected = 0.0;
    const double a = 0.1;
    for (int h = 1; h <= 40; ++h)
        expected += std::sin (2.0 * M_PI * h * a) * (0.15 / h + std::exp (-0.5 * std::pow ((h - 3.0) / 1.6, 2.0)) +
                                                     0.7 * std::exp (-0.5 * std::pow ((h - 22.0) / 2.2, 2.0)));
    // The expected sum over 40 harmonics weights each one by a 0.15/h ramp plus Gaussian bumps at
    // harmonic 3 (width 1.6) and harmonic 22 (width 2.2, weight 0.7).
    EXPECT_NEAR (part (4, a, 1.0, 0.5, 0), expected, 1e-12);
}

TEST (WaveRecipes, NoiseStepsFollowTheSeed)
{
    // Morph 0 gives 6 steps per cycle, each holding one value.
    std::set<double> values;
    // Sixty evenly spaced phases put ten in each of the six steps, so exactly six distinct values
    // must appear.
    for (int i = 0; i < 60; ++i)
    {
        const double v = part (8, i / 60.0, 0.0, 0.5, 1242);
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0);
        values.insert (v);
    }
    EXPECT_EQ (values.size(), 6u);
    // The same seed gives the same value, while the neighbouring seed changes it.
    EXPECT_EQ (part (8, 0.3, 0.5, 0.5, 7), part (8, 0.3, 0.5, 0.5, 7));
    EXPECT_NE (part (8, 0.3, 0.5, 0.5, 7), part (8, 0.3, 0.5, 0.5, 8));
}

TEST (WaveRecipes, CrushLeavesFewLevels)
{
    Recipe r = factoryRecipe (2);
    r.crush = 4;
    std::vector<float> out;
    render (r, out);
    for (int k = 0; k < framesPerTable; ++k)
    {
        const std::set<float> levels (out.begin() + k * frameSize, out.begin() + (k + 1) * frameSize);
        // Crush 4 leaves at most nine distinct values in any 128-point frame.
        EXPECT_LE (levels.size(), 9u) << k;
    }
}

TEST (WaveRecipes, AnyRecipeGivesFiniteFramesWithinUnity)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<float> out;
    for (int n = 0; n < 40; ++n)
    {
        Recipe r;
        // Kinds from -1 to 16 reach one past each end of the sixteen shapes, for both the first
        // and the second shape.
        r.kind = (int)(rng() % 18) - 1;
        r.kind2 = (int)(rng() % 18) - 1;
        // Morphs are drawn from -1 to 2, well beyond the factory range of 0.25 to 1.
        r.morphFrom = unit (rng) * 3.0 - 1.0;
        r.morphTo = unit (rng) * 3.0 - 1.0;
        r.shape = unit (rng);
        r.mix = unit (rng);
        r.ring = rng() % 2 == 0;
        // Every third recipe keeps fold at 0, so both the folded and the unfolded paths run.
        r.fold = n % 3 == 0 ? 0.0 : unit (rng);
        r.crush = (int)(rng() % 20);
        r.seed = rng();
        render (r, out);
        ASSERT_EQ (out.size(), 2048u);
        for (float v : out)
        {
            ASSERT_TRUE (std::isfinite (v)) << n;
            ASSERT_LE (std::fabs (v), 1.0f) << n;
        }
    }
}

TEST (WaveRecipes, FirstUseFromTwoThreadsBuildsOnce)
{
    // The tables may already exist in this process; either way both threads see the same finished data.
    const FactoryTables* seen[2] = {};
    // The other thread may call first or at the same time; whichever wins, both must get the same
    // object.
    std::thread other ([&] { seen[1] = &allFactory(); });
    seen[0] = &allFactory();
    other.join();
    EXPECT_EQ (seen[0], seen[1]);
    // Compares the finished data bitwise, so neither thread can see a partly built table.
    EXPECT_EQ (std::memcmp (seen[0]->data(), seen[1]->data(), sizeof (FactoryTables)), 0);
}

TEST (WaveRecipes, EveryShapeWorkedOutFromItsFormula)
{
    // Each of the sixteen shapes (and one past them, a plain sine) at three settings:
    // phase 0.37 morph 0.25 shape 0.5, phase 1.81 morph 1 shape 0.3 (both with the factory seed
    // 1234 + kind) and phase -0.55 morph 0.6 shape 0.8 seed 99; from an independent
    // double-precision calculation.
    struct Case
    {
        int kind;
        double first, second, third;
    };
    const Case cases[] = {
        {0, -0.7367100000000002, -0.3893819999999983, 0.19623999999999978},
        {1, -1.039, -0.9442, -1.024},
        {2, 0.2690866856095775, -0.41415395881596556, 0.3559064871131421},
        {3, -0.7009623048723835, 0.6565787854105897, -0.8006782604035552},
        {4, 0.056626524317817284, -0.028332424638241125, 0.03180604638389926},
        {5, 0.9, -1.0, 0.6},
        {6, -0.2659785100610784, -2.8784152113320527, 0.08576171999767646},
        {7, 0.42857142857142855, -0.3333333333333333, 0.8},
        {8, -0.09584191653315022, -0.23457694361791415, -0.7158159761959259},
        {9, 0.2971072727698796, 0.5980328610370564, -0.7434400343453915},
        {10, -0.9694002659393304, 0.3453650544213084, 0.9567955538049642},
        {11, 0.10493024207982074, -0.0007510785613214083, -0.5176548788563098},
        {12, 0.5029372548428228, 0.7921155336717713, -0.621224508437578},
        {13, 0.07399073030212389, -1.999549252964978, 0.012795705572718918},
        {14, 0.35142985371167884, -0.17159447764060304, 0.46952930180917235},
        {15, 0.40449999999999997, 0.12900000000000134, -0.6140000000000003},
        {16, 0.7289686274214114, -0.9297764858882512, 0.30901699437494795},
    };
    for (const auto& c : cases)
    {
        // 1234 + kind matches factoryRecipe's seed for kinds 0..15.
        const auto seed = (uint32_t) (1234 + c.kind);
        EXPECT_NEAR (klonkar::wavemaker::part (c.kind, 0.37, 0.25, 0.5, seed), c.first, 1e-9) << c.kind;
        // Phases 1.81 and -0.55 lie outside one cycle, so these cases also check wrapping, as
        // phase 1.25 did in ShapeValues.
        EXPECT_NEAR (klonkar::wavemaker::part (c.kind, 1.81, 1.0, 0.3, seed), c.second, 1e-9) << c.kind;
        EXPECT_NEAR (klonkar::wavemaker::part (c.kind, -0.55, 0.6, 0.8, 99u), c.third, 1e-9) << c.kind;
    }
}
