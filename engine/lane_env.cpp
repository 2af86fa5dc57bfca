/*
 * Shapes a lane's gain from its note gates. Events mark notes held or released and switch the
 * state, and step() then moves the level through fading, attack, decay toward sustain and release,
 * one sample at a time. process() interleaves the two, so an event at a given offset changes the
 * gain from exactly that sample on.
 */
#include "lane_env.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar
{

float LaneEnv::releaseSeconds (float releaseAmount) noexcept
{
    // For example, 0 gives 5 ms, 0.5 gives 5 ms × 31.6 ≈ 0.158 s, and 1 gives 5 s.
    return 0.005f * std::pow (1000.0f, releaseAmount);
}

void LaneEnv::updateCoefficients() noexcept
{
    decayCoef = t60Factor (std::max ((double)decay, 0.001), sampleRate);
    releaseCoef = t60Factor (std::max ((double)releaseSeconds (release), 0.001), sampleRate);
}

void LaneEnv::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    level = 0.0;
    state = idle;
    held[0] = held[1] = 0;
    updateCoefficients();
}

void LaneEnv::setParameters (float attackSeconds, float decaySeconds, float sustainLevel, float releaseAmount) noexcept
{
    // decayCoef starts negative, so the first call always computes. Attack and sustain are read
    // live by step() and need no recompute.
    const bool changed = decaySeconds != decay || releaseAmount != release || decayCoef < 0.0;
    attack = attackSeconds;
    decay = decaySeconds;
    sustain = sustainLevel;
    release = releaseAmount;
    if (changed)
        updateCoefficients();
}

void LaneEnv::noteOn (int note) noexcept
{
    if (note < 0 || note > 127)
        return;
    // Notes 0..63 live in held[0] and 64..127 in held[1]. For example, note 70 sets bit 6 of
    // held[1].
    held[note >> 6] |= uint64_t{1} << (note & 63);

    // A slow attack first fades what is sounding so the new one starts from silence; a very
    // short one restarts from the current level.
    state = (attack > 0.0005 && level > 0.0) ? fading : attacking;
}

void LaneEnv::noteOff (int note) noexcept
{
    if (note < 0 || note > 127)
        return;
    held[note >> 6] &= ~(uint64_t{1} << (note & 63));

    // Only a sustaining envelope releases here; one still rising finds nothing held when it
    // reaches the top and releases then.
    if (!anyHeld() && state == decaying)
        state = releasing;
}

void LaneEnv::allNotesOff() noexcept
{
    held[0] = held[1] = 0;
    if (state != idle)
        state = releasing;
}

void LaneEnv::applyEvent (const GateEvent& event, int lane) noexcept
{
    if (event.lane == lane)
    {
        if (event.on)
            noteOn (event.note);
        else
            noteOff (event.note);
    }
    else if (event.lane == lane + allNotesOffLaneOffset)
    {
        allNotesOff();
    }
}

KLONKAR_ALWAYS_INLINE float LaneEnv::step() noexcept
{
    switch (state)
    {
    case fading:
        // At 48 kHz each step is 1/144, so a full level reaches zero in 144 samples.
        level -= 1.0 / (0.003 * sampleRate);
        if (level <= 0.0)
        {
            level = 0.0;
            state = attacking;
        }
        break;

    case attacking:
        if (attack > 0.0005)
            level += 1.0 / ((double)attack * sampleRate);
        else
            level += 1.0;
        if (level >= 1.0)
        {
            level = 1.0;
            state = decaying;
        }
        break;

    case decaying:
        // The gap to sustain shrinks by decayCoef each sample. Once nothing is held, this is where
        // a rise that outlived its note-off turns into a release.
        level = (double)sustain + (level - (double)sustain) * decayCoef;
        if (!anyHeld())
            state = releasing;
        break;

    case releasing:
        // At 0.999 and above the level holds and the envelope never becomes idle.
        if (release < 0.999)
        {
            level *= releaseCoef;
            if (level < 0.00001)
            {
                level = 0.0;
                state = idle;
            }
        }
        break;

    default:
        break;
    }
    return (float)level;
}

float LaneEnv::next() noexcept
{
    return step();
}

void LaneEnv::process (int lane, const GateEvent* events, int numEvents, float* left, float* right, int n) noexcept
{
    if (events == nullptr)
        numEvents = 0;

    int cursor = 0;
    int i = 0;
    while (i < n)
    {
        // The scan stops at the first later offset, so events must arrive in non-decreasing order.
        while (cursor < numEvents && events[cursor].offset <= i)
            applyEvent (events[cursor++], lane);

        // Up to the next event nothing but the envelope itself changes its state.
        const int end = cursor < numEvents ? std::min (events[cursor].offset, n) : n;

        // The idle level is zero, so an idle lane is muted rather than passed through.
        if (state == idle || (state == releasing && release >= 0.999))
        {
            // A level that stands still: one gain for the whole stretch.
            const auto g = (float)level;
            for (; i < end; ++i)
            {
                left[i] *= g;
                if (right != nullptr)
                    right[i] *= g;
            }
            continue;
        }

        for (; i < end; ++i)
        {
            const float g = step();
            left[i] *= g;
            if (right != nullptr)
                right[i] *= g;
        }
    }

    // With n at zero or below, the loop above never runs, and every event is applied here.
    while (cursor < numEvents)
        applyEvent (events[cursor++], lane);
}

} // namespace klonkar
