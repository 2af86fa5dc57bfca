#pragma once

// The five-lane step pattern. Plain values with no pointers, so a pattern is
// always copied whole (the audio thread's copy, the editor's snapshot).

#include <cstdint>

namespace klonkar::seq
{

struct Step
{
    uint8_t on { 0 };        // plays only when exactly 1
    uint8_t corner { 0 };    // 0 the dot, 1..4 corners A..D
    int8_t pitch { 0 };      // semitones, -12..12
    uint8_t velocity { 100 };
    uint8_t chance { 100 };  // percent
    uint8_t ratchet { 1 };   // equal sub-hits within the step, 1..4
};

struct Pattern
{
    static constexpr int numLanes = 5;
    static constexpr int maxSteps = 32;

    struct Lane
    {
        int32_t length;  // steps played, 1..32
        int32_t rate;    // index into kRates
        Step steps[maxSteps];
    };

    Lane lanes[numLanes];
    float swing;
    float gate;

    Pattern();
};

constexpr int numRates = 5;

// Steps per beat (a beat is a quarter note) by rate index.
constexpr int kRates[numRates] = { 2, 3, 4, 6, 8 };

// "1/8", "1/8T", "1/16", "1/16T", "1/32"; empty out of range.
const char* rateName (int rate);

// Step length in beats for a rate index (clamped into the table).
double stepBeats (int rate);

// Per lane: the note of pitch 0, and the lowest and highest note the sequencer sends.
constexpr int kLaneBase[Pattern::numLanes] = { 36, 48, 60, 72, 84 };
constexpr int kLaneLo[Pattern::numLanes] = { 24, 48, 60, 72, 84 };
constexpr int kLaneHi[Pattern::numLanes] = { 47, 59, 71, 83, 108 };

// The groove a new instance starts with.
Pattern defaultPattern();

// Whether sub-hit j of global step counter i on a lane plays at this chance (0..100).
// Depends only on its arguments, so replaying a passage repeats its chance hits.
bool chancePasses (int lane, int64_t stepCounter, int subHit, int chance);

} // namespace klonkar::seq
