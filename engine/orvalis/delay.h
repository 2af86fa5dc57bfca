#pragma once

// Mono feedback delay processed in place. A new time never jumps and never
// bends the pitch: the read crossfades from the old position to the new one
// over 20 ms along a smoothstep. Feedback and mix glide with a 3 ms time
// constant; what is written back is soft-limited beyond a magnitude of 4.

#include <vector>

namespace orvalis::dsp
{

struct VsDelay
{
    static constexpr int lineSize = 1 << 18;
    static constexpr int lineMask = lineSize - 1;

    VsDelay();

    // Resets line, timing and mix for the rate; the feedback keeps its value.
    void prepare (double newSampleRate);

    // Silences the line; settings and a running crossfade stay.
    void clear() noexcept;

    // Held at maxMs; takes effect through the crossfade.
    void setTimeMs (float ms) noexcept;

    // Capped at 0.99; negative values give inverting echoes.
    void setFeedback (float f) noexcept;

    // A time knob 0..1 mapped exponentially from 1 ms to 2 s.
    static float timeMsFromParam (float p) noexcept;

    // |w| above 4 bends smoothly toward 5.
    static float softLimit (float w) noexcept;

    void process (float* buffer, int n) noexcept;

    std::vector<float> line;
    float sampleRate{48000.0f};
    float samplesPerMs{48.0f};
    float smoothCoef{0.0f};
    float mixTarget{1.0f};
    float mix{1.0f};
    float feedbackTarget{0.0f};
    float feedback{0.0f};
    float maxMs{0.0f};
    float timeMs{1000.0f};
    int delay{48000};
    int fadeDelay{48000};
    int targetDelay{48000};
    bool fading{false};
    float fadePos{0.0f};
    float fadeInc{0.0f};
    int lastWritten{0};
    int writePos{0};
};

} // namespace orvalis::dsp
