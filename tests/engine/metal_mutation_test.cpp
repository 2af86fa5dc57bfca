/*
 * Checks mutate, which derives a Mutation from an origin Material, a seed, an amount and a Lean.
 * The Mutation holds a changed material plus the knobs damping, position, hardness, drop, rattle,
 * drive, ring, ringHz and tuneRatio. All draws come from one 32-bit generator seeded from the seed
 * and are used in a fixed order: two for mode 0, three for each of modes 1 to 11, the ratio jumps
 * under Weirder, then the knobs and the chances. referenceMutate writes the same steps out in
 * double precision. The tests compare against it, against single draws, against ranges and against
 * counted chances.
 */
#include "metal/mutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace klonkar::metal;

namespace
{
// All seven leans, for the tests that loop over every one.
const Lean allLeans[] = { Lean::Any, Lean::Brighter, Lean::Darker, Lean::Shorter,
                          Lean::Longer, Lean::Weirder, Lean::Cleaner };

// The mutation's draws, computed independently: u in [0, 1) from the top 24 bits.
std::vector<float> draws (uint32_t seed, int count)
{
    std::vector<float> u;
    // The seed is mixed once, with a multiply and an add modulo 2^32, before the first draw.
    uint32_t h = seed * 2654435761u + 2654435769u;
    for (int i = 0; i < count; ++i)
    {
        // Each draw advances the state by a linear congruential step that wraps modulo 2^32.
        h = h * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1) that a float holds exactly.
        u.push_back ((float) (h >> 8) / 16777216.0f);
    }
    return u;
}

// What a lean adds to damping: +0.3 for Shorter, -0.2 for Longer and nothing for the rest.
float dampBias (Lean l) { return l == Lean::Shorter ? 0.3f : (l == Lean::Longer ? -0.2f : 0.0f); }
// What a lean adds to hardness: +0.15 for Brighter and -0.4 for Darker.
float hardBias (Lean l) { return l == Lean::Brighter ? 0.15f : (l == Lean::Darker ? -0.4f : 0.0f); }

void expectSame (const Mutation& a, const Mutation& b)
{
    // Materials are compared byte for byte and knobs by exact equality.
    EXPECT_EQ (0, std::memcmp (&a.material, &b.material, sizeof (Material)));
    EXPECT_EQ (a.damping, b.damping);
    EXPECT_EQ (a.position, b.position);
    EXPECT_EQ (a.drop, b.drop);
    EXPECT_EQ (a.rattle, b.rattle);
    EXPECT_EQ (a.drive, b.drive);
    EXPECT_EQ (a.ring, b.ring);
    EXPECT_EQ (a.ringHz, b.ringHz);
    EXPECT_EQ (a.hardness, b.hardness);
    EXPECT_EQ (a.tuneRatio, b.tuneRatio);
}
} // namespace

TEST (MetalMutation, SameInputsGiveTheSameMutation)
{
    const Material origin = material (MaterialId::Scrap, 9);
    for (const Lean lean : allLeans)
        for (const float amount : { 0.0f, 0.4f, 1.0f })
            expectSame (mutate (origin, 12345u, amount, lean), mutate (origin, 12345u, amount, lean));

    const auto a = mutate (origin, 3u, 0.8f, Lean::Any);
    const auto b = mutate (origin, 5u, 0.8f, Lean::Any);
    // At amount 0.8, seeds 3 and 5 must move mode 4 differently.
    EXPECT_NE (a.material.ratio[4], b.material.ratio[4]);
}

