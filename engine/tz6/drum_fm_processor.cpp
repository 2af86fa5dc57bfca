/*
 * Carries events from the owner to the audio thread and plays them sample-accurately. append()
 * writes into a ring under a mutex. process() drains that ring without locking, handles resets at
 * once, and sorts starts and releases by time into a pending list. It then renders the active
 * voices in segments cut at each pending event's sample offset and applies every event due by the
 * cut before rendering on. This way a hit lands on its exact sample, and events beyond the block
 * wait for a later call.
 */
#include "tz6/drum_fm.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tz6::drumfm
{

Processor::Processor (double rate, std::function<double()> randomSource)
    : sampleRate (rate), random (std::move (randomSource))
{
    for (auto& v : voices)
        v.sampleRate = rate;
}

bool Processor::append (const Event& event)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const int32_t write = ringWrite.load (std::memory_order_relaxed);
    // One slot always stays empty so that a full ring can be told apart from an empty one, which
    // leaves room for at most 255 events.
    const int32_t next = (write + 1) % queueSize;
    if (next == ringRead.load (std::memory_order_acquire))
        return false; // full: the newest event is dropped
    ring[(size_t) write] = event;
    ringWrite.store (next, std::memory_order_release);
    return true;
}

int Processor::dueOffset (double time, double now) const
{
    // Nearest sample, halves up; held within int range for absurd clocks.
    const double offset = std::floor ((time - now) * sampleRate + 0.5);
    // The negated test also catches NaN, which is then treated as long overdue. Example at 48 kHz:
    // an event 1 ms after now gives 48.5, which floors to 48.
    if (!(offset > -1.0e9))
        return -1000000000;
    if (offset > 1.0e9)
        return 1000000000;
    return (int) offset;
}

void Processor::insertPending (const Event& event)
{
    // When the list is full, the newcomer is dropped.
    if (pendingCount >= queueSize)
        return;
    // After every entry due at or before it, so that equal times keep their arrival order.
    int pos = pendingCount;
    while (pos > 0 && pending[(size_t) pos - 1].time > event.time)
    {
        pending[(size_t) pos] = pending[(size_t) pos - 1];
        --pos;
    }
    pending[(size_t) pos] = event;
    ++pendingCount;
}

void Processor::process (float* out, int n, double now)
{
    int32_t read = ringRead.load (std::memory_order_relaxed);
    const int32_t write = ringWrite.load (std::memory_order_acquire);
    while (read != write)
    {
        Event event = ring[(size_t) read];
        read = (read + 1) % queueSize;

        if (event.type == Event::reset)
        {
            pendingCount = 0;
            for (auto& v : voices)
                v.active = false;
        }
        else if (event.type == Event::start || event.type == Event::releaseAll)
        {
            // Untimed events get time 0, which falls due at this block's first sample for any
            // clock at or after 0.
            if (!event.timed)
                event.time = 0.0;
            insertPending (event);
        }
    }
    ringRead.store (read, std::memory_order_release);

    int c = 0;
    for (;;)
    {
        // Example with n = 128 and events due at 40, 40 and 90: voices render 0 to 40, both events
        // apply in arrival order, then 40 to 90 renders, the third event applies, and 90 to 128
        // finishes the block.
        int d = n;
        if (pendingCount > 0)
        {
            const int due = dueOffset (pending[0].time, now);
            if (due < n)
                d = std::max (due, c);
        }
        for (auto& v : voices)
            if (v.active)
                v.render (out, c, d);
        if (d >= n)
            break;
        c = d;
        while (pendingCount > 0 && dueOffset (pending[0].time, now) <= c)
        {
            const Event event = pending[0];
            std::move (pending.begin() + 1, pending.begin() + pendingCount, pending.begin());
            --pendingCount;
            apply (event);
        }
    }
}

void Processor::apply (const Event& event)
{
    if (event.type == Event::start)
    {
        // A new hit fades every sounding voice out within 4 ms; the four voices let those fades overlap.
        for (auto& v : voices)
            if (v.active && !v.releasing)
                v.release (0.004);

        int chosen = -1;
        for (int i = 0; i < numVoices; ++i)
        {
            if (!voices[(size_t) i].active)
            {
                chosen = i;
                break;
            }
        }
        if (chosen < 0)
        {
            chosen = 0;
            // When all four voices are busy, the one faded furthest is taken, with the lowest
            // index winning a tie.
            for (int i = 1; i < numVoices; ++i)
                if (voices[(size_t) i].fade < voices[(size_t) chosen].fade)
                    chosen = i;
        }
        // Without a random source the voice gets 0, which start() turns into noise state 1.
        const double r = random ? random() : 0.0;
        voices[(size_t) chosen].start (event.params, r);
    }
    else if (event.type == Event::releaseAll)
    {
        for (auto& v : voices)
            if (v.active)
                v.release (0.008);
    }
}

} // namespace tz6::drumfm
