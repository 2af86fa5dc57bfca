/*
 * Builds all 95 single-cycle waves in the constructor, then answers name and parameter queries
 * from the same tables. Each index takes a designed spectrum when designedSpectrum supplies one;
 * otherwise it uses a formula from its family. The wave is drawn in double precision, shifted to
 * zero mean, scaled to unit peak and stored as floats. Families occupy consecutive index ranges
 * starting at kFamilies[].first. A wave's offset n inside its range sets its harmonic count, duty
 * or blend.
 */
#include "orvalis/wave_bank.h"

#include "orvalis/designed_spectra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvalis::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

enum Family
{
    sine,
    saw,
    square,
    pulse,
    triSaw,
    organ,
    spectrum,
    numFamilies
};

struct FamilyEntry
{
    int first;
    const char* name;
};

// Each range runs from its first index up to the next family's first minus one: sine 0, saw 1..15,
// square 16..30, pulse 31..45, tri-saw 46..60, organ 61..75, spectrum 76..94. Entries must stay in
// ascending order for familyOf.
constexpr FamilyEntry kFamilies[numFamilies] = {{0, "SINE"},     {1, "SAW"},    {16, "SQUARE"},  {31, "PULSE"},
                                                {46, "TRI-SAW"}, {61, "ORGAN"}, {76, "SPECTRUM"}};

constexpr const char* kGroupNames[] = {"SOFT", "BRIGHT", "METAL", "EXPERIMENT"};

struct Designed
{
    int32_t index;
    int32_t group;
    int32_t number;
};

constexpr int soft = 0, bright = 1, metal = 2, experiment = 3;

// In this file it is read only for names and parameters; the drawn shape comes from
// designedSpectrum. Numbers count from 1 within each group.
constexpr Designed kDesigned[] = {
    {1, bright, 1},      {2, bright, 2},      {3, bright, 3},      {4, bright, 4},       {5, bright, 5},
    {6, bright, 6},      {7, bright, 7},      {8, bright, 8},      {9, bright, 9},       {11, bright, 10},
    {16, metal, 1},      {18, metal, 2},      {19, metal, 3},      {21, metal, 4},       {23, metal, 5},
    {24, metal, 6},      {25, metal, 7},      {27, metal, 8},      {29, metal, 9},       {37, experiment, 1},
    {39, experiment, 2}, {40, experiment, 3}, {42, experiment, 4}, {43, experiment, 5},  {44, experiment, 6},
    {45, experiment, 7}, {76, experiment, 8}, {79, experiment, 9}, {81, experiment, 10}, {83, experiment, 11},
    {46, soft, 1},       {47, soft, 2},       {48, soft, 3},       {49, soft, 4},        {51, soft, 5},
    {53, soft, 6},       {54, soft, 7},       {56, soft, 8},       {59, soft, 9},        {60, soft, 10},
    {64, soft, 11},      {67, soft, 12},      {68, soft, 13},
};

static_assert (sizeof (kDesigned) / sizeof (kDesigned[0]) == 43);

const Designed* designedAt (int index)
{
    for (const auto& d : kDesigned)
        if (d.index == index)
            return &d;
    return nullptr;
}

int familyOf (int index)
{
    // Keeps the last family whose first index is not above index, so a negative index stays in
    // sine and anything from 76 up lands in spectrum.
    int family = 0;
    for (int f = 0; f < numFamilies; ++f)
        if (kFamilies[f].first <= index)
            family = f;
    return family;
}

bool inBank (int index)
{
    return index >= 0 && index < WaveBank::numWaves;
}

// Sixteen partials of seeded amplitude and phase; the seed is the index, so every bank draws the same waves.
void drawSpectrumFamily (int index, double* x)
{
    // Seeded from the index alone, so the same wave comes out on every build. draw() advances a
    // 32-bit multiply-add state and scales its top 24 bits into [0, 1).
    uint32_t state = ((uint32_t)index * 0x9E3779B1u) ^ 0x9E3779B9u;
    auto draw = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) * (1.0 / 16777216.0);
    };

    for (int k = 0; k < WaveBank::waveSize; ++k)
        x[k] = 0.0;

    for (int h = 1; h <= 16; ++h)
    {
        // Two draws per harmonic, in a fixed order: an amplitude shrinking with 1/sqrt(h), then a
        // coin toss between sine and cosine phase.
        const double amplitude = draw() / std::sqrt ((double)h);
        const bool useCosine = draw() < 0.5;
        for (int k = 0; k < WaveBank::waveSize; ++k)
        {
            const double angle = h * 2.0 * pi * k / WaveBank::waveSize;
            x[k] += amplitude * (useCosine ? std::cos (angle) : std::sin (angle));
        }
    }
}

