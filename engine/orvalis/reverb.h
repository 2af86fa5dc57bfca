#pragma once

// The instrument's one reverb: an eight-line feedback delay network with a
// predelay, four allpass diffusers, a Hadamard feedback matrix, damped and
// slowly modulated lines and an octave-up shimmer fed back into the network.
// Single precision throughout; nothing is allocated after prepare().

#include <array>
#include <vector>

namespace orvalis::dsp
{

struct Reverb
{
    // Every field is nominally 0..1. The owner writes `target` once per block;
    // `current` glides toward it with a 12 ms time constant, in steps of one control chunk.
    struct Params
    {
        float mix{0.0f};      // wet gain sqrt (mix), dry gain sqrt (1 - mix)
        float size{0.6f};     // line lengths scaled by 1.05 size + 0.35
        float decay{0.5f};    // mapped to seconds by decaySeconds()
        float tone{0.6f};     // line damping cutoff 1500 * 12^tone Hz
        float predelay{0.1f}; // predelay * 200 ms
        float shimmer{0.0f};  // octave-up feedback amount
    };

    struct Line
    {
        std::vector<float> buffer;
        int writePos{0};
        float damp{0.0f};
    };

    struct Diffuser
    {
        std::vector<float> buffer;
        int position{0};
    };

    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    // Settings glide, coefficients ramp and the modulation steps once per chunk of this many
    // samples, counted on the unit's own clock: a render is the same whatever the block size.
    static constexpr int controlChunk = 256;

    double sampleRate{48000.0};
    Params target;
    Params current;
    bool active{false};

    std::array<Line, numLines> lines;
    std::array<float, numLines> lineLength{};
    std::array<float, numLines> lineGain{};
    std::array<float, numLines> lfoPhase{};
    std::array<float, numLines> prevLength{};
    std::array<float, numLines> prevGain{};
    float wetGain{0.0f};
    float dryGain{1.0f};

    int chunkPos{0}; // samples into the running control chunk
    bool rampLines{false}, rampMix{false};
    float prevWet{0.0f}, prevDry{1.0f};

    std::array<Diffuser, numDiffusers> diffusers;
    std::array<int, numDiffusers> diffuserDelay{};

    std::vector<float> predelayBuffer;
    int predelayPos{0};

    std::vector<float> shimmerBuffer;
    int shimmerPos{0};
    float shimmerPhase{0.0f};

    float toneCoef{0.5f};
    float shimmerOut{0.0f};
    float shimmerLp{0.0f};
    float shimmerScale{1.0f};

    // Runs every sample through the fully checked step, never the settled fast path; the two
    // must give the same bits, which the tests compare.
    bool checkedOnly{false};

    // 0.3 s at p <= 0 up to 20 s at p >= 1, exponentially in between.
    static float decaySeconds (float p) noexcept;

    // Allocates every buffer for this rate. Never call it from the audio path.
    void prepare (double newSampleRate);

    // Silences the network; settings, coefficients, gains and modulation phases stay.
    void reset() noexcept;

    void updateCoefficients() noexcept;

    // Jumps to the target settings without gliding.
    void snap() noexcept;

    // Linear-interpolated read `delay` (0 up to several buffer lengths) samples behind writePos.
    float readFrac (const std::vector<float>& buffer, int writePos, float delay) const noexcept;

    // The same read on a raw buffer of `size` samples, inlined into the sample loop.
    static float readFrac (const float* buffer, int size, int writePos, float delay) noexcept
    {
        float position = (float)writePos - delay;
        while (position < 0.0f)
            position += (float)size;

        int i = (int)position;
        const float f = position - (float)i;

        // A position a hair below zero can round up to exactly `size` when the buffer
        // length is added back in single precision; that is index 0, not one past the end.
        if (i >= size)
            i -= size;

        const int next = i + 1 < size ? i + 1 : 0;
        return (1.0f - f) * buffer[i] + f * buffer[next];
    }

    // In place. A null `right` means mono: the left input feeds both sides and only `left` is written.
    void process (float* left, float* right, int n) noexcept;

private:
    // Glides the settings one chunk and sets up the chunk's ramps.
    void beginChunk() noexcept;
    // n samples inside the running chunk, starting at chunkPos.
    void processRun (float* left, float* right, int n) noexcept;
};

} // namespace orvalis::dsp