TEST (MetalMutation, AmountZeroLeavesTheMaterialAndCentresTheKnobs)
{
    Material origin = material (MaterialId::Pipe, 1);
    origin.baseHz = 321.0f;
    origin.baseDecay = 1.7f;
    origin.decay[7] = 2.0f; // clamped to 1.5
    origin.decay[8] = 0.01f; // clamped to 0.03
    origin.gain[3] = 0.5f;
    origin.gain[4] = 0.0f;

    // Weirder is left out because it jumps one ratio even at amount 0.
    for (const Lean lean : { Lean::Any, Lean::Brighter, Lean::Darker, Lean::Shorter, Lean::Longer, Lean::Cleaner })
    {
        const Mutation m = mutate (origin, 77u, 0.0f, lean);
        for (int k = 0; k < numModes; ++k)
        {
            // At amount 0 every change is multiplied by zero, so the ratios return within a
            // relative 2e-6.
            EXPECT_NEAR (m.material.ratio[k], origin.ratio[k], 2e-6f * origin.ratio[k]) << (int) lean << " " << k;
            // Decays are still clamped to 0.03..1.5 even when nothing else changes them.
            EXPECT_EQ (m.material.decay[k], std::clamp (origin.decay[k], 0.03f, 1.5f));
            // Pipe's largest gain is 1, so dividing by the loudest gain leaves every gain as it
            // was, including the edited 0.5 and 0.
            EXPECT_EQ (m.material.gain[k], origin.gain[k]);
        }
        EXPECT_EQ (m.material.baseHz, 321.0f);
        EXPECT_EQ (m.material.baseDecay, 1.7f);
        // The knobs sit at their centres, 0.3 for damping and 0.8 for hardness, moved only by the
        // lean's bias.
        EXPECT_FLOAT_EQ (m.damping, 0.3f + dampBias (lean));
        EXPECT_EQ (m.position, 0.5f);
        EXPECT_FLOAT_EQ (m.hardness, 0.8f + hardBias (lean));
        EXPECT_EQ (m.drop, 0.0f);
        EXPECT_EQ (m.rattle, 0.0f);
        EXPECT_EQ (m.drive, 0.0f);
        EXPECT_EQ (m.ring, 0.0f);
        // ringHz keeps 440 because only Weirder draws a ring.
        EXPECT_EQ (m.ringHz, 440.0f);
        EXPECT_EQ (m.tuneRatio, 1.0f);
    }
}

TEST (MetalMutation, WeirderAtAmountZeroStillJumpsOneRatio)
{
    const Material origin = material (MaterialId::Bar, 1);
    const float jumps[] = { 1.4142f, 1.618f, 0.7071f, 2.7183f, 1.0595f };

    for (uint32_t seed = 1; seed < 200; seed += 2)
    {
        const Mutation m = mutate (origin, seed, 0.0f, Lean::Weirder);
        // Modes 1 to 11 are compared as sets, because sorting after a jump can reorder them.
        std::vector<float> before (origin.ratio + 1, origin.ratio + numModes);
        std::vector<float> after (m.material.ratio + 1, m.material.ratio + numModes);

        int moved = 0;
        // Counts the original ratios that no longer appear among the new ones.
        for (const float r : before)
            if (std::none_of (after.begin(), after.end(), [r] (float a) { return std::fabs (a - r) < 1e-4f * r; }))
                ++moved;
        // A jump onto a neighbour may be lifted by the rising rule, so one or, rarely, two differ.
        EXPECT_GE (moved, 1) << seed;
        EXPECT_LE (moved, 2) << seed;

        // At least one new ratio must be an old one times a jump factor.
        bool found = false;
        for (const float a : after)
            for (const float r : before)
                for (const float j : jumps)
                    found = found || std::fabs (a - r * j) < 1e-4f * a;
        EXPECT_TRUE (found) << seed;
    }
}

TEST (MetalMutation, KnobDrawsAreExact)
{
    const Material origin = material (MaterialId::Plate, 1);

    for (const uint32_t seed : { 1u, 12345u, 0xfffffffdu })
    {
        for (const Lean lean : { Lean::Any, Lean::Shorter, Lean::Darker })
        {
            const float a = 0.7f;
            const Mutation m = mutate (origin, seed, a, lean);
            // Mode 0 takes two draws, modes 1..11 three each: the knobs start at draw 35.
            const auto u = draws (seed, 45);
            // Maps a draw to [-1, 1).
            auto v = [&] (int i) { return 2.0f * u[(size_t) i] - 1.0f; };

            EXPECT_EQ (m.damping, std::clamp (0.3f + v (35) * 0.3f * a + dampBias (lean), 0.0f, 1.0f));
            EXPECT_EQ (m.position, std::clamp (0.5f + 0.4f * a * v (36), 0.02f, 0.98f));
            EXPECT_EQ (m.hardness, std::clamp (0.8f + v (37) * 0.3f * a + hardBias (lean), 0.0f, 1.0f));

            // Drop, rattle and drive each take one draw for the chance and a second only when the
            // chance hits, so the index moves on by one or two.
            int next = 38;
            const float drop = u[(size_t) next++] < 0.35f * a ? 2.0f + 12.0f * a * u[(size_t) next++] : 0.0f;
            EXPECT_EQ (m.drop, drop);
            const float rattle = u[(size_t) next++] < 0.3f * a ? 0.3f + 0.6f * u[(size_t) next++] : 0.0f;
            EXPECT_EQ (m.rattle, rattle);
            const float drive = u[(size_t) next++] < 0.3f * a ? 0.2f + 0.7f * u[(size_t) next++] * a : 0.0f;
            EXPECT_EQ (m.drive, drive);
            // Outside Weirder there is no ring and no transposition.
            EXPECT_EQ (m.ring, 0.0f);
            EXPECT_EQ (m.tuneRatio, 1.0f);
        }
    }
}

