/*
 * Turns the generator's named values into parameter writes and pattern lanes on one processor. set
 * and pick find parameters by ID and write normalised values as change gestures; corners, sends
 * and motion chain these calls under a lane's prefix. lane parses a rhythm string into steps,
 * attaches pitches and hands the finished lane to the processor's editPattern. Every write that
 * cannot land goes through miss, which counts it and records its text.
 */
#include "sounds/kit_writer.h"

#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

#include <algorithm>

namespace klonkar::kits
{

void Kit::miss (const juce::String& text)
{
    // This count is what generate returns to its caller.
    ++misses;
    missList.add (text);
}

void Kit::write (juce::RangedAudioParameter& param, float normalised)
{
    klonkar::sounds::setNormalisedByGesture (param, normalised);
}

Kit& Kit::set (const juce::String& id, float value)
{
    if (auto* param = processor.apvts.getParameter (id))
        write (*param, param->convertTo0to1 (value));
    else
        miss (id);

    return *this;
}

Kit& Kit::pick (const juce::String& id, const juce::String& text)
{
    auto* param = processor.apvts.getParameter (id);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // The text must match a choice exactly; an index of -1 falls through to miss.
        const int index = choice->choices.indexOf (text);
        if (index >= 0)
        {
            write (*choice, choice->convertTo0to1 ((float) index));
            return *this;
        }
    }
    else if (param != nullptr)
    {
        const auto& range = param->getNormalisableRange();
        // Whole values from start to end are tried in order and the first whose text matches wins;
        // for a range of 0..3 that compares the texts of 0, 1, 2 and 3.
        for (int v = (int) range.start; v <= (int) range.end; ++v)
        {
            const float normalised = param->convertTo0to1 ((float) v);
            // 40 is the longest text getText may return here.
            if (param->getText (normalised, 40) == text)
            {
                write (*param, normalised);
                return *this;
            }
        }
    }

    miss (id + " = " + text);
    return *this;
}

Kit& Kit::corners (const juce::String& prefix, const juce::String& a, const juce::String& b, const juce::String& c,
                   const juce::String& d)
{
    // The four picks run in order, and each one misses on its own without stopping the rest.
    return pick (prefix + "mat_a", a).pick (prefix + "mat_b", b).pick (prefix + "mat_c", c).pick (prefix + "mat_d", d);
}

Kit& Kit::sends (int lane, float chorus, float tape, float delay, float reverb)
{
    const auto prefix = KlonkarProcessor::lanePrefix (lane);
    return set (prefix + "send_chorus", chorus)
        .set (prefix + "send_tape", tape)
        .set (prefix + "send_delay", delay)
        .set (prefix + "send_reverb", reverb);
}

Kit& Kit::motion (int lane, const juce::String& shape, const juce::String& rate, float depth)
{
    const auto prefix = KlonkarProcessor::lanePrefix (lane);
    return pick (prefix + "motion", shape).pick (prefix + "motion_rate", rate).set (prefix + "motion_depth", depth);
}

// The rhythm alphabet: "." rest, "x" hit, "X" accent, "g" ghost, "?" a hit at even chance,
// "~" a rare hit, "A".."D" accents on a corner, "a".."d" hits on a corner, "2".."4"
// ratchets. Spaces and "|" only group the text.
Kit& Kit::lane (int lane, const juce::String& rhythm, int rate, const std::vector<int>& notes)
{
    if (lane < 0 || lane >= seq::Pattern::numLanes)
    {
        jassertfalse;
        return *this;
    }

    std::vector<seq::Step> steps;

    for (auto p = rhythm.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar ch = *p;
        if (ch == ' ' || ch == '|')
            continue;

        seq::Step s;
        // Every character other than '.' plays, including the ratchet digits and corner letters.
        s.on = ch != '.' ? 1 : 0;

        if (ch == 'X')
            s.velocity = 125;
        else if (ch == 'g')
            s.velocity = 50;
        else if (ch == '?')
        {
            s.velocity = 90;
            s.chance = 50;
        }
        else if (ch == '~')
        {
            s.velocity = 80;
            s.chance = 25;
        }
        else if (ch >= 'A' && ch <= 'D')
        {
            s.corner = (uint8_t) (ch - 'A' + 1);
            s.velocity = 125;
        }
        else if (ch >= 'a' && ch <= 'd')
            s.corner = (uint8_t) (ch - 'a' + 1);
        else if (ch >= '2' && ch <= '4')
        {
            s.velocity = 95;
            s.ratchet = (uint8_t) (ch - '0');
        }
        else if (ch != '.' && ch != 'x')
        {
            // An unknown character becomes no step at all, so the lane comes out shorter than the
            // string.
            miss ("step '" + juce::String::charToString (ch) + "'");
            continue;
        }

        steps.push_back (s);
    }

    const int count = (int) steps.size();
    // An empty or overlong pattern leaves the lane as it was.
    if (count == 0 || count > seq::Pattern::maxSteps)
    {
        miss ("pattern length " + juce::String (count));
        return *this;
    }

    if (!notes.empty())
    {
        size_t k = 0;
        for (auto& s : steps)
            if (s.on != 0)
                s.pitch = (int8_t) std::clamp (notes[k++ % notes.size()], -12, 12);
    }

    // Built outside the lock, so the audio thread's try of it fails for as short as can be.
    seq::Pattern::Lane fresh = seq::Pattern().lanes[lane];
    fresh.length = count;
    fresh.rate = std::clamp (rate, 0, seq::numRates - 1);
    // Only count steps are copied; the steps after them stay at their defaults.
    std::copy (steps.begin(), steps.end(), fresh.steps);

    // The lambda captures fresh and lane by reference and replaces the whole lane in one
    // assignment.
    processor.editPattern ([&] (seq::Pattern& pattern) { pattern.lanes[lane] = fresh; });

    return *this;
}

} // namespace klonkar::kits
