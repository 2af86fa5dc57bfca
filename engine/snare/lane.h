#pragma once

// The SNARE lane: four round-robin voices summed to mono, through a gated room,
// added into a stereo pair.

#include "orvalis/reverb.h"
#include "snare/hit.h"
#include "snare/voice.h"

#include <array>
#include <cstdint>

namespace klonkar::snare
{

struct Lane
{
    static constexpr int numVoices = 4;
    static constexpr int chunk = 256;

    double sampleRate{48000.0};
    std::array<Voice, numVoices> voices;
    int32_t next{0};
    Room room;
    orvalis::dsp::Reverb reverb;
    double gateEnv{0.0};  // room gate level
    double gateCoef{1.0}; // gate release factor per sample
    int32_t holdCount{0}; // samples left before the gate releases
    std::array<float, chunk> dry{};
    std::array<float, chunk> wetL{};
    std::array<float, chunk> wetR{};

    // Allocates the room; host set-up only.
    void prepare (double newSampleRate);

    // Once per block, before any trigger or render of that block.
    void setRoom (const Room& newRoom) noexcept;

    // Restarts the oldest voice and reopens the room gate.
    void trigger (const Hit& hit, float velocity) noexcept;

    // Adds n samples into both buffers.
    void render (float* left, float* right, int n) noexcept;

    // Silences everything at once, for the blow-up guard.
    void panic() noexcept;

private:
    void writeReverbTarget() noexcept;
};

} // namespace klonkar::snare
