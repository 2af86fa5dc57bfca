#pragma once

// What one SNARE strike needs, and the per-block settings of the lane's gated room.

#include <cstdint>

namespace klonkar::snare
{

struct Hit
{
    float hz{185.0f};      // first membrane mode
    float body{0.6f};      // membrane level, 0..1
    float bodyDecay{0.2f}; // T60 of the first mode, 0.02..2 s
    float punch{0.4f};     // pitch drop depth in octaves at the start, 0..1
    float snap{0.5f};      // snap and click level, 0..1
    float wires{0.7f};     // wire noise level, 0..1
    float length{0.6f};    // T60 of the wire noise, 0.04..5 s
    float tone{0.55f};     // wire brightness, 0..1
    float buzz{0.3f};      // how strongly the membrane rattles the wires, 0..1
    float drive{0.0f};     // 0..1
    float level{0.8f};
    uint32_t seed{1};
    const float* wave{nullptr}; // borrowed 128-point single cycle replacing the sine; null for the sine
};

struct Room
{
    float amount{0.0f}; // room level; the room is on above 0
    float size{0.6f};   // reverb size, 0..1
    float gate{1.0f};   // gate time knob, 0..1; 0.999 and above leaves the room ungated
};

} // namespace klonkar::snare
