#pragma once

// Synthetic scanned wave tables: 16 frames of one 128-sample cycle whose timbre morphs from frame to
// frame. A recipe names one of sixteen closed-form shapes, an optional second one to mix or ring with,
// and the fold and crush applied after.

#include <cstdint>
#include <vector>

namespace klonkar::wavemaker
{

constexpr int framesPerTable = 16;
constexpr int tableSize = framesPerTable * 128;

struct Recipe
{
    int32_t kind = 0;        // shape 0..15
    int32_t kind2 = -1;      // second shape, -1 for none
    double morphFrom = 0.25; // morph of frame 0
    double morphTo = 1.0;    // morph of frame 15
    double shape = 0.5;      // second control of the shape, 0..1
    double mix = 0.5;        // share of the second shape when mixing
    bool ring = false;       // multiply instead of mixing
    double fold = 0.0;       // sine fold amount, 0 = none
    int32_t crush = 0;       // amplitude levels, below 2 = none
    uint32_t seed = 1234;    // seed of the random shape
};

// The recipe of factory table j (0..15): shape j with everything else at its default.
Recipe factoryRecipe (int table);

// One sample of shape `kind` at `phase` (in cycles) with morph m and shape control s.
double part (int kind, double phase, double morph, double shape, uint32_t seed);

// Draws the 16 frames of a recipe into `out` (2048 samples), each strengthened to the lane's RMS.
void render (const Recipe& recipe, std::vector<float>& out);

} // namespace klonkar::wavemaker
