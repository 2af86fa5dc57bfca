#pragma once

// What one BODY strike needs: the corners' drum types, the dot, and the lane's knobs.

#include <array>
#include <cstdint>

namespace klonkar::body
{

struct Hit
{
    std::array<int32_t, 4> drums{}; // drum type of the corners A, B, C, D (see drumName)
    float x{ 0.0f }, y{ 0.0f };     // dot, 0..1; A (0,0), B (1,0), C (0,1), D (1,1)
    float semitones{ 0.0f };        // from each drum's base pitch
    float decay{ 0.5f };            // 0..1, 0.5 neutral
    float tone{ 0.5f };             // 0..1, 0.5 neutral
    float fm{ 1.0f };               // FM amount 0..2
    float punch{ 1.0f };            // pitch-sweep amount 0..2
    float noise{ 1.0f };            // noise amount 0..2
    float drive{ 0.0f };            // added to the drum's own drive
    float level{ 1.0f };
    const float* wave{ nullptr }; // borrowed 128-point single cycle replacing the carrier sine; null for the sine
};

} // namespace klonkar::body
