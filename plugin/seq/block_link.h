#pragma once

// How a block the host reports lies against the one before it: does it continue it, and by how
// many loop lengths did the host move its positions back? Pure, so that the sequencer's
// clock can ask it and tests can put every kind of host to it.

#include <cstdint>

namespace klonkar::seq
{

// The last running block, as the host reported it.
struct LastBlock
{
    double start{ 0.0 }; // beats
    double end{ 0.0 };   // beats, at the block's own tempo
    int length{ 0 };     // samples
    bool sampleKnown{ false };
    int64_t sample{ 0 };       // the host's sample time of its first sample
    bool wrapsAtLoop{ false }; // its timeline wrapped at the end of the loop the host reports
};

// The block the host reports now.
struct NextBlock
{
    double start{ 0.0 };
    double samplesPerBeat{ 24000.0 };
    bool sampleKnown{ false };
    int64_t sample{ 0 };
    bool hasLoop{ false }; // a loop the sequencer wraps at
    double loopStart{ 0.0 };
    double loopEnd{ 0.0 };
};

struct BlockLink
{
    enum Kind : uint8_t
    {
        continues, // the same passage: nothing is released, no step plays twice
        jumpsBack, // a relocation to an earlier position that no reported loop explains
        relocates  // any other relocation
    };

    Kind kind{ relocates };
    int64_t loopsBack{ 0 }; // when it continues: whole loop lengths the host's positions moved back
};

// How far a block may start from where the last one ended and still continue it, in beats.
double continuityTolerance (double samplesPerBeat) noexcept;

// True when `sample` is exactly `length` samples after `lastSample`, in the host's 64-bit sample
// time taken modulo 2^64 (so no sum can overflow near its limits).
bool followsOnInSamples (int64_t lastSample, int length, int64_t sample) noexcept;

BlockLink linkBlocks (const LastBlock& last, const NextBlock& next) noexcept;

} // namespace klonkar::seq
