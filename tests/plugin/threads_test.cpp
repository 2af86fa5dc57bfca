// The message thread's work against a block callback running on another thread: host state
// calls, the timer's work, retiring, pattern edits, motion paths, parameter changes, the PLAY
// buttons, sounds, mutation and undo, and the publishing of samples, exciters, custom waves
// and materials. Meant above all
// for the ThreadSanitizer build, which reports any access the two threads share unguarded.

#include "plugin/klonkar_processor.h"
#include "tests/support/processor_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using klonkar::test::flatSample;
using klonkar::test::setReal;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::vector<float> framesOf (int count, float value)
{
    std::vector<float> frames ((size_t) count * 128);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = value * std::sin (0.049 * (double) i);
    return frames;
}
} // namespace

TEST (Threads, MessageThreadWorkAgainstARunningBlockCallback)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, blockSize);
    setReal (k, "b_source", 2.0f);
    setReal (k, "s_source", 2.0f);
    setReal (k, "h_source", 2.0f);
    setReal (k, "x_motion", 10.0f);
    k.internalPlay = true;

    juce::MemoryBlock saved;
    k.getStateInformation (saved);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<bool> finite{ true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int n = 0; !stop.load() || n < 8; ++n)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1 + n % 5, 36 + (n * 7) % 72, (juce::uint8) 100),
                               n % blockSize);
                k.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite (buffer.getSample (ch, i)))
                            finite = false;

                ++blocks;
            }
        });

    constexpr int rounds = 60;
    std::uint32_t now = 0;

    for (int round = 0; round < rounds; ++round)
    {
        now += 1000;

        k.publishSample (round % 3, flatSample (2000 + 100 * round, 0.3f, rate), now);
        k.publishExciter (std::make_unique<std::vector<float>> (512, 0.1f * (float) (round % 7)), now);
        k.publishMachineFrames (framesOf (2 + round % 4, 0.5f), 2 + round % 4, "t", "/t.wav", 110.0);

        k.editPattern ([round] (klonkar::seq::Pattern& p) { p.lanes[round % 5].steps[round % 16].on ^= 1; });
        const auto copy = k.copyPattern();
        EXPECT_EQ (copy.lanes[0].length, 16);

        k.setMotionPath (round % 5, { { 0.1f, 0.2f }, { 0.9f, 0.4f }, { 0.5f, 0.95f } });
        float x = 0.0f, y = 0.0f;
        k.motionDot (round % 5, x, y);

        setReal (k, "stretch", 0.2f + 0.01f * (float) round);
        setReal (k, "m_crush", (float) (round % 2));
        setReal (k, "s_mute", (float) (round % 2));
        setReal (k, "reverb_size", 0.01f * (float) round);

        // Sounds, mutation and undo: the METAL material and lane samples change under the block.
        if (round % 6 == 0)
        {
            std::vector<float> strike (4800);
            for (size_t i = 0; i < strike.size(); ++i)
                strike[i] = (float) (std::exp (-0.002 * (double) i) * std::sin (0.07 * (double) (i * (1 + round % 3))));
            k.keepStrike (strike, rate);
            setReal (k, "source", 1.0f);
        }
        if (round % 6 == 3)
            k.forgetSound();
        k.setLaneSample (round % 3, flatSample (1000 + round, 0.2f, rate), "s");
        k.mutateLane (round % 5, 0.4f);
        k.mutateNow (klonkar::metal::Lean::Weirder, 0.5f);
        if (round % 4 == 1)
        {
            k.undoLane ((round + 4) % 5);
            k.undoMutate();
        }
        if (round % 15 == 14)
            k.initLane (round % 5);

        k.keyboardState.noteOn (1, 50 + round % 10, 0.8f);
        k.keyboardState.noteOff (1, 50 + round % 10, 0.0f);

        // The timer's work.
        k.rebuildOriginIfChanged();
        k.retireBuffers (now);

        if (round % 10 == 0)
        {
            juce::MemoryBlock state;
            k.getStateInformation (state);
            k.setStateInformation (saved.getData(), (int) saved.getSize());
        }

        // Let the audio thread run a few blocks between rounds.
        const int target = blocks.load() + 2;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 2 * rounds);
}
