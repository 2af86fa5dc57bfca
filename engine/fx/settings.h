#pragma once

// The settings of the four send buses for one block, the bus names and the
// tempo divisions shared by the parameter texts and the editor.

#include <cstdint>

namespace klonkar::fx
{

enum BusIndex
{
    chorusBus = 0,
    tapeBus = 1,
    delayBus = 2,
    reverbBus = 3,
    numBuses = 4
};

constexpr int numDivisions = 10;

struct Settings
{
    float chorusRate{0.3f};
    float chorusDepth{0.5f};
    float chorusType{0.0f};
    int32_t tapeDivision{5};
    float tapeFeedback{0.35f};
    float tapeTone{0.5f};
    float tapeWow{0.35f};
    int32_t delayDivision{5};
    float delayFeedback{0.35f};
    float delaySpread{0.3f};
    float reverbSize{0.7f};
    float reverbDecay{0.6f};
    float reverbTone{0.55f};
    float reverbShimmer{0.0f};
    float chorusReturn{1.0f};
    float tapeReturn{1.0f};
    float delayReturn{1.0f};
    float reverbReturn{1.0f};
    double bpm{120.0};
};

// "Chorus", "Tape Echo", "Delay", "Reverb"; "" for any other index.
const char* busName (int index) noexcept;

// "1/32" .. "1/2"; the index is clamped into 0..9.
const char* divisionName (int index) noexcept;

// Length of a division in quarter-note beats; the index is clamped into 0..9.
double divisionBeats (int index) noexcept;

// Length of a division in seconds at a tempo held at 20 BPM or more.
double divisionSeconds (int index, double bpm) noexcept;

} // namespace klonkar::fx
