// The block callback allocates nothing in normal running: every allocation made on this
// executable's threads while `counting` is set is counted.

#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "../support/malloc_counter.h"

namespace
{
// Takes the value in the parameter's own units and converts it to the 0..1 range that
// setValueNotifyingHost expects.
void set (KlonkarProcessor& k, const juce::String& id, float value)
{
    auto* param = k.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Blocks with notes on every lane and channel, sample voices, sends and GRIND on; returns
// how many allocations the block callbacks made.
int countAllocations (KlonkarProcessor& k, int blockSize, int blocks)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves space up front so the buffer does not grow as events are added in each block.
    midi.ensureSize (4096);
    int before = allocations.load();

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();

        // Notes 30, 35, …, 95 make fourteen on/off pairs per block, spread over channels 1 to 6 at
        // positions wrapped to the block length.
        for (int note = 30; note < 100; note += 5)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1 + (b + note) % 6, note, (juce::uint8) (40 + note)),
                           (b * 31 + note * 7) % blockSize);
            midi.addEvent (juce::MidiMessage::noteOff (1 + (b + note) % 6, note), (b * 17 + note) % blockSize);
        }

        // A long system-exclusive message and a controller pass through untouched.
        const juce::uint8 sysex[64]{};
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 3);
        midi.addEvent (juce::MidiMessage::allNotesOff (2), blockSize - 1);

        // PLAY buttons between blocks.
        k.keyboardState.noteOn (1, 48 + b % 40, 0.85f);
        k.keyboardState.noteOff (1, 48 + b % 40, 0.0f);

        // Only processBlock is counted; building the MIDI and pressing keys happen outside the
        // window.
        counting = true;
        k.processBlock (audio, midi);
        counting = false;
    }

    // The difference from the count taken before the loop, so earlier allocations do not matter.
    return allocations.load() - before;
}
} // namespace

TEST (AudioAllocation, CountingSeesAllocations)
{
    counting = true;
    auto* p = std::malloc (16);
    // malloc plus a make_unique of a vector allocates at least twice (the vector object and its
    // storage), so a working counter must see two or more.
    auto v = std::make_unique<std::vector<float>> (100);
    counting = false;
    std::free (p);
    EXPECT_GE (allocations.load(), 2);
}

TEST (AudioAllocation, BlocksAllocateNothing)
{
    for (const int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        KlonkarProcessor k;
        k.prepareToPlay (48000.0, blockSize);

        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
            for (const char* bus : { "send_chorus", "send_tape", "send_delay", "send_reverb" })
                set (k, KlonkarProcessor::lanePrefix (lane) + bus, 0.4f);

        set (k, "grind", 0.5f);
        set (k, "growl", 0.6f);
        set (k, "s_room", 0.5f);
        set (k, "m_crush", 0.5f);
        set (k, "source", 1.0f);
        set (k, "through", 0.5f);
        set (k, "m_wave", 95.0f);
        set (k, "h_source", 2.0f);
        set (k, "b_source", 2.0f);
        set (k, "s_source", 1.0f);

        auto sample = std::make_unique<klonkar::sample::Data>();
        sample->pcm.assign (4800, 0.3f);
        // Lane 0 gets a copy and lane 2 the original, so two lanes hold sample data.
        k.publishSample (0, std::make_unique<klonkar::sample::Data> (*sample), 0);
        k.publishSample (2, std::move (sample), 0);
        k.publishExciter (std::make_unique<std::vector<float>> (2000, 0.1f), 0);

        // 200 blocks at each size; even one allocation fails the test.
        EXPECT_EQ (countAllocations (k, blockSize, 200), 0);
    }
}

TEST (AudioAllocation, TheDensestPatternAllocatesNothing)
{
    // Every step of every lane on, 1/32 and ratcheted four times, at the fastest tempo.
    for (const int blockSize : { 64, 1024, 8192 })
    {
        SCOPED_TRACE (blockSize);
        KlonkarProcessor k;
        k.prepareToPlay (48000.0, blockSize);
        set (k, "bpm", 240.0f);
        k.editPattern (
            [] (klonkar::seq::Pattern& pattern)
            {
                for (auto& lane : pattern.lanes)
                {
                    lane.length = klonkar::seq::Pattern::maxSteps;
                    // The last rate index, with 240 bpm, maximum length and four ratchets on every
                    // step, gives the most events per block.
                    lane.rate = klonkar::seq::numRates - 1;

                    for (auto& step : lane.steps)
                    {
                        step.on = 1;
                        step.ratchet = 4;
                        step.corner = 2;
                    }
                }
            });
        k.internalPlay = true;

        EXPECT_EQ (countAllocations (k, blockSize, 40), 0);
        // These two checks show the sequencer really ran and produced MIDI, so the zero count does
        // not come from an idle processor.
        EXPECT_TRUE (k.playing.load());
        EXPECT_GT (k.addedMidi.getNumEvents(), 0);
    }
}
