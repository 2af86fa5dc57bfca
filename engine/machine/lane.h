#pragma once

#include "machine/voice.h"
#include "orvalis/reverb.h"

namespace klonkar::machine
{

// The MACHINE lane: six voices used in turn, a bit-and-rate crusher on their sum and the
// "space" reverb that makes the lane stereo. Before each block the owner writes `crush`,
// `space` and the same six values into `reverb.target`; the lane itself reads only
// `space.mix`, the reverb glides toward its own target.
struct Lane
{
    static constexpr int numVoices = 6;
    static constexpr int chunkSize = 256;

    double sampleRate{48000.0};
    Voice voices[numVoices]{};
    int next{0};
    float crush{0.0f};
    orvalis::dsp::Reverb::Params space{0.0f, 0.6f, 0.5f, 0.6f, 0.1f, 0.0f};
    orvalis::dsp::Reverb reverb;
    int tail{0}; // samples rendered since the space went off
    double crushHold{0.0}, crushPhase{0.0};
    float mixBuffer[chunkSize]{};
    float rightBuffer[chunkSize]{};

    // Allocates the reverb; never from the audio path.
    void prepare (double newSampleRate);

    // Restarts voice `next` (whatever it is playing) and moves `next` on.
    void trigger (const Hit& hit, float velocity) noexcept;

    // Adds the lane's next n samples into both buffers.
    void render (float* left, float* right, int n) noexcept;

    // Silences every voice, the space and the crusher's held value; `next` and `tail` stay.
    void panic() noexcept;

private:
    void crushChunk (int n) noexcept;
    void spaceChunk (int n) noexcept;
};

} // namespace klonkar::machine
