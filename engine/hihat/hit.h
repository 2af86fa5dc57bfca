#pragma once

#include <cstdint>

namespace klonkar::hihat
{

// One HIHAT strike, built by value per note-on. `wave` is borrowed and must outlive the voice.
struct Hit
{
    float ratio { 1.0f };          // frequency ratio applied to all six oscillators
    float decay { 0.08f };         // seconds to -60 dB, before the sizzle lengthens it
    float tone { 0.6f };           // filter brightness 0..1
    float metal { 0.7f };          // oscillator share against the noise 0..1
    float sizzle { 0.0f };         // noise modulation depth 0..1
    float drive { 0.0f };          // 0 = clean
    float level { 0.8f };
    uint32_t seed { 1 };           // start phases and noise
    const float* wave { nullptr }; // 128-point single cycle replacing the squares; null = squares
};

} // namespace klonkar::hihat