TEST (MetalMutation, FirstModeDrawsAreExact)
{
    const Material origin = material (MaterialId::Bar, 1);
    const uint32_t seed = 2021u;
    const float a = 0.9f;
    const auto u = draws (seed, 3);
    // With Shorter's decay bias of -0.9 and v from the first draw, the exponent is (0.6 v - 0.9) *
    // 0.9, and the result is clamped to 0.03..1.5 afterwards.
    const float d = std::clamp (origin.decay[0] * std::exp ((0.6f * (2.0f * u[0] - 1.0f) - 0.9f) * a), 0.03f, 1.5f);
    const Mutation m = mutate (origin, seed, a, Lean::Shorter);
    EXPECT_EQ (m.material.decay[0], d);
    EXPECT_EQ (m.material.ratio[0], 1.0f);
}

TEST (MetalMutation, ResultsStayInTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Material odd = material (MaterialId::Bell, 1);
    odd.ratio[3] = nan; // a damaged material must still sort and come out usable
    // Besides the NaN, one ratio is negative and one lies below 1.
    odd.ratio[5] = -1.0f;
    odd.ratio[7] = 0.2f;

    const Material origins[] = { material (MaterialId::Bar, 1), material (MaterialId::Scrap, 4), odd };

    for (const auto& origin : origins)
    {
        for (const Lean lean : allLeans)
        {
            for (uint32_t seed = 1; seed < 120; seed += 2)
            {
                // Odd seeds from 1 to 119, taken modulo 11, give every amount from 0 to 1 in steps
                // of 0.1.
                const float amount = (float) (seed % 11) / 10.0f;
                const Mutation m = mutate (origin, seed, amount, lean);
                const Material& r = m.material;

                EXPECT_EQ (r.ratio[0], 1.0f);
                float loudest = 0.0f;
                for (int k = 0; k < numModes; ++k)
                {
                    ASSERT_TRUE (std::isfinite (r.ratio[k])) << (int) lean << " " << seed << " " << k;
                    if (k >= 2)
                        ASSERT_GE (r.ratio[k], r.ratio[k - 1] * 1.003f * 0.99999f);
                    ASSERT_GE (r.decay[k], 0.03f);
                    ASSERT_LE (r.decay[k], 1.5f);
                    ASSERT_LE (r.gain[k], 1.0f);
                    loudest = std::max (loudest, r.gain[k]);
                }
                // Gains are divided by the loudest one, so one of them is 1.
                EXPECT_FLOAT_EQ (loudest, 1.0f);

                EXPECT_GE (m.damping, 0.0f);
                EXPECT_LE (m.damping, 1.0f);
                EXPECT_GE (m.position, 0.02f);
                EXPECT_LE (m.position, 0.98f);
                EXPECT_GE (m.hardness, 0.0f);
                EXPECT_LE (m.hardness, 1.0f);
                EXPECT_GE (m.drop, 0.0f);
                EXPECT_LE (m.drop, 14.0f);

                // tuneRatio must be a whole number of semitones, at most an octave up or down.
                const double semis = 12.0 * std::log2 (m.tuneRatio);
                EXPECT_NEAR (semis, std::round (semis), 1e-4);
                EXPECT_LE (std::fabs (semis), 12.0001);
                if (lean != Lean::Weirder)
                {
                    EXPECT_EQ (m.ring, 0.0f);
                    EXPECT_EQ (m.tuneRatio, 1.0f);
                }
                // Cleaner draws no chances, so drop, rattle and drive stay at 0.
                if (lean == Lean::Cleaner)
                {
                    EXPECT_EQ (m.drop, 0.0f);
                    EXPECT_EQ (m.rattle, 0.0f);
                    EXPECT_EQ (m.drive, 0.0f);
                }
            }
        }
    }
}