void drawFamily (int index, double* x)
{
    const int family = familyOf (index);
    // Offset inside the family: index 5 is saw with n = 4, so harmonics 1..6 are summed.
    const int n = index - kFamilies[family].first;

    if (family == spectrum)
    {
        drawSpectrumFamily (index, x);
        return;
    }

    for (int k = 0; k < WaveBank::waveSize; ++k)
    {
        const double u = (double)k / WaveBank::waveSize;
        const double v = 2.0 * pi * k / WaveBank::waveSize;
        double value = 0.0;

        switch (family)
        {
        case sine:
            value = std::sin (v);
            break;
        case saw:
            for (int h = 1; h <= n + 2; ++h)
                value += std::sin (h * v) / h;
            break;
        // Odd harmonics only; index 18 gives n = 2 and sums harmonics 1, 3, 5 and 7.
        case square:
            for (int h = 1; h <= 2 * n + 3; h += 2)
                value += std::sin (h * v) / h;
            break;
        case pulse:
            // Duty of (n + 1)/32: index 31 is high for 4 of 128 points, and the later mean removal
            // centres it.
            value = u < (n + 1) / 32.0 ? 1.0 : 0.0;
            break;
        case triSaw:
        {
            // Triangle from -1 at u = 0 up to 1 at u = 0.5 and back down. n = 7 blends it evenly
            // with the saw, and index 60 (n = 14) is a pure saw.
            const double tri = u < 0.5 ? 4.0 * u - 1.0 : 3.0 - 4.0 * u;
            const double sawValue = 2.0 * u - 1.0;
            value = tri * (1.0 - n / 14.0) + sawValue * n / 14.0;
            break;
        }
        case organ:
            // Fundamental plus a 0.7 partial at harmonic n + 2, starting from the second harmonic
            // at index 61.
            value = std::sin (v) + 0.7 * std::sin ((n + 2) * v);
            break;
        default:
            break;
        }
        x[k] = value;
    }
}

void drawSpectrum (const Spectrum& sp, double* x)
{
    for (int k = 0; k < WaveBank::waveSize; ++k)
    {
        const double v = 2.0 * pi * k / WaveBank::waveSize;
        double value = 0.0;
        for (int h = 1; h <= Spectrum::maxHarmonic; ++h)
        {
            // Element 0 of each array is never read, so no DC term is drawn. Zero entries skip
            // their trig calls.
            const double s = sp.sine[(size_t)h];
            const double c = sp.cosine[(size_t)h];
            if (s != 0.0)
                value += s * std::sin (h * v);
            if (c != 0.0)
                value += c * std::cos (h * v);
        }
        x[k] = value;
    }
}

} // namespace

WaveBank::WaveBank()
{
    for (int i = 0; i < numWaves; ++i)
    {
        double x[waveSize];
        Spectrum sp;
        if (designedSpectrum (i, sp))
            drawSpectrum (sp, x);
        else
            drawFamily (i, x);

        double mean = 0.0;
        for (double v : x)
            mean += v;
        mean /= waveSize;

        // The peak is found after the mean is removed, so the largest excursion maps to exactly
        // ±1. An all-zero cycle has no peak and is stored as zeros.
        double peak = 0.0;
        for (double& v : x)
        {
            v -= mean;
            peak = std::max (peak, std::fabs (v));
        }

        auto& out = waves[(size_t)i];
        for (int k = 0; k < waveSize; ++k)
            out[(size_t)k] = (float)(peak > 0.0 ? x[k] / peak : x[k]);
    }
}

const char* WaveBank::familyName (int index)
{
    // Tested before inBank because noiseIndex lies one past the last table.
    if (index == noiseIndex)
        return "NOISE";
    if (!inBank (index))
        return "?";
    if (const auto* d = designedAt (index))
        return kGroupNames[d->group];
    return kFamilies[familyOf (index)].name;
}

int WaveBank::familyParameter (int index)
{
    if (!inBank (index))
        return 0;
    if (const auto* d = designedAt (index))
        return d->number;

    const int family = familyOf (index);
    const int n = index - kFamilies[family].first;
    // Returns the count the drawing used: the top saw or square harmonic, the pulse duty in 32nds,
    // or the organ's upper harmonic. Tri-saw and spectrum give the bare offset, and sine gives 0.
    switch (family)
    {
    case saw:
        return n + 2;
    case square:
        return 2 * n + 3;
    case pulse:
        return n + 1;
    case organ:
        return n + 2;
    case triSaw:
    case spectrum:
        return n;
    default:
        return 0;
    }
}

} // namespace orvalis::dsp
