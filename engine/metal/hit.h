#pragma once

// Every setting of one METAL strike. The core builds one per note; the voice
// keeps a copy. The two pointers are borrowed: `userMaterial` is read only while
// the voice starts, `exciter` for as long as the voice plays it.

#include "metal/material.h"

#include <cstdint>

namespace klonkar::metal
{

struct Hit
{
    int32_t materials[4] { 0, 1, 2, 3 }; // MaterialId of the corners A, B, C, D
    float x { 0.0f };                    // dot across the pad, 0..1 (A, C at 0)
    float y { 0.0f };                    // dot down the pad, 0..1 (A, B at 0)
    uint32_t seed { 1 };                 // voice noise and the Scrap material
    const Material* userMaterial { nullptr }; // played by corners whose id is Yours
    float baseHz { 220.0f };             // mode k sounds at ratio[k] * baseHz
    float decay { 0.8f };                // T60 in seconds before material and damping
    float damping { 0.6f };              // how much faster higher modes die, 0..1
    float position { 0.3f };             // strike point along the body, 0..1
    float brightness { 0.7f };           // tilt of the mode levels, 1 = flat
    float drop { 0.0f };                 // start pitch above base in semitones, glides down
    float hardness { 0.7f };             // mallet hardness, 0..1 (harder = shorter pulse)
    float noise { 0.0f };                // start level of the noise burst
    float noiseLength { 0.01f };         // seconds
    float rattle { 0.0f };               // mallet re-strikes, 0 = none
    float rattleTime { 0.25f };          // no re-strikes after this many seconds
    const float* exciter { nullptr };    // recorded strike at the voice's sample rate
    int32_t exciterLength { 0 };         // samples in `exciter`
    float through { 0.0f };              // exciter level into the modes
    float dry { 0.0f };                  // exciter level straight out
    float ring { 0.0f };                 // ring modulation mix, 0..1
    float ringHz { 440.0f };
    float drive { 0.0f };                // 0 = no drive stage
    float level { 0.8f };
};

} // namespace klonkar::metal