TEST (MetalMutation, CleanerPullsRatiosToWholeNumbers)
{
    const Material origin = material (MaterialId::Bar, 1);
    for (uint32_t seed = 1; seed < 40; seed += 2)
    {
        // At amount 1, Cleaner replaces each ratio's logarithm with that of its rounded value,
        // which gives whole numbers.
        const Mutation m = mutate (origin, seed, 1.0f, Lean::Cleaner);
        for (int k = 0; k < numModes; ++k)
            EXPECT_NEAR (m.material.ratio[k], std::round (m.material.ratio[k]), 1e-4f * m.material.ratio[k]) << k;
    }
}

TEST (MetalMutation, LeansPushTheirWay)
{
    Material origin = material (MaterialId::Plate, 1);
    for (auto& g : origin.gain)
        g = 0.2f; // room to grow without reaching the cap of 1
    for (uint32_t seed = 1; seed < 40; seed += 2)
    {
        // The same seed draws the same numbers: only the bias differs.
        const Mutation bright = mutate (origin, seed, 1.0f, Lean::Brighter);
        const Mutation dark = mutate (origin, seed, 1.0f, Lean::Darker);
        // Tilt multiplies gain k by exp((k / 11 - 0.3) * tilt). Brighter's 0.8 adds 0.56 to mode
        // 11's exponent and subtracts 0.24 from mode 0's, and Darker does the opposite. The shared
        // division by the loudest gain cancels out in this ratio.
        EXPECT_GT (bright.material.gain[11] / bright.material.gain[0], dark.material.gain[11] / dark.material.gain[0]);
        EXPECT_GT (bright.hardness, dark.hardness);

        const Mutation shorter = mutate (origin, seed, 1.0f, Lean::Shorter);
        const Mutation longer = mutate (origin, seed, 1.0f, Lean::Longer);
        // At amount 1 the decay exponents differ by the two biases, -0.9 against +0.9.
        EXPECT_LT (shorter.material.decay[0], longer.material.decay[0]);
        EXPECT_GT (shorter.damping, longer.damping);
    }
}

TEST (MetalMutation, WeirderChancesAtAmountZero)
{
    const Material origin = material (MaterialId::Bar, 1);
    int drops = 0, rattles = 0, drives = 0, rings = 0, tunes = 0;
    const int runs = 4000;

    for (int i = 0; i < runs; ++i)
    {
        const Mutation m = mutate (origin, (uint32_t) (2 * i + 1), 0.0f, Lean::Weirder);
        drops += m.drop > 0.0f;
        rattles += m.rattle > 0.0f;
        drives += m.drive > 0.0f;
        rings += m.ring > 0.0f;
        tunes += m.tuneRatio != 1.0f;
        if (m.drop > 0.0f)
            EXPECT_EQ (m.drop, 2.0f);
        if (m.drive > 0.0f)
            EXPECT_EQ (m.drive, 0.2f);
    }

    // Weirder adds 0.3 to the drop and rattle chances and 0.35 to the drive chance; these are
    // their whole chances at amount 0.
    EXPECT_NEAR (drops / (double) runs, 0.3, 0.03);
    EXPECT_NEAR (rattles / (double) runs, 0.3, 0.03);
    EXPECT_NEAR (drives / (double) runs, 0.35, 0.03);
    // The ring chance of 0.6 and the transposition chance of 0.5 do not depend on the amount.
    EXPECT_NEAR (rings / (double) runs, 0.6, 0.03);
    EXPECT_NEAR (tunes / (double) runs, 0.5 * 24.0 / 25.0, 0.03); // one of 25 steps is no transposition
}

