/*
 * Checks material, which builds a Material from an id and a seed. Bar, Plate, Pipe and Bell take
 * their ratios from fixed tables, with decay (k + 1) to the power -power for mode k and gain 1 for
 * every mode, whatever the seed. Scrap, and ids 5, 6, 100 and -1 alike, draw ratios and decays
 * from the seed. Every result checked has zero base frequency and base decay.
 */
#include "metal/material.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace klonkar::metal;

namespace
{
// The expected ratios and decay exponent of one built-in material.
struct Table
{
    MaterialId id;
    float ratios[numModes];
    double power;
};

const Table tables[] = {
    { MaterialId::Bar, { 1, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f, 31.87f, 43.6619f, 59.8168f, 81.949f, 112.27f }, 0.35 },
    { MaterialId::Plate, { 1, 1.594f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.5f, 3.74f, 4.06f, 4.57f, 5.13f }, 0.25 },
    { MaterialId::Pipe, { 1, 2.32f, 4.25f, 6.63f, 9.38f, 12.48f, 15.9f, 19.6f, 26.852f, 36.7872f, 50.3985f, 69.046f }, 0.15 },
    { MaterialId::Bell, { 0.5f, 1, 1.183f, 1.506f, 2, 2.514f, 2.662f, 3.011f, 4.166f, 5.433f, 6.796f, 8.215f }, 0.1 },
};
} // namespace

TEST (MetalMaterial, BuiltInTablesAreExact)
{
    for (const auto& t : tables)
    {
        for (const uint32_t seed : { 1u, 99u })
        {
            const Material m = material (t.id, seed);

            for (int k = 0; k < numModes; ++k)
            {
                EXPECT_EQ (m.ratio[k], t.ratios[k]) << (int) t.id << " mode " << k;
                // For Bar, mode 1 gets 2^-0.35, about 0.785.
                EXPECT_EQ (m.decay[k], (float) std::pow (k + 1.0, -t.power)) << (int) t.id << " mode " << k;
                EXPECT_EQ (m.gain[k], 1.0f);
            }

            // Mode 0's decay is 1^-power = 1 for every material.
            EXPECT_EQ (m.decay[0], 1.0f);
            EXPECT_EQ (m.baseHz, 0.0f);
            EXPECT_EQ (m.baseDecay, 0.0f);
        }
    }
}

// From mode 8 on, Bar and Pipe ratios grow by 1.37 per mode: Bar's 31.87 * 1.37 is about 43.66.
TEST (MetalMaterial, BarAndPipeContinueByTheSameFactor)
{
    for (const auto id : { MaterialId::Bar, MaterialId::Pipe })
    {
        const Material m = material (id, 1);
        for (int k = 8; k < numModes; ++k)
            EXPECT_NEAR (m.ratio[k] / m.ratio[k - 1], 1.37f, 1e-4f);
    }
}

TEST (MetalMaterial, ScrapForASeedIsExact)
{
    // Exact values for seeds 1 and 12345 pin down the seeded draws, so any change to how Scrap
    // draws fails here.
    const float ratios1[numModes] = { 1.0f, 1.21801007f, 2.44914818f, 3.97973418f, 4.86992264f, 5.8718338f,
                                      10.0730629f, 14.5207205f, 28.3270874f, 56.2735748f, 90.5654755f, 163.178741f };
    const float decays1[numModes] = { 1.0f, 0.67165792f, 0.847073257f, 0.81694603f, 0.571139455f, 0.638870001f,
                                      0.613248646f, 0.41726765f, 0.654050469f, 0.577935457f, 0.5137555f, 0.617583811f };
    const float ratios12345[numModes] = { 1.0f, 1.64942682f, 2.30469227f, 3.68380547f, 7.31288576f, 12.4998484f,
                                          24.7625618f, 33.5795937f, 41.1760979f, 52.7976723f, 96.9266968f, 178.935181f };
    const float decays12345[numModes] = { 1.0f, 0.353082389f, 0.908603549f, 0.295671821f, 0.822635055f, 0.602813542f,
                                          0.896777749f, 0.478888899f, 0.779356778f, 0.323884547f, 0.39487201f, 0.520422935f };

    const Material a = material (MaterialId::Scrap, 1);
    const Material b = material (MaterialId::Scrap, 12345);

    for (int k = 0; k < numModes; ++k)
    {
        EXPECT_EQ (a.ratio[k], ratios1[k]) << k;
        EXPECT_EQ (a.decay[k], decays1[k]) << k;
        EXPECT_EQ (b.ratio[k], ratios12345[k]) << k;
        EXPECT_EQ (b.decay[k], decays12345[k]) << k;
        EXPECT_EQ (a.gain[k], 1.0f);
    }

    EXPECT_EQ (a.baseHz, 0.0f);
    EXPECT_EQ (a.baseDecay, 0.0f);
}

TEST (MetalMaterial, EveryOtherIdIsTheSeededScrap)
{
    // The seeds include 0 and the largest 32-bit value.
    for (const uint32_t seed : { 0u, 1u, 7u, 0xffffffffu })
    {
        const Material scrap = material (MaterialId::Scrap, seed);

        // Ids 5 and 6 and the out-of-range 100 and -1 all give the Scrap material for the same
        // seed.
        for (const int id : { 5, 6, 100, -1 })
        {
            const Material m = material ((MaterialId) id, seed);
            for (int k = 0; k < numModes; ++k)
            {
                EXPECT_EQ (m.ratio[k], scrap.ratio[k]);
                EXPECT_EQ (m.decay[k], scrap.decay[k]);
            }
        }

        // Ratios rise by 1.18 to 2.08 per mode, decays stay within 0.25..1.
        for (int k = 1; k < numModes; ++k)
        {
            const float step = scrap.ratio[k] / scrap.ratio[k - 1];
            // The bounds carry a little slack below 1.18 and above 2.08.
            EXPECT_GE (step, 1.179f);
            EXPECT_LT (step, 2.081f);
            EXPECT_GE (scrap.decay[k], 0.25f);
            EXPECT_LT (scrap.decay[k], 1.0f);
        }
    }

    // Seeds 2 and 3 must give different values for mode 5.
    const Material a = material (MaterialId::Scrap, 2);
    const Material b = material (MaterialId::Scrap, 3);
    EXPECT_NE (a.ratio[5], b.ratio[5]);
}
