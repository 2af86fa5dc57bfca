#pragma once

// The BODY lane: each hit blends the corner drums into one FM hit and queues it at its
// sample offset in the lane's FM drum engine; the engine's output (plus the BODY sample
// slot, when it plays) runs through the growl, a resonant low-pass feedback loop with a
// drive inside, whose feedback each hit opens and holds for a time following its decay.

#include "body/drum_recipes.h"
#include "body/hit.h"
#include "brask/mini_dist.h"
#include "tz6/drum_fm.h"

#include <array>
#include <cstdint>
#include <memory>

namespace klonkar::body
{

struct Lane
{
    static constexpr int chunk = 128;

    double sampleRate{ 48000.0 };
    double clock{ 0.0 }; // seconds rendered since prepare: the engine's time base
    // Samples rendered since prepare. The clock is worked out from this count rather than
    // summed chunk by chunk, so a hit lands on the same sample however the blocks are cut.
    int64_t rendered{ 0 };
    std::unique_ptr<tz6::drumfm::Processor> engine;
    uint32_t randomState{ 0x2545F491u };
    std::array<float, chunk> scratch{};

    // Growl settings, written by the processor before each render.
    float growl{ 0.0f };  // amount; off at 0
    bool fat{ false };    // "Fat" (true) or "Raw"
    float cut{ 2500.0f }; // loop low-pass cutoff, Hz
    float reso{ 0.3f };   // 0..1
    float hold{ 0.5f };   // hold time knob

    brask::MiniDist dist;
    double filterIc1{ 0.0 }, filterIc2{ 0.0 };
    double cachedCut{ -1.0 }, cachedG{ 0.0 };
    double fbPrev{ 0.0 }, fbHigh{ 0.0 }, hpPole{ 0.999 };
    double fbLow{ 0.0 }, lpCoef{ 0.3 };
    double fbOut{ 0.0 };
    double holdEnv{ 0.0 }, holdCoef{ 0.999 };
    double gateLength{ 0.5 }; // seconds; sets the time of the hold that is running

    // Each hit restarts the hold at its own sample with its own length, so two hits in one
    // block sound as they would in two. The arms wait here, in offset order, until rendered.
    struct GateArm
    {
        int32_t offset; // samples into the current block
        double length;  // seconds
    };
    static constexpr int maxGateArms = 64;
    std::array<GateArm, maxGateArms> gateArms{};
    int32_t gateArmCount{ 0 };
    double amount{ 0.0 };     // smoothed growl amount
    double mix{ 0.0 };        // growl on/off crossfade
    double smoothCoef{ 0.004 }, mixStep{ 0.002 };
    bool started{ false };

    Lane();
    Lane (const Lane&) = delete;
    Lane& operator= (const Lane&) = delete;

    // Host set-up only: builds a new engine for the rate and restarts the clock.
    void prepare (double newSampleRate);

    // Queues a hit `offset` samples into the current block and arms the growl hold there.
    void trigger (const Hit& hit, float velocity, int offset) noexcept;

    // Arms the growl hold for a hit of the BODY sample slot lasting `seconds`.
    void gate (int offset, double seconds) noexcept;

    // Silences the FM voices at the next render and clears the growl loop.
    void panic() noexcept;

    // Adds n samples into out; extra (may be null) is the sample slot's output, mixed in before the growl.
    void render (float* out, int n, const float* extra) noexcept;

    // One sample of the growl loop.
    float growlSample (float x) noexcept;

private:
    void armGate (int offset, double length) noexcept;
    // Starts every waiting hold due at or before `position`; with `sounding` false they only
    // set the length (the growl is off and has no hold to restart).
    void takeArms (int position, bool sounding) noexcept;
    double holdFactor() const noexcept;
    void clearGrowl() noexcept;
};

} // namespace klonkar::body