namespace
{
// The whole mutation written out from its description, in double precision, for comparison.
Mutation referenceMutate (const Material& origin, uint32_t seed, float amount, Lean lean)
{
    // Starts from a copy of the origin, so the base frequency and base decay pass through
    // unchanged.
    Mutation m;
    m.material = origin;
    // The amount is clamped to 0..1 before use.
    const double a = std::clamp ((double) amount, 0.0, 1.0);
    // How far ratios may move: 0.45 for Weirder, 0.04 for Cleaner and 0.18 otherwise.
    const double spread = lean == Lean::Weirder ? 0.45 : (lean == Lean::Cleaner ? 0.04 : 0.18);
    // Shorter and Longer shift every decay exponent by -0.9 and +0.9; Brighter and Darker tilt the
    // gains by +0.8 and -0.8.
    const double decayBias = lean == Lean::Shorter ? -0.9 : (lean == Lean::Longer ? 0.9 : 0.0);
    const double tilt = lean == Lean::Brighter ? 0.8 : (lean == Lean::Darker ? -0.8 : 0.0);

    // The same seeding and steps as draws above.
    uint32_t h = seed * 2654435761u + 2654435769u;
    const auto u = [&h]
    {
        h = h * 1664525u + 1013904223u;
        return (double) (h >> 8) / 16777216.0;
    };
    const auto v = [&u] { return 2.0 * u() - 1.0; };

    struct Md
    {
        double ratio, decay, gain;
    };
    std::vector<Md> modes;
    for (int k = 0; k < numModes; ++k)
    {
        double r = origin.ratio[k], d = origin.decay[k], g = origin.gain[k];
        // Mode 0 keeps its ratio and skips that draw, which is why it takes only two draws.
        if (k >= 1)
        {
            // The ratio spread widens with the mode: its factor runs from 0.5 + 1/24, about 0.54,
            // at mode 1 to 0.5 + 11/24, about 0.96, at mode 11.
            r *= std::exp ((0.5 + k / 24.0) * v() * spread * a);
            if (lean == Lean::Cleaner)
                r = std::exp (a * std::log (std::round (r)) + (1.0 - a) * std::log (r));
        }
        d = std::clamp (d * std::exp ((0.6 * v() + decayBias) * a), 0.03, 1.5);
        // Gains are capped at 1 before the later normalisation.
        g = std::min (g * std::exp ((0.7 * v() + (k / 11.0 - 0.3) * tilt) * a), 1.0);
        modes.push_back ({ r, d, g });
    }

    if (lean == Lean::Weirder)
    {
        const double factors[] = { 1.4142, 1.618, 0.7071, 2.7183, 1.0595 };
        // (int)(3a) + 1 jumps: one at amount 0, two at 0.35 because 1.05 truncates to 1, and four
        // at amount 1.
        for (int t = 0; t < (int) (3.0 * a) + 1; ++t)
        {
            // 11 u stays below 11, so the index runs from 1 to 11 and mode 0 is never jumped.
            Md& md = modes[(size_t) (1 + (int) (11.0 * u()))];
            md.ratio *= factors[(int) (5.0 * u())];
            // A jumped mode's gain is raised to at least a drawn value from 0.4 to 0.9.
            md.gain = std::max (md.gain, 0.4 + 0.5 * u());
        }
    }

    // Only modes 1 to 11 are sorted by ratio, and stable_sort keeps equal ratios in their order.
    std::stable_sort (modes.begin() + 1, modes.end(), [] (const Md& x, const Md& y) { return x.ratio < y.ratio; });
    for (size_t k = 1; k < modes.size(); ++k)
        modes[k].ratio = std::max (modes[k - 1].ratio * 1.003, modes[k].ratio);

    // The 1e-6 floor keeps the division finite when every gain is 0.
    double G = 1e-6;
    for (const auto& md : modes)
        G = std::max (G, md.gain);
    for (int k = 0; k < numModes; ++k)
    {
        m.material.ratio[k] = (float) modes[(size_t) k].ratio;
        m.material.decay[k] = (float) modes[(size_t) k].decay;
        m.material.gain[k] = (float) (modes[(size_t) k].gain / G);
    }
    // Mode 0's ratio is set to 1 after the sort and the lift, whatever the origin held.
    m.material.ratio[0] = 1.0f;

    const double dampBias = lean == Lean::Shorter ? 0.3 : (lean == Lean::Longer ? -0.2 : 0.0);
    const double hardBias = lean == Lean::Brighter ? 0.15 : (lean == Lean::Darker ? -0.4 : 0.0);
    m.damping = (float) std::clamp (0.3 + v() * 0.3 * a + dampBias, 0.0, 1.0);
    m.position = (float) std::clamp (0.5 + 0.4 * a * v(), 0.02, 0.98);
    m.hardness = (float) std::clamp (0.8 + v() * 0.3 * a + hardBias, 0.0, 1.0);
    // Cleaner stops before the chance draws.
    if (lean == Lean::Cleaner)
        return m;

    const double w = lean == Lean::Weirder ? 0.3 : 0.0;
    // w raises the drop and rattle chances by 0.3 under Weirder.
    if (u() < 0.35 * a + w)
        m.drop = (float) (2.0 + 12.0 * a * u());
    if (u() < 0.3 * a + w)
        m.rattle = (float) (0.3 + 0.6 * u());
    if (u() < 0.3 * a + (lean == Lean::Weirder ? 0.35 : 0.0))
        m.drive = (float) (0.2 + 0.7 * u() * a);
    if (lean == Lean::Weirder)
    {
        if (u() < 0.6)
        {
            m.ring = (float) (0.25 + 0.5 * u());
            // This draw is held in its own variable so the two draws happen in a set order; the
            // order in which C++ evaluates the operands of a product is unspecified.
            const double u2 = u();
            m.ringHz = (float) (80.0 + 1400.0 * u2 * u());
        }
        if (u() < 0.5)
            m.tuneRatio = (float) std::pow (2.0, ((int) (25.0 * u()) - 12) / 12.0);
    }
    return m;
}
} // namespace

