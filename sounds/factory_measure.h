#pragma once

#include "sounds/factory_maker.h"

#include <array>
#include <vector>

// Levels of the factory content, measured by playing it through the processor offline at
// 48 kHz: each kit's own pattern for 8 bars at its own tempo, whole and one lane at a time,
// and each lane preset struck alone on a fresh instrument. Used by the content tool and by
// the test that keeps the shipped archive within its targets.
namespace klonkar::factory
{

struct KitLevels
{
    juce::String name;
    double lufs = 0.0;                // integrated loudness of the whole kit
    double truePeak = 0.0;            // dBTP, 4x oversampled
    std::array<bool, 5> used{};       // lanes the pattern plays
    std::array<double, 5> laneLufs{}; // each used lane alone
};

struct PresetLevels
{
    juce::String name;
    std::vector<float> map;  // band-energy map of the first strike
    double repeat = 0.0;     // map distance between a first and a second strike
    double velocityGain = 0; // METAL: dB louder at velocity 127 than at 100
};

struct Levels
{
    std::vector<KitLevels> kits;
    std::array<std::vector<PresetLevels>, 5> presets;
};

// The targets the factory content is made to meet.
constexpr double kitSpreadLU = 2.0;      // every kit within this of the kits' median loudness
constexpr double truePeakCeiling = 0.0;  // dBTP
constexpr double laneGapLU = 12.0;       // no used lane further under the kit's loudest lane
constexpr double metalVelocityDb = 0.8;  // velocity 127 over 100
constexpr double presetDistanceDb = 1.5; // smallest band-map distance of two presets of a lane

// Measures the kits and presets among the entries (archive paths as in makeContent).
// Renders run on up to `threads` threads.
Levels measure (const std::vector<Entry>& entries, int threads = 4);

// The entries of a zip archive made by makeArchive (folder entries with empty text).
std::vector<Entry> readArchive (const void* data, size_t size);

double medianLoudness (const Levels& levels);

// The distance two presets of a lane must keep: the target, or more where the presets' own
// strikes differ by more than that (noisy sounds never strike the same way twice).
double distanceNeeded (const PresetLevels& a, const PresetLevels& b);

// One line per figure that misses its target; empty when all are met.
juce::StringArray problems (const Levels& levels);

// The figures as a readable table.
juce::String report (const Levels& levels);

} // namespace klonkar::factory
