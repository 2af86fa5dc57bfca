// The message thread's work against a block callback running on another thread: host state
// calls, the timer's work, retiring, pattern edits, motion paths, parameter changes, the PLAY
// buttons, sounds, mutation and undo, and the publishing of samples, exciters, custom waves
// and materials. Meant above all
// for the ThreadSanitizer build, which reports any access the two threads share unguarded.

#include "plugin/klonkar_processor.h"
#include "sounds/material_xml.h"
#include "sounds/state_parts.h"
#include "tests/support/message_pump.h"
#include "tests/support/processor_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

namespace
{
// Custom frames whose every value names the set they belong to and its frame count, so a voice
// can tell its own frames from a later set's: count * 4096 + generation, scaled below 1.
std::vector<float> codedFrames (int count, int generation)
{
    const float code = (float) (count * 4096 + generation % 4096) / 262144.0f;
    return std::vector<float> ((size_t) count * 128, code);
}

int countOfCode (float code)
{
    return (int) std::lround (code * 262144.0f) / 4096;
}
} // namespace

// MACHINE notes ring for many blocks on custom frames while the message thread publishes new
// waves as fast as it can and the timer's retiring runs between them. Every note must keep the
// frames it started with, whole and with their own count, and no set may be freed or written
// while a voice holds it.
TEST (Threads, MachineNotesKeepTheirFramesWhileWavesArePublished)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, blockSize);
    setReal (k, "m_mat_a", 4.0f);
    setReal (k, "m_wave", 95.0f);
    setReal (k, "m_decay", 4.0f);
    ASSERT_TRUE (k.publishMachineFrames (codedFrames (3, 0), 3, "w", "", 0.0));

    constexpr int blocks = 1500;
    std::atomic<bool> done{ false };
    std::atomic<int> customHits{ 0 }, wrongCount{ 0 }, changed{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            for (int n = 0; n < blocks; ++n)
            {
                midi.clear();

                // A note every third block: each of the six voices holds its frames for 18 blocks.
                if (n % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (2, 60 + n % 12, (juce::uint8) 100),
                                   (n * 37) % blockSize);

                k.processBlock (buffer, midi);

                for (const auto& voice : k.machineLane.voices)
                {
                    if (!voice.active || voice.hit.frames == k.bankFrames.data())
                        continue;

                    ++customHits;
                    const float code = voice.hit.frames[0];

                    if (countOfCode (code) != voice.hit.frameCount)
                        ++wrongCount;

                    for (int i = 0; i < voice.hit.frameCount * 128; ++i)
                    {
                        if (voice.hit.frames[i] != code)
                        {
                            ++changed;
                            break;
                        }
                    }
                }
            }

            done = true;
        });

    for (int generation = 1; !done.load(); ++generation)
    {
        const int count = generation % 2 == 0 ? 3 : 40;
        k.publishMachineFrames (codedFrames (count, generation), count, "w", "", 0.0);

        if (generation % 8 == 0)
            k.retireBuffers (juce::Time::getMillisecondCounter() + KlonkarProcessor::customFramesRetireMs + 1);
    }

    audio.join();

    EXPECT_GT (customHits.load(), blocks);
    EXPECT_EQ (wrongCount.load(), 0);
    EXPECT_EQ (changed.load(), 0);
}

