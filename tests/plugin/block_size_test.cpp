// A render must not depend on how the host cuts it into blocks: a dense groove on every lane,
// with every send, GRIND, the MACHINE space, the SNARE room, the BODY growl and motion on,
// rendered at fixed block sizes and at random ones, must come out bit for bit the same.

#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int totalSamples = 120000; // 2.5 s

struct Event
{
    int sample;
    juce::MidiMessage message;
};

// Every lane on uneven subdivisions at 150 BPM, walking the dot and the four corners, with
// note-offs of their own and one all-notes-off: note-ons slice every block differently.
std::vector<Event> groove()
{
    constexpr int laneNotes[]{ 36, 50, 64, 76, 90 };
    const double sixteenth = 60.0 / 150.0 / 4.0 * sampleRate;
    std::vector<Event> events;

    for (int step = 0; step * sixteenth < totalSamples; ++step)
    {
        const int repeats = step % 4 == 2 ? 3 : (step % 4 == 3 ? 2 : 1);
        const double sub = sixteenth / repeats;

        for (int r = 0; r < repeats; ++r)
            for (int lane = 0; lane < 5; ++lane)
            {
                // Lanes a few samples apart, so they do not all start on one sample.
                const int at = (int) (step * sixteenth + r * sub) + lane * 7 + (step * 13) % 11;
                const int channel = 1 + (step + lane) % 5;
                const int note = laneNotes[lane] + (step * 3 + lane) % 5;
                const auto velocity = (juce::uint8) (50 + (step * 7 + r * 13 + lane * 5) % 77);
                events.push_back ({ at, juce::MidiMessage::noteOn (channel, note, velocity) });
                events.push_back ({ at + (int) (sub * 0.4), juce::MidiMessage::noteOff (channel, note) });
            }
    }

    events.push_back ({ totalSamples / 2 + 3, juce::MidiMessage::allNotesOff (1) });
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

void set (KlonkarProcessor& k, const juce::String& id, float value)
{
    auto* parameter = k.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Everything that runs on a clock of its own is switched on.
void setUp (KlonkarProcessor& k)
{
    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        const auto prefix = KlonkarProcessor::lanePrefix (lane);
        float amount = 0.3f + 0.05f * (float) lane;

        for (const char* bus : { "send_chorus", "send_tape", "send_delay", "send_reverb" })
        {
            set (k, prefix + bus, amount);
            amount += 0.1f;
        }

        set (k, prefix + "env_a", 0.002f * (float) lane);
        set (k, prefix + "env_d", 0.2f);
        set (k, prefix + "env_s", 0.6f);
        set (k, prefix + "env_r", 0.3f);
    }

    const std::pair<const char*, float> settings[]{
        { "grind", 0.6f },        { "grind_tone", 0.4f },     { "growl", 0.7f },        { "growl_hold", 0.6f },
        { "growl_type", 1.0f },   { "space", 0.8f },          { "space_decay", 0.5f },  { "shimmer", 0.4f },
        { "s_room", 0.7f },       { "s_gate", 0.3f },         { "s_punch", 0.8f },      { "m_crush", 0.3f },
        { "m_sweep", 0.6f },      { "m_attack", 0.2f },       { "drop", 5.0f },         { "rattle", 0.5f },
        { "h_choke", 0.4f },      { "h_sizzle", 0.5f },       { "chorus_type", 2.0f },  { "chorus_depth", 0.8f },
        { "chorus_rate", 0.7f },  { "tape_feedback", 0.6f },  { "tape_wow", 0.7f },     { "delay_feedback", 0.6f },
        { "delay_spread", 0.5f }, { "reverb_shimmer", 0.3f }, { "reverb_decay", 0.5f },
    };

    for (const auto& [id, value] : settings)
        set (k, id, value);

    // Dots moving fast: a circle, a Lissajous figure and the random walk at "1/8".
    const std::pair<const char*, float> motions[]{ { "b_", 1.0f }, { "s_", 8.0f }, { "x_", 10.0f } };
    for (const auto& [prefix, shape] : motions)
    {
        set (k, juce::String (prefix) + "motion", shape);
        set (k, juce::String (prefix) + "motion_rate", 5.0f);
        set (k, juce::String (prefix) + "motion_depth", 0.8f);
    }

    // The sequencer's own notes join the host's.
    k.internalPlay = true;
}

// Renders the groove in blocks of the sizes `nextSize` gives.
template <typename NextSize> std::vector<float> render (NextSize nextSize, int preparedSize)
{
    auto k = std::make_unique<KlonkarProcessor>();
    setUp (*k);
    k->prepareToPlay (sampleRate, preparedSize);

    const auto events = groove();
    std::vector<float> out ((size_t) totalSamples * 2);
    size_t next = 0;

    for (int start = 0; start < totalSamples;)
    {
        const int n = std::min (nextSize(), totalSamples - start);
        juce::AudioBuffer<float> audio (2, n);
        juce::MidiBuffer midi;

        for (; next < events.size() && events[next].sample < start + n; ++next)
            midi.addEvent (events[next].message, events[next].sample - start);

        k->processBlock (audio, midi);

        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (start + i) * 2] = audio.getSample (0, i);
            out[(size_t) (start + i) * 2 + 1] = audio.getSample (1, i);
        }

        start += n;
    }

    return out;
}

std::vector<float> renderFixed (int blockSize)
{
    return render ([blockSize] { return blockSize; }, blockSize);
}

// The first sample where two renders differ, -1 when they are identical.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return (int) (i / 2);

    return -1;
}

const std::vector<float>& reference()
{
    static const auto ref = renderFixed (512);
    return ref;
}
} // namespace

TEST (BlockSize, TheGrooveIsLoudAndFinite)
{
    const auto& ref = reference();
    double energy = 0.0;

    for (float x : ref)
    {
        ASSERT_TRUE (std::isfinite (x));
        energy += (double) x * x;
    }

    EXPECT_GT (std::sqrt (energy / (double) ref.size()), 0.05);
}

TEST (BlockSize, FixedBlockSizesRenderTheSameSamples)
{
    for (int blockSize : { 1, 7, 64, 4096 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (firstDifference (renderFixed (blockSize), reference()), -1);
    }
}

TEST (BlockSize, RandomBlockSizesRenderTheSameSamples)
{
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u })
    {
        SCOPED_TRACE (seed);
        std::mt19937 rng (seed);

        // Sizes spread evenly on a log scale from 1 to 4096, so single samples and odd little
        // blocks come as often as long ones.
        std::uniform_real_distribution<double> logSize (0.0, std::log (4097.0));
        const auto out = render ([&] { return std::clamp ((int) std::exp (logSize (rng)), 1, 4096); }, 4096);
        EXPECT_EQ (firstDifference (out, reference()), -1);
    }
}
