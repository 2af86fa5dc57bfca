/*
 * Maps bus and tempo-division indices to their display names and lengths. Every division index is
 * clamped into the tables, so an out-of-range index reads the nearest end and never runs past it.
 */
#include "fx/settings.h"

namespace klonkar::fx
{

namespace
{
constexpr const char* kBusNames[numBuses] = {"Chorus", "Tape Echo", "Delay", "Reverb"};

constexpr const char* kDivNames[numDivisions] = {"1/32", "1/16T", "1/16", "1/8T", "1/16.",
                                                 "1/8",  "1/4T",  "1/8.", "1/4",  "1/2"};

constexpr double kDivBeats[numDivisions] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 2.0};

int clampDivision (int index) noexcept
{
    return index < 0 ? 0 : (index >= numDivisions ? numDivisions - 1 : index);
}
} // namespace

const char* busName (int index) noexcept
{
    return index >= 0 && index < numBuses ? kBusNames[index] : "";
}

const char* divisionName (int index) noexcept
{
    return kDivNames[clampDivision (index)];
}

double divisionBeats (int index) noexcept
{
    return kDivBeats[clampDivision (index)];
}

double divisionSeconds (int index, double bpm) noexcept
{
    // Written so that an undefined tempo also falls back to the 20 BPM floor.
    const double tempo = bpm > 20.0 ? bpm : 20.0;
    // For example, division 5 ("1/8") at 120 BPM gives 60 / 120 × 0.5 = 0.25 s.
    return 60.0 / tempo * divisionBeats (index);
}

} // namespace klonkar::fx
