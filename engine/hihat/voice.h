#pragma once

#include "common.h"
#include "hihat/hit.h"

#include <cstdint>

namespace klonkar::hihat
{

// Six inharmonic squares at ratio 1, in Hz; tuned together by the hit's ratio.
inline constexpr double oscillatorHz[6] { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };

// One hi-hat voice: six squares (or six readers of a single-cycle wave) mixed with noise,
// a resonant band-pass into a high-pass, decay with optional choke, sizzle and drive.
struct Voice
{
    double sampleRate { 48000.0 };
    bool active { false };

    Hit hit {};
    float velocity { 1.0f };

    // Oscillator phases in cycles, kept in [0, 1).
    double phase0 { 0.0 }, phase1 { 0.0 }, phase2 { 0.0 }, phase3 { 0.0 }, phase4 { 0.0 }, phase5 { 0.0 };

    double env { 0.0 }, decayCoef { 1.0 };
    double attack { 0.0 };
    double chokeCoef { 1.0 }, chokeEnv { 1.0 };
    double sizzleFollow { 0.0 };

    double bandIc1 { 0.0 }, bandIc2 { 0.0 };
    double highIc1 { 0.0 }, highIc2 { 0.0 };

    uint32_t noiseState { 1 };

    void start (const Hit& h, float vel) noexcept;

    // Shortens a sounding voice to a 60 dB fall in `seconds` (at least 0.5 ms); an idle voice is left alone.
    void choke (double seconds) noexcept;

    // Adds the voice into out; does nothing while idle.
    void render (float* out, int n) noexcept;

    // White noise in [-1, 1) from the voice's own xorshift state. Inline: it runs twice
    // per sample in every voice.
    double rnd() noexcept
    {
        noiseState = xorshift32 (noiseState);
        return (double) (noiseState >> 8) * (1.0 / 8388608.0) - 1.0;
    }
};

} // namespace klonkar::hihat
