#include "plugin/engine_names.h"

#include <algorithm>
#include <array>

// These lists mirror the engine's own name functions one entry per index; they are kept
// here until those functions are linked into the plug-in, and must stay identical to them.
namespace engine_names
{
namespace
{
template <size_t N>
juce::String pick (const std::array<const char*, N>& names, int index)
{
    return index >= 0 && index < (int) N ? juce::String (names[(size_t) index]) : juce::String();
}

constexpr std::array<const char*, 7> drums { "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap" };

constexpr std::array<const char*, 21> kinds { "Steam", "Grind", "Pulse", "Squeal", "From file", "Saw Rip",
                                              "Pulse Snap", "Fold Fire", "FM Clang", "Vox", "Bit Grit",
                                              "Organ Bars", "Chip Steps", "Noise Shards", "Hollow", "Razor",
                                              "Reso Sweep", "Rectifier", "Growl", "Glass", "Stack" };

constexpr std::array<const char*, 6> snareTypes { "Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush" };
constexpr std::array<const char*, 6> hihatTypes { "Closed", "Pedal", "Open", "Sizzle", "Shaker", "Trash" };

constexpr std::array<const char*, 10> divisions { "1/32", "1/16T", "1/16", "1/8T", "1/16.",
                                                  "1/8", "1/4T", "1/8.", "1/4", "1/2" };

struct Family
{
    int first;
    const char* name;
};

constexpr std::array<Family, 7> families { { { 0, "SINE" }, { 1, "SAW" }, { 16, "SQUARE" }, { 31, "PULSE" },
                                             { 46, "TRI-SAW" }, { 61, "ORGAN" }, { 76, "SPECTRUM" } } };

constexpr std::array<const char*, 4> groups { "SOFT", "BRIGHT", "METAL", "EXPERIMENT" };

struct Designed
{
    int wave;
    int group;
};

// The designed waves replace family members at these places, each named by its group.
constexpr std::array<Designed, 43> designed { {
    { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 11, 1 },
    { 16, 2 }, { 18, 2 }, { 19, 2 }, { 21, 2 }, { 23, 2 }, { 24, 2 }, { 25, 2 }, { 27, 2 }, { 29, 2 },
    { 37, 3 }, { 39, 3 }, { 40, 3 }, { 42, 3 }, { 43, 3 }, { 44, 3 }, { 45, 3 }, { 76, 3 }, { 79, 3 },
    { 81, 3 }, { 83, 3 },
    { 46, 0 }, { 47, 0 }, { 48, 0 }, { 49, 0 }, { 51, 0 }, { 53, 0 }, { 54, 0 }, { 56, 0 }, { 59, 0 },
    { 60, 0 }, { 64, 0 }, { 67, 0 }, { 68, 0 },
} };
} // namespace

juce::String drumName (int index) { return pick (drums, index); }
juce::String machineKindName (int index) { return pick (kinds, index); }
juce::String snareTypeName (int index) { return pick (snareTypes, index); }
juce::String hihatTypeName (int index) { return pick (hihatTypes, index); }
juce::String divisionName (int index) { return divisions[(size_t) std::clamp (index, 0, 9)]; }

juce::StringArray listOf (juce::String (*name) (int), int count)
{
    juce::StringArray list;

    for (int i = 0; i < count; ++i)
        list.add (name (i));

    return list;
}

juce::String waveFamilyName (int index)
{
    if (index == 95)
        return "NOISE";

    if (index < 0 || index > 94)
        return "?";

    for (const auto& d : designed)
        if (d.wave == index)
            return groups[(size_t) d.group];

    const char* name = families[0].name;

    for (const auto& f : families)
        if (f.first <= index)
            name = f.name;

    return name;
}
} // namespace engine_names
