#include "plugin/seq/sequencer.h"

#include "plugin/seq/block_link.h"

#include <algorithm>
#include <cmath>

namespace klonkar::seq
{

namespace
{
// A position this far from zero is treated as no position: step counters stay exact in 64 bits.
constexpr double maxBeats = 1.0e9;

// Host positions come from accumulated block lengths and carry rounding: a time within this many
// samples of a sample boundary counts as on it, so a step lands on the same sample whatever the blocks.
constexpr double edgeSamples = 1.0e-6;

// A host's loop shorter than one 1/32 step is not wrapped at: the host's position plays as it is.
constexpr double minLoopBeats = 0.125;

int64_t floorToInt (double v) noexcept
{
    return (int64_t) std::floor (v);
}
} // namespace

Sequencer::Sequencer()
{
    std::fill (std::begin (stepNow), std::end (stepNow), -1);
    eventList.resize ((size_t) capacityFor (sampleRate, 8192));
}

int Sequencer::capacityFor (double rate, int blockSize)
{
    // Worst case: 999 BPM, 1/32 steps, ratchet 4, every step on, in all five lanes;
    // each note-on owes one note-off, plus the note-offs still owed from the last block. A
    // host's loop may wrap the block up to once per 1/32 step, and each wrap may start
    // one more step.
    const double fastestSamplesPerBeat = std::max (rate, 1000.0) * 60.0 / 999.0;
    const double beats = std::max (blockSize, 1) / fastestSamplesPerBeat;
    const int stepsPerLane = 2 * ((int) std::ceil (beats * kRates[numRates - 1]) + 2);
    const int onsPerLane = stepsPerLane * 4;
    return Pattern::numLanes * onsPerLane * 2 + Pattern::numLanes * 128 + 8;
}

void Sequencer::prepare (double rate, int maxBlockSize)
{
    sampleRate = rate;
    eventList.assign ((size_t) capacityFor (rate, maxBlockSize), Event {});
    eventCount = 0;
}

void Sequencer::push (const Event& e) noexcept
{
    if (eventCount < (int) eventList.size())
        eventList[(size_t) eventCount++] = e;
}

double Sequencer::samplesInto (double t) const noexcept
{
    return (t - blockStart) * samplesPerBeat + edgeSamples;
}

int Sequencer::offsetOf (double t, int numSamples) const noexcept
{
    const double v = std::trunc (samplesInto (t));
    return (int) std::clamp (v, 0.0, (double) (numSamples - 1));
}

void Sequencer::pushOff (int lane, int note, int offset, bool cutByNoteOn) noexcept
{
    Owed& o = owed[lane][note];

    // A note that ends on the sample it started on goes after that sample's note-ons; one that a
    // note-on of the same note on that sample cuts goes between the two, where it was made.
    const bool ownSample = o.onBlock == blockSerial && o.onOffset == offset;
    const Rank rank = ownSample ? (cutByNoteOn ? rankOn : rankOwnOff) : rankOff;
    push ({ offset, Event::noteOff, o.channel, (uint8_t) note, 0, (uint8_t) rank });
    o.pending = false;
    --pendingCount;
}

void Sequencer::releaseAll (int offset) noexcept
{
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
        for (int note = 0; note < 128; ++note)
            if (owed[lane][note].pending)
                pushOff (lane, note, offset);
    pendingCount = 0;
}

void Sequencer::releaseDue (int numSamples) noexcept
{
    if (pendingCount == 0)
        return;
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
        for (int note = 0; note < 128; ++note)
            if (owed[lane][note].pending && samplesInto (owed[lane][note].at) < (double) numSamples)
                pushOff (lane, note, offsetOf (owed[lane][note].at, numSamples));
}

void Sequencer::advanceClock (Mode newMode, double start, int numSamples) noexcept
{
    if (newMode != mode)
    {
        // The own clock starts at beat 0; stopped, the position goes on from where it was.
        clockBase = newMode == Mode::own ? 0.0 : (std::isfinite (beat) ? beat : 0.0);
        clockSamples = 0;
        clockSamplesPerBeat = samplesPerBeat;
        mode = newMode;
    }

    if (samplesPerBeat != clockSamplesPerBeat)
    {
        clockBase += (double) clockSamples / clockSamplesPerBeat;
        clockSamples = 0;
        clockSamplesPerBeat = samplesPerBeat;
    }

    if (! std::isfinite (clockBase) || std::abs (clockBase) >= maxBeats)
    {
        clockBase = 0.0;
        clockSamples = 0;
    }

    hostStart = start;
    blockClock = clockSamples;
    clockSamples += std::max (numSamples, 0);
}

double Sequencer::beatAt (int offset) const noexcept
{
    if (mode == Mode::host)
        return hostStart + offset / samplesPerBeat;

    return clockBase + (double) (blockClock + offset) / clockSamplesPerBeat;
}

bool Sequencer::begin (const Transport& transport, bool internalPlay, double bpmParameter, int numSamples)
{
    const double fallback = std::isfinite (bpmParameter) ? bpmParameter : 120.0;
    const bool hostDriven = transport.hostPlaying && transport.hasPosition && std::isfinite (transport.ppq)
                         && std::abs (transport.ppq) < maxBeats;

    bool running = true;
    ownClock = false;
    double start = 0.0;
    double t = fallback;

    if (hostDriven)
    {
        start = transport.ppq;
        if (transport.hasTempo && ! std::isfinite (transport.bpm))
            t = 120.0;
        else if (transport.hasTempo && transport.bpm > 1.0)
            t = transport.bpm;
        internalRunning = false;
    }
    else if (internalPlay)
    {
        if (! internalRunning)
            internalPosition = 0.0;
        start = internalPosition;
        internalRunning = true;
        ownClock = true;
    }
    else
    {
        internalRunning = false;
        running = false;
    }

    tempoNow = std::clamp (t, 20.0, 999.0);
    samplesPerBeat = std::max (sampleRate, 1000.0) * 60.0 / tempoNow;
    advanceClock (hostDriven ? Mode::host : (running ? Mode::own : Mode::stopped), start, numSamples);
    beat = running ? start : beat + numSamples / samplesPerBeat;
    if (! std::isfinite (beat) || std::abs (beat) >= maxBeats)
        beat = 0.0;

    eventCount = 0;

    if (! running)
    {
        if (last.running)
        {
            // Whatever is still owed is covered by the all-notes-off.
            for (auto& row : owed)
                for (auto& o : row)
                    o.pending = false;
            pendingCount = 0;
            allOffPending = true;
        }
        if (allOffPending && numSamples > 0)
        {
            push ({ 0, Event::allNotesOff, 1, 0, 0 });
            allOffPending = false;
        }
        last.running = false;
        std::fill (std::begin (stepNow), std::end (stepNow), -1);
        return false;
    }

    // A block without samples can carry no event: leave everything owed for the next one.
    if (numSamples <= 0)
        return false;

    blockStart = start;
    blockEnd = start + numSamples / samplesPerBeat;
    ++blockSerial;

    if (allOffPending)
    {
        push ({ 0, Event::allNotesOff, 1, 0, 0 });
        allOffPending = false;
    }

    NextBlock next;
    next.hostDriven = hostDriven;
    next.start = start;
    next.samplesPerBeat = samplesPerBeat;
    next.sampleKnown = hostDriven && transport.hasSamplePosition;
    next.sample = transport.samplePosition;
    next.hasLoop = hostDriven && transport.looping && std::isfinite (transport.loopStart)
                && std::isfinite (transport.loopEnd) && std::abs (transport.loopStart) < maxBeats
                && std::abs (transport.loopEnd) < maxBeats && transport.loopEnd - transport.loopStart >= minLoopBeats;
    next.loopStart = next.hasLoop ? transport.loopStart : 0.0;
    next.loopEnd = next.hasLoop ? transport.loopEnd : 0.0;
    next.sampleRate = sampleRate;

    const BlockLink link = linkBlocks (last, next);
    if (link.kind == BlockLink::continues)
    {
        moveBack (link.moveBack);
    }
    else if (last.running)
    {
        // A host that loops without saying so jumps back like this: what sounds keeps the rest
        // of its gate. Any other relocation ends it at once.
        if (link.kind == BlockLink::jumpsBack && hostDriven)
            carryOwed (start);
        else
            releaseAll (0);
    }

    timeline = link.timeline;
    last = { true,
             hostDriven,
             start,
             blockEnd,
             numSamples,
             samplesPerBeat,
             next.sampleKnown,
             next.sample,
             timeline,
             std::max (link.playedUntil, blockEnd),
             link.pastEnd };
    return true;
}

void Sequencer::moveBack (double beats) noexcept
{
    // The host's positions moved back by whole loop lengths: so do the note-offs kept in them.
    if (beats == 0.0)
        return;
    for (auto& row : owed)
        for (auto& o : row)
            if (o.pending)
                o.at -= beats;
}

void Sequencer::carryOwed (double start) noexcept
{
    // Each note ends as many samples after this block's start as it had left after the last
    // block's end.
    for (auto& row : owed)
        for (auto& o : row)
            if (o.pending)
                o.at = start + std::max (0.0, (o.at - last.end) * last.samplesPerBeat) / samplesPerBeat;
}

void Sequencer::play (const Pattern& pattern, int numSamples)
{
    const double S = blockStart;
    const double E = blockEnd;
    const float gateRaw = std::isfinite (pattern.gate) ? pattern.gate : 0.5f;
    const double g = std::clamp ((double) gateRaw, 0.05, 1.0);
    const double swing = std::isfinite (pattern.swing) ? std::clamp ((double) pattern.swing, 0.0, 1.0) : 0.0;

    const double timelineStart = S - timeline.shiftAt (std::max (S, timeline.playFrom));
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
    {
        const auto& L = pattern.lanes[lane];
        const double H = stepBeats (std::clamp ((int) L.rate, 0, numRates - 1));
        const int shown = std::clamp ((int) L.length, 1, Pattern::maxSteps);
        stepNow[lane] = (int) (((floorToInt (timelineStart / H) % shown) + shown) % shown);
    }

    // The block in spans of the timeline: one, or more where the timeline wraps at the loop's
    // end, each sounding at its own shift from the host's positions.
    double from = timeline.playFrom;
    double shift = timeline.shift;
    const double loopEnd = timeline.loopEnd;
    const double loopLength = timeline.loopEnd - timeline.loopStart;

    for (;;)
    {
        double to = E;
        double xTo = (double) numSamples;
        bool wraps = false;
        if (timeline.bound && loopEnd + shift < E)
        {
            to = loopEnd + shift;
            xTo = (to - S) * samplesPerBeat;
            wraps = true;
        }

        playSpan (pattern, from - shift, to - shift, shift, (from - S) * samplesPerBeat, xTo, numSamples, g, swing);

        if (! wraps)
            break;
        from = to;
        shift += loopLength;
    }

    releaseDue (numSamples);
    sortEvents();

    if (ownClock)
        internalPosition = E;
}

void Sequencer::playSpan (const Pattern& pattern, double from, double to, double shift, double xFrom, double xTo,
                          int numSamples, double g, double swing) noexcept
{
    const int capacityLeftForOns = (int) eventList.size() - 1;

    for (int lane = 0; lane < Pattern::numLanes; ++lane)
    {
        const auto& L = pattern.lanes[lane];
        if (L.length <= 0)
            continue;

        const int rate = std::clamp ((int) L.rate, 0, numRates - 1);
        const double H = stepBeats (rate);
        const int64_t length = std::min ((int) L.length, Pattern::maxSteps);
        const int64_t first = floorToInt (from / H) - 1;
        const int64_t last = floorToInt (to / H);

        for (int64_t i = first; i <= last; ++i)
        {
            // Swing delays an odd step by up to half a step, so its last sub-hits may come after
            // the next step's first ones: the two steps are played together, in time order, so
            // that each note-on of a note ends the one before it.
            SubHit hits[8];
            int count = 0;
            const auto add = [&] (int64_t k)
            {
                const Step& step = L.steps[((k % length) + length) % length];
                if (step.on != 1)
                    return;

                // Swing delays the off-beat steps by the global counter's parity; triplet eighths never swing.
                const bool odd = (k % 2) != 0;
                const double delay = (odd && rate != 1) ? swing * 0.5 * H : 0.0;
                const int r = step.ratchet == 0 ? 1 : std::min ((int) step.ratchet, 4);
                for (int j = 0; j < r; ++j)
                {
                    // Insertion keeps the order of equal times: the earlier step's sub-hit first.
                    const SubHit hit { (double) k * H + delay + j * (H / r), H / r, k, j, &step };
                    int at = count++;
                    for (; at > 0 && hits[at - 1].t > hit.t; --at)
                        hits[at] = hits[at - 1];
                    hits[at] = hit;
                }
            };
            add (i);
            if ((i % 2) != 0 && i < last)
                add (++i);

            for (int h = 0; h < count; ++h)
            {
                const SubHit& hit = hits[h];
                const Step& step = *hit.step;
                const double t = hit.t;
                const double x = samplesInto (t + shift);
                if (x < xFrom || x >= xTo || ! chancePasses (lane, hit.counter, hit.j, step.chance))
                    continue;

                // Room for this note-on, the note-off it may end early, and every note-off still owed.
                if (eventCount + pendingCount + 2 > capacityLeftForOns)
                    continue;

                const int channel = std::min ((int) step.corner, 4) + 1;
                const int note = std::clamp (kLaneBase[lane] + step.pitch, kLaneLo[lane], kLaneHi[lane]);
                const int velocity = step.velocity == 0 ? 1 : std::min ((int) step.velocity, 127);
                const int offset = offsetOf (t + shift, numSamples);
                Owed& o = owed[lane][note];

                // A note ends no later than the next start of the same note; one due earlier
                // still ends at its own time, so the result does not depend on the blocks.
                if (o.pending)
                    pushOff (lane, note, std::min (offsetOf (o.at, numSamples), offset), true);

                push ({ offset, Event::noteOn, (uint8_t) channel, (uint8_t) note, (uint8_t) velocity, rankOn });
                o = { t + shift + g * hit.length, blockSerial, offset, (uint8_t) channel, true };
                ++pendingCount;
            }
        }
    }
}

void Sequencer::sortEvents() noexcept
{
    // By offset, then rank; note-offs of one rank by note, whichever way they were produced
    // (at a later note-on of their note or at the end of the block), so the order at a sample
    // does not depend on the blocks.
    const auto goesAfter = [] (const Event& a, const Event& b)
    {
        if (a.offset != b.offset)
            return a.offset > b.offset;
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return a.kind == Event::noteOff && a.note > b.note;
    };

    // Insertion sort: stable, allocation-free, and the list is already nearly sorted.
    for (int i = 1; i < eventCount; ++i)
    {
        const Event e = eventList[(size_t) i];
        int j = i - 1;
        while (j >= 0 && goesAfter (eventList[(size_t) j], e))
        {
            eventList[(size_t) j + 1] = eventList[(size_t) j];
            --j;
        }
        eventList[(size_t) j + 1] = e;
    }
}

} // namespace klonkar::seq