// A host saving and restoring its project on its own thread while the user loads and saves METAL
// and MACHINE presets: every save holds one preset's whole material and one wave's name with its
// own path, whichever moment the host thread picks.
TEST (Threads, HostStateCallsMeetNoPresetHalfWritten)
{
    KlonkarProcessor k;

    k.mutateNow (klonkar::metal::Lean::Weirder, 0.9f);
    const auto metalA = k.laneSound (3);
    k.mutateNow (klonkar::metal::Lean::Brighter, 0.9f);
    const auto metalB = k.laneSound (3);
    const klonkar::metal::Material materials[]{ readMat (*metalA->getChildByName ("YOURS")),
                                                 readMat (*metalB->getChildByName ("YOURS")) };
    ASSERT_FALSE (klonkar::test::sameBytes (materials[0], materials[1]));

    ASSERT_TRUE (k.publishMachineFrames (framesOf (3, 0.5f), 3, "first", "/a/first.wav", 220.0));
    const auto machineA = k.laneSound (2);
    ASSERT_TRUE (k.publishMachineFrames (framesOf (5, 0.7f), 5, "second wave", "/b/second wave.wav", 0.0));
    const auto machineB = k.laneSound (2);

    ASSERT_TRUE (k.applyLaneSound (3, *metalA, "A"));
    ASSERT_TRUE (k.applyLaneSound (2, *machineA, "A"));
    juce::MemoryBlock saved;
    k.getStateInformation (saved);

    const auto wholeWave = [] (const juce::XmlElement* mwave)
    {
        if (mwave == nullptr)
            return false;

        const auto name = mwave->getStringAttribute ("name");
        const auto path = mwave->getStringAttribute ("path");
        return (name == "first" && path == "/a/first.wav") || (name == "second wave" && path == "/b/second wave.wav");
    };

    constexpr int rounds = 50;
    std::atomic<bool> done{ false };
    std::atomic<int> saves{ 0 }, tornMaterials{ 0 }, tornWaves{ 0 };

    std::thread host (
        [&]
        {
            juce::MemoryBlock state;

            for (int i = 0; !done.load() || i < 20; ++i)
            {
                state.reset();
                k.getStateInformation (state);
                const auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                ++saves;

                const auto* yours = document != nullptr ? document->getChildByName ("YOURS") : nullptr;
                const auto* played = yours != nullptr ? yours->getChildByName ("PLAYED") : nullptr;
                const auto material = played != nullptr ? readMat (*played) : klonkar::metal::Material{};

                if (!klonkar::test::sameBytes (material, materials[0]) &&
                    !klonkar::test::sameBytes (material, materials[1]))
                    ++tornMaterials;

                if (document == nullptr || !wholeWave (document->getChildByName ("MWAVE")))
                    ++tornWaves;

                k.setStateInformation (saved.getData(), (int) saved.getSize());
            }
        });

    // The presets keep changing until the host has saved a good many times: a busy machine may
    // leave the host's thread waiting while the rounds run.
    for (int round = 0; round < rounds || saves.load() < 40; ++round)
    {
        k.applyLaneSound (3, round % 2 == 0 ? *metalB : *metalA, "M");
        k.applyLaneSound (2, round % 2 == 0 ? *machineB : *machineA, "W");

        for (int save = 0; save < 4; ++save)
        {
            const auto preset = k.laneSound (2);
            if (!wholeWave (preset->getChildByName ("MWAVE")))
                ++tornWaves;
        }
    }

    done = true;
    host.join();

    EXPECT_GT (saves.load(), 20);
    EXPECT_EQ (tornMaterials.load(), 0);
    EXPECT_EQ (tornWaves.load(), 0);
}

// A path drawn while a host saves on its own thread: the save, which reads the points under the
// processor's lock, finds the path from before the stroke or the new one, never points of both.
TEST (Threads, ADrawnPathIsSavedWholeOrNotAtAll)
{
    KlonkarProcessor k;
    const std::vector<juce::Point<float>> strokes[]{ { { 0.1f, 0.1f }, { 0.9f, 0.2f }, { 0.4f, 0.8f } },
                                                     { { 0.8f, 0.9f }, { 0.2f, 0.5f }, { 0.7f, 0.1f } } };
    juce::String texts[2];

    for (size_t i = 0; i < 2; ++i)
    {
        k.setMotionPath (0, strokes[i]);
        texts[i] = klonkar::sounds::state::lanePathText (k, 0);
    }

    ASSERT_NE (texts[0], texts[1]);

    std::atomic<bool> done{ false };
    std::atomic<int> torn{ 0 };

    std::thread host (
        [&]
        {
            while (!done.load())
            {
                // What a save does for each lane's path.
                const juce::ScopedLock sl (k.messageLock);
                const auto text = klonkar::sounds::state::lanePathText (k, 0);

                if (text != texts[0] && text != texts[1])
                    ++torn;
            }
        });

    for (size_t stroke = 0; stroke < 2000; ++stroke)
        k.setMotionPath (0, strokes[stroke % 2]);

    done = true;
    host.join();
    EXPECT_EQ (torn.load(), 0);
}

