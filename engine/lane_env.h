#pragma once

// The per-lane amplitude envelope that shapes a whole lane after its voices, driven by the
// lane's note gates, and the note events the block callback collects for it.

#include <cstdint>

namespace klonkar
{

// One note event of the current block, in the MIDI buffer's order (non-decreasing offsets).
struct GateEvent
{
    int32_t offset = 0; // sample offset within the block, 0 to the block length
    int32_t lane = 0;   // 0..4: a note of that lane; 10..14: all notes off for lane - 10
    int32_t note = 0;   // MIDI note 0..127 (0 for all notes off)
    bool on = false;    // true for a note-on
};

// The block collects at most this many gate events; later note-ons still play but do not
// restart their lane's envelope.
constexpr int maxGateEvents = 512;

// Lane `lane + allNotesOffLaneOffset` in a GateEvent means all notes off for that lane.
constexpr int32_t allNotesOffLaneOffset = 10;

struct LaneEnv
{
    enum State : int32_t
    {
        idle = 0,
        fading = 1, // linear 3 ms fall to 0 before a new attack
        attacking = 2,
        decaying = 3, // decay towards sustain, and sustain
        releasing = 4
    };

    double sampleRate{48000.0};
    double level{0.0};
    double decayCoef{-1.0}; // negative until computed
    double releaseCoef{1.0};
    int32_t state{idle};
    uint64_t held[2]{}; // one bit per MIDI note of the lane that is down

    float attack{0.0f};  // seconds
    float decay{0.3f};   // seconds to fall 60 dB towards the sustain level
    float sustain{1.0f}; // level
    float release{1.0f}; // 0..1 through a curve from 5 ms to 5 s; 0.999 and above holds

    // Sets the rate and silences the envelope; the coefficients follow the settings it holds.
    void prepare (double newSampleRate) noexcept;

    // Once per block with the lane's four settings; the coefficients are recomputed only
    // when the decay or release changes.
    void setParameters (float attackSeconds, float decaySeconds, float sustainLevel, float releaseAmount) noexcept;

    void noteOn (int note) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    // Applies one event if it is meant for `lane` (a note of it, or all notes off for it).
    void applyEvent (const GateEvent& event, int lane) noexcept;

    // Advances one sample and returns the new gain.
    float next() noexcept;

    // Runs n samples of the lane (right may be null) through the envelope, applying the
    // block's events for `lane` before the sample at their offset. Events at or past n apply
    // after the last sample, so they take effect from the next block.
    void process (int lane, const GateEvent* events, int numEvents, float* left, float* right, int n) noexcept;

    bool anyHeld() const noexcept { return (held[0] | held[1]) != 0; }

    // Seconds that a release setting 0..1 lasts (to -60 dB): 5 ms times 1000^release.
    static float releaseSeconds (float releaseAmount) noexcept;

private:
    void updateCoefficients() noexcept;

    // The body of next(), inlined into process().
    float step() noexcept;
};

} // namespace klonkar

// The block callback names the event record without the engine's namespace.
using klonkar::GateEvent;
