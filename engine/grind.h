#pragma once

// GRIND: the drive on the dry stereo sum. A soft shaper, an oversampled hard clip and a tone
// low-pass, all scaled by one amount that glides linearly across each 64-sample chunk. The
// chunks run on GRIND's own sample count, not on the host's blocks, so the glide is the same
// whatever the block size.

#include "brask/mini_dist.h"

namespace klonkar
{

struct Grind
{
    double sampleRate{48000.0};
    static constexpr int glideChunk = 64;

    double current{0.0}; // amount reached so far
    float amount{0.0f};  // target, 0..1, set each block; taken at the next chunk
    int chunkPos{0};     // samples into the running chunk
    double chunkTarget{0.0}, chunkStep{0.0};
    float tone{0.7f};    // 0..1: tone corner from 700 Hz to 19.6 kHz, set each block
    brask::MiniDist left, right;
    double lowL{0.0}, lowR{0.0}; // tone low-pass states

    // Sets the rate and clears the signal state; the drive stages keep their cached curve.
    void prepare (double newSampleRate) noexcept;

    // Processes n samples of both channels in place. Off (amount 0 after a block at 0) it
    // leaves the buffers untouched.
    void process (float* leftBuffer, float* rightBuffer, int n) noexcept;

    // The tone low-pass corner in Hz for a tone setting 0..1.
    static double toneCornerHz (double toneSetting) noexcept;

private:
    static double processSample (double x, double h, double distAmount, double toneFactor, brask::MiniDist& dist,
                                 double& low) noexcept;
};

} // namespace klonkar
