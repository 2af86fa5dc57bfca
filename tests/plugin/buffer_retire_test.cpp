// Replaced samples and exciters are freed only once they are old enough and the audio
// thread has shown that no voice plays them any more.

#include "plugin/klonkar_processor.h"
#include "tests/support/processor_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <mutex>
#include <thread>

using klonkar::test::flatSample;
using klonkar::test::setReal;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<klonkar::sample::Data> sampleOf (double seconds, float value = 0.5f)
{
    return flatSample ((int) (seconds * rate), value, rate);
}

void block (KlonkarProcessor& k, int note = -1)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    if (note >= 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    k.processBlock (audio, midi);
}

bool anySampleVoicePlays (const KlonkarProcessor& k, const void* data)
{
    for (const auto& lane : k.sampleLanes)
        for (const auto& voice : lane.voices)
            if (voice.active && voice.hit.data == data)
                return true;

    return false;
}
} // namespace

TEST (BufferRetire, ASampleAVoicePlaysOutlivesItsAge)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, blockSize);
    setReal (k, "s_source", 2.0f);

    // A long sample without decay: it plays for seconds.
    setReal (k, "s_length", 4.0f);
    k.publishSample (1, sampleOf (3.0), 1000);
    const auto* first = k.sampleData[1].load();
    block (k, 48);
    block (k);
    ASSERT_TRUE (anySampleVoicePlays (k, first));

    k.publishSample (1, sampleOf (0.01), 2000);
    ASSERT_EQ (k.sampleRetire.size(), 1u);

    // Far past its age, but a voice still plays it, and the host may stop calling blocks.
    k.retireBuffers (2000 + 10 * KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 1u);
    block (k);
    k.retireBuffers (2000 + 10 * KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 1u);

    // Eight new notes take every voice of the slot over with the new sample.
    for (int i = 0; i < 8; ++i)
        block (k, 48);

    ASSERT_FALSE (anySampleVoicePlays (k, first));

    // Not before its age, even so.
    k.retireBuffers (2000 + KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 1u);
    k.retireBuffers (2001 + KlonkarProcessor::sampleRetireMs);
    EXPECT_TRUE (k.sampleRetire.empty());
}

TEST (BufferRetire, AnUnplayedSampleGoesAtItsAgeWithoutAnyBlock)
{
    KlonkarProcessor k;
    k.publishSample (2, sampleOf (0.1), 0xFFFFFFF0u);
    k.publishSample (2, sampleOf (0.1), 0xFFFFFFF0u);
    k.publishSample (2, nullptr, 5u);
    EXPECT_EQ (k.sampleRetire.size(), 2u);
    EXPECT_EQ (k.sampleData[2].load(), nullptr);

    k.retireBuffers (0xFFFFFFF0u + KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 2u);
    k.retireBuffers (0xFFFFFFF1u + KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 1u);
    k.retireBuffers (6u + KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 0u);
}

TEST (BufferRetire, AHeldExciterWaitsForItsVoice)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, blockSize);
    setReal (k, "source", 1.0f);
    setReal (k, "through", 0.5f);
    setReal (k, "decay", 6.0f);

    // Two seconds of exciter: the voice plays it until it ends.
    k.publishExciter (std::make_unique<std::vector<float>> (96000, 0.01f), 0);
    const auto* held = k.exciter.load();
    block (k, 76);
    k.publishExciter (std::make_unique<std::vector<float>> (64, 0.01f), 10);

    k.retireBuffers (10 + 10 * KlonkarProcessor::exciterRetireMs);
    EXPECT_EQ (k.exciterRetire.size(), 1u);

    // Six new strikes take over the six voices.
    for (int i = 0; i < 6; ++i)
        block (k, 76);

    for (const auto& voice : k.metalLane.voices)
        ASSERT_NE (voice.hit.exciter, held->data());

    k.retireBuffers (10 + 10 * KlonkarProcessor::exciterRetireMs);
    EXPECT_TRUE (k.exciterRetire.empty());
}

TEST (BufferRetire, NoVoiceEverPlaysAFreedSampleWhileBlocksRunOnAnotherThread)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, blockSize);
    setReal (k, "h_source", 2.0f);
    setReal (k, "h_choke", 1.0f);
    setReal (k, "h_decay", 3.0f);

    constexpr int rounds = 300;

    // What the message thread has freed; the audio thread checks its voices against it. The
    // lists are reserved up front: the test allocates nothing that could take a freed
    // sample's address, except the placeholders below, which exist to take them.
    std::mutex freedLock;
    std::vector<const void*> freed, before, after;
    std::vector<std::unique_ptr<klonkar::sample::Data>> placeholders;
    freed.reserve (4 * rounds);
    before.reserve (4 * rounds);
    after.reserve (4 * rounds);
    placeholders.reserve (4 * rounds);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<int> violations{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> audioBuffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            int n = 0;

            while (!stop.load())
            {
                midi.clear();

                if (n % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 84 + n % 12 - 6, (juce::uint8) 100),
                                   (n * 37) % blockSize);

                k.processBlock (audioBuffer, midi);
                ++n;
                ++blocks;

                const std::lock_guard<std::mutex> lock (freedLock);

                for (const auto& voice : k.sampleLanes[2].voices)
                    if (voice.active && std::find (freed.begin(), freed.end(), voice.hit.data) != freed.end())
                        ++violations;
            }
        });

    std::uint32_t now = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto next = sampleOf (0.02 + 0.002 * (round % 50));

        {
            // Should an address come back from the allocator after all, it is a new sample.
            const std::lock_guard<std::mutex> lock (freedLock);
            freed.erase (std::remove (freed.begin(), freed.end(), next.get()), freed.end());
        }

        k.publishSample (2, std::move (next), now);

        before.clear();
        k.sampleRetire.forEach ([&] (const klonkar::sample::Data* d) { before.push_back (d); });

        {
            // Age alone would free everything at once: only the audio thread's word holds them.
            const std::lock_guard<std::mutex> lock (freedLock);
            now += KlonkarProcessor::sampleRetireMs + 1;
            k.retireBuffers (now);
            after.clear();
            k.sampleRetire.forEach ([&] (const klonkar::sample::Data* d) { after.push_back (d); });

            for (const auto* d : before)
                if (std::find (after.begin(), after.end(), d) == after.end())
                {
                    freed.push_back (d);
                    placeholders.push_back (std::make_unique<klonkar::sample::Data>());
                }
        }

        // Let the audio thread run a block or two between rounds.
        for (const int seen = blocks.load(); blocks.load() == seen;)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (violations.load(), 0);
    EXPECT_GE (blocks.load(), rounds);
    EXPECT_GE (freed.size(), (size_t) rounds / 4);
}
