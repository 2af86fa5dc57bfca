#pragma once

#include <cstdint>

namespace klonkar::machine
{

// Every setting of one MACHINE strike. The frame pointers are borrowed: the owner keeps
// them alive (and never reallocates them) for as long as any voice may read them.
struct Hit
{
    int32_t kinds[4]{0, 1, 2, 3}; // kind of corner A, B, C, D
    float x{0.0f};                // blend position; A (0,0), B (1,0), C (0,1), D (1,1)
    float y{0.0f};

    const float* frames{nullptr}; // frameCount frames of 128 samples
    int32_t frameCount{0};
    float scanA{0.0f}; // frame position at the start of the scan
    float scanB{0.0f}; // ...and at its end, reached after the decay time

    const float* builtIn{nullptr}; // 16 tables of builtInCount frames of 128 samples
    int32_t builtInCount{0};
    float builtInScanA{0.0f};
    float builtInScanB{0.0f};

    float spread{0.0f}; // detuned side oscillators, 0..1
    float fold{0.0f};   // sine fold of Squeal and the oscillator
    float hz{220.0f};
    float attack{0.0f}; // 0..1: 0.5 ms to 500 ms
    float decay{0.4f};  // seconds to -60 dB; also the scan and sweep time
    float tone{0.5f};   // filter frequency, 0..1
    float rate{0.4f};   // Grind and Pulse rate, 0..1
    float sweep{0.0f};  // -1..1: down or up by up to three octaves over the decay
    float level{0.8f};
    uint32_t seed{1};
};

} // namespace klonkar::machine