TEST (MetalMutation, EveryFieldWorkedOutFromTheDescription)
{
    Material origin;
    const float ratios[] = { 1.0f, 2.3f, 3.9f, 5.2f, 6.8f, 8.1f, 9.7f, 11.4f, 13.0f, 14.9f, 16.3f, 18.2f };
    const float decays[] = { 0.9f, 0.8f, 0.6f, 0.55f, 0.5f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f };
    // Mode 2 has a gain of zero, and the loudest gain is 1.
    const float gains[] = { 1.0f, 0.8f, 0.0f, 0.6f, 0.5f, 0.45f, 0.4f, 0.3f, 0.3f, 0.2f, 0.15f, 0.1f };
    for (int k = 0; k < numModes; ++k)
    {
        origin.ratio[k] = ratios[k];
        origin.decay[k] = decays[k];
        origin.gain[k] = gains[k];
    }
    origin.baseHz = 210.0f;
    origin.baseDecay = 1.2f;

    // A relative tolerance of 2e-5, which becomes absolute for values below 1.
    const auto near = [] (float got, float want) { return std::abs (got - want) <= 2e-5f * std::max (1.0f, std::abs (want)); };

    // The seeds include the largest 32-bit value.
    for (const uint32_t seed : { 3u, 777u, 0x9E3779B1u, 0xFFFFFFFFu })
        for (const Lean lean : allLeans)
            for (const float a : { 0.0f, 0.35f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << "seed " << seed << " lean " << (int) lean << " amount " << a);
                const Mutation got = mutate (origin, seed, a, lean);
                const Mutation want = referenceMutate (origin, seed, a, lean);
                for (int k = 0; k < numModes; ++k)
                {
                    EXPECT_PRED2 (near, got.material.ratio[k], want.material.ratio[k]) << "ratio " << k;
                    EXPECT_PRED2 (near, got.material.decay[k], want.material.decay[k]) << "decay " << k;
                    EXPECT_PRED2 (near, got.material.gain[k], want.material.gain[k]) << "gain " << k;
                }
                // The base frequency and base decay must pass through exactly.
                EXPECT_EQ (got.material.baseHz, 210.0f);
                EXPECT_EQ (got.material.baseDecay, 1.2f);
                EXPECT_PRED2 (near, got.damping, want.damping);
                EXPECT_PRED2 (near, got.position, want.position);
                EXPECT_PRED2 (near, got.hardness, want.hardness);
                EXPECT_PRED2 (near, got.drop, want.drop);
                EXPECT_PRED2 (near, got.rattle, want.rattle);
                EXPECT_PRED2 (near, got.drive, want.drive);
                EXPECT_PRED2 (near, got.ring, want.ring);
                EXPECT_PRED2 (near, got.ringHz, want.ringHz);
                EXPECT_PRED2 (near, got.tuneRatio, want.tuneRatio);
            }
}
