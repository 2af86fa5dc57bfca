#pragma once

// Vintage-style stereo chorus over one mono delay line: up to three voices whose
// delays an LFO each bends exponentially around a 20 ms base, a slow drift that
// pulls the left and right reads apart, and a quadratic B-spline read whose wet
// signal comes out with inverted polarity. Processes a stereo buffer in place.

#include <cstdint>
#include <vector>

namespace orvalis::dsp
{

struct VsChorus
{
    static constexpr int lineSize = 65536;
    static constexpr int lineMask = lineSize - 1;
    static constexpr int sineSize = 8192;
    static constexpr int expSize = 8192;

    struct Lfo
    {
        float inc{1.0f / 48000.0f}; // 1 / sample rate
        float phase{0.0f};          // position in the sine table, 0..8192
        float rate{0.015f};         // Hz
        float value{0.0f};          // last output, -1..1

        void step (const float* sineTable) noexcept;
    };

    VsChorus();

    void prepare (double newSampleRate);

    // Each value nominally 0..1; the first call after prepare() snaps instead of gliding.
    void setParameters (float rate, float depth, float mix, float typeValue);

    // Both buffers required; in place.
    void process (float* left, float* right, int n) noexcept;

    static float rateFromParam (float p) noexcept;
    static float depthFromParam (float p) noexcept;
    static int typeFromParam (float p) noexcept;

    // Delay multiplier 2^(2 depth value), read from the exponential table.
    float mapped (const Lfo& lfo) const noexcept;

    // Quadratic B-spline read `delay` samples behind writePos, sign inverted.
    static float interpolate (const float* buffer, int mask, uint16_t writePos, float delay) noexcept;

    float delayMs (int voice, int side) const noexcept;

    std::vector<float> line;
    std::vector<float> sineTable;
    std::vector<float> expTable;

    float sampleRate{48000.0f};
    float samplesPerMs{48.0f};
    float smoothCoef{0.0f};

    float mixTarget{0.5f};
    float dryTarget{0.5f};
    float mix{0.5f};
    float dry{0.5f};
    float depthTarget{0.5f};
    float depth{0.5f};
    float baseTarget{20.0f};
    float base{5.0f};
    int type{0}; // 0 I, 1 II, 2 I + II
    float gainB{0.0f};
    float gainC{0.0f};
    float rampStep{0.0f};
    bool first{true};

    Lfo lfoA, lfoB, lfoC, drift;
    float mod[3]{};
    float driftDepth{0.1f};
    float driftOffset[2]{};
    uint16_t writePos{0};
};

} // namespace orvalis::dsp