namespace
{
// Sees every change to the parameter tree. A restore on a host's thread may hand the framework a
// finished tree, which the framework takes under its own lock; it must not change the root of a
// tree the framework already holds, as the framework's timer writes that tree at the same time.
struct TreeWatch : juce::ValueTree::Listener
{
    std::atomic<int> handedOver{ 0 }, changedAfter{ 0 };

    static bool hostThread() { return !juce::MessageManager::existsAndIsCurrentThread(); }

    void valueTreeRedirected (juce::ValueTree&) override
    {
        if (hostThread())
            ++handedOver;
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        if (hostThread() && !tree.getParent().isValid())
            ++changedAfter;
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override
    {
        if (hostThread() && !parent.getParent().isValid())
            ++changedAfter;
    }
};
} // namespace

// A host restoring its project on its own thread while knobs move: the framework's own timer
// writes moved values into its parameter tree on the message thread, under a lock of its own, and
// every write anywhere in the tree walks the root's listeners. So a restore leaves that tree's
// values to the framework, and finishes the tree it hands over before handing it over: the
// window's scale the document leaves out, and an element of a later version that carries an id.
// The saved values stay whole.
TEST (Threads, ARestoreOnAHostThreadLeavesTheParameterTreeToTheFramework)
{
    KlonkarProcessor k;
    setReal (k, "tune", -7.0f);
    setReal (k, "b_level", 0.25f);
    auto document = k.writeState();
    ASSERT_NE (document, nullptr);
    document->createNewChildElement ("LATER")->setAttribute ("id", "later");
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*document, saved);

    TreeWatch watch;

    // As the window keeps its scale, on the message thread.
    {
        const juce::ScopedLock sl (k.messageLock);
        k.apvts.state.setProperty ("ui_scale", 1.25, nullptr);
        k.apvts.state.addListener (&watch);
    }

    std::atomic<bool> done{ false };
    std::atomic<int> restores{ 0 };

    std::thread host (
        [&]
        {
            // With a pause between restores: a restore resets the moved values the timer would
            // write, and a timer that finds nothing to write slows down.
            while (!done.load() || restores.load() < 40)
            {
                k.setStateInformation (saved.getData(), (int) saved.getSize());
                ++restores;
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });

    for (int round = 0; round < 300 || restores.load() < 40; ++round)
    {
        setReal (k, "tune", (float) (round % 12));
        setReal (k, "b_level", 0.05f * (float) (round % 20));
        pumpMessages (5);
    }

    done = true;
    host.join();

    {
        const juce::ScopedLock sl (k.messageLock);
        k.apvts.state.removeListener (&watch);
    }

    EXPECT_GE (watch.handedOver.load(), restores.load());
    EXPECT_EQ (watch.changedAfter.load(), 0);

    k.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = k.writeState();
    ASSERT_NE (restored, nullptr);
    const auto* tune = restored->getChildByAttribute ("id", "tune");
    ASSERT_NE (tune, nullptr);
    EXPECT_EQ (tune->getDoubleAttribute ("value"), -7.0);
    EXPECT_NE (restored->getChildByName ("LATER"), nullptr);
    EXPECT_EQ (restored->getDoubleAttribute ("ui_scale"), 1.25);
}
