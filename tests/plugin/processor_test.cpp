/*
 * Checks what KlonkarProcessor tells the host, which bus layouts it accepts, how prepareToPlay
 * sizes and resets its working state, the parameter lookup cache, the timed freeing of replaced
 * buffers in RetireQueue, state saving and loading, and the locking between host threads and the
 * timer. Each test builds a fresh processor and reads its fields directly rather than through
 * audio output. The cache tests depend on p() giving the same value as the tree's raw parameter,
 * whether the key got a slot or not. The thread tests depend on messageLock guarding each call
 * that hands buffers over or touches saved state.
 */
#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout from input and output sets, so isBusesLayoutSupported can be asked directly
// without a host.
Layout layoutOf (const juce::Array<juce::AudioChannelSet>& inputs, const juce::Array<juce::AudioChannelSet>& outputs)
{
    Layout layout;
    layout.inputBuses = inputs;
    layout.outputBuses = outputs;
    return layout;
}

std::vector<const std::vector<float>*> scratchBuffers (const KlonkarProcessor& k)
{
    // Gathers every scratch buffer that prepareToPlay sizes: the fixed lane and return buffers,
    // then one per slot output and a left and right buffer for each send.
    std::vector<const std::vector<float>*> all{ &k.bodyBuf, &k.metalBuf, &k.machineL, &k.machineR, &k.snareL,
                                                &k.snareR,  &k.returnL,  &k.returnR,  &k.hihatBuf };

    for (size_t i = 0; i < k.slotOut.size(); ++i)
        all.push_back (&k.slotOut[i]);

    for (size_t i = 0; i < k.sendL.size(); ++i)
    {
        all.push_back (&k.sendL[i]);
        all.push_back (&k.sendR[i]);
    }

    return all;
}
} // namespace

TEST (Processor, HostFacingAnswers)
{
    KlonkarProcessor k;

    EXPECT_EQ (k.getName(), "Klonkar");
    EXPECT_TRUE (k.acceptsMidi());
    EXPECT_FALSE (k.producesMidi());
    EXPECT_FALSE (k.isMidiEffect());
    EXPECT_TRUE (k.hasEditor());
    EXPECT_EQ (k.getNumPrograms(), 1);
    EXPECT_EQ (k.getCurrentProgram(), 0);
    EXPECT_EQ (k.getProgramName (0), "Init");
    EXPECT_EQ (k.getProgramName (3), "Init");
    EXPECT_DOUBLE_EQ (k.getTailLengthSeconds(), 6.0);

    EXPECT_EQ (k.getBusCount (true), 0);
    ASSERT_EQ (k.getBusCount (false), 1);
    EXPECT_EQ (k.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (k.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (k.getBus (false, 0)->isEnabled());
}

TEST (Processor, OnlyAStereoMainOutputIsSupported)
{
    KlonkarProcessor k;
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (k.isBusesLayoutSupported (layoutOf ({}, { stereo })));
    EXPECT_TRUE (k.isBusesLayoutSupported (layoutOf ({ juce::AudioChannelSet::mono() }, { stereo })));
    EXPECT_TRUE (k.isBusesLayoutSupported (layoutOf ({ juce::AudioChannelSet::create5point1() }, { stereo })));

    EXPECT_FALSE (k.isBusesLayoutSupported (layoutOf ({}, { juce::AudioChannelSet::mono() })));
    EXPECT_FALSE (k.isBusesLayoutSupported (layoutOf ({}, { juce::AudioChannelSet::create5point1() })));
    EXPECT_FALSE (k.isBusesLayoutSupported (layoutOf ({}, { juce::AudioChannelSet::disabled() })));
    EXPECT_FALSE (k.isBusesLayoutSupported (layoutOf ({ stereo }, {})));
}

TEST (Processor, PrepareSizesEveryBufferToAtLeast8192)
{
    struct Case
    {
        double rate;
        int block;
        size_t expected;
    };

    // The three cases show the rule size = max(block, 8192): a 512 block gives 8192, a 16384 block
    // gives 16384, and a block of exactly 8192 stays 8192.
    const Case cases[]{ { 44100.0, 512, 8192 }, { 48000.0, 16384, 16384 }, { 96000.0, 8192, 8192 } };

    KlonkarProcessor k;

    for (const auto& c : cases)
    {
        k.prepareToPlay (c.rate, c.block);
        SCOPED_TRACE (c.block);

        for (const auto* buffer : scratchBuffers (k))
            EXPECT_EQ (buffer->size(), c.expected);

        EXPECT_EQ (k.currentSampleRate, c.rate);
        // A one-pole coefficient with a 3 ms time constant; at 48000 Hz that is 1 - exp(-1/144),
        // about 0.0069.
        EXPECT_FLOAT_EQ (k.sendCoef, (float) (1.0 - std::exp (-1.0 / (0.003 * c.rate))));

        for (const auto& limiter : k.limiters)
        {
            EXPECT_EQ (limiter.ceiling, 1.0f);
            EXPECT_EQ (limiter.gain, 1.0f);
            // The release factor spreads recovery over 80 ms, which is 3840 samples at 48000 Hz.
            EXPECT_FLOAT_EQ (limiter.release, (float) std::exp (-1.0 / (c.rate * 0.08)));
        }
    }
}

TEST (Processor, PrepareStartsSendsAtTheirCurrentAmounts)
{
    KlonkarProcessor k;
    k.apvts.getParameter ("m_send_delay")->setValueNotifyingHost (0.25f);
    k.prepareToPlay (48000.0, 256);

    // Lane 2's send 2 must start at the value of m_send_delay set before prepare, not ramp up from
    // zero. A send left at its default starts at 0.
    EXPECT_FLOAT_EQ (k.sendNow[2][2], 0.25f);
    EXPECT_EQ (k.sendNow[0][0], 0.0f);
    // prepareToPlay must reset the hit random generator to a fixed seed, so every prepare gives
    // the same run of hits.
    EXPECT_EQ (k.hitRng, 0x2545F491u);
}

TEST (Processor, ConstructionCachesLanePointersAndDots)
{
    KlonkarProcessor k;

    // The indexes checked here tie lane 3 to the x_ IDs, lane 0 to b_, envelope 4 to h_ and send
    // lane 1 to s_ with send 3 as reverb.
    EXPECT_EQ (k.laneParams[3].x, k.apvts.getRawParameterValue ("x"));
    EXPECT_EQ (k.laneParams[3].motion, k.apvts.getRawParameterValue ("x_motion"));
    EXPECT_EQ (k.laneParams[0].motionDepth, k.apvts.getRawParameterValue ("b_motion_depth"));
    EXPECT_EQ (k.envParams[4].release, k.apvts.getRawParameterValue ("h_env_r"));
    EXPECT_EQ (k.sendParams[1][3], k.apvts.getRawParameterValue ("s_send_reverb"));
    EXPECT_FLOAT_EQ (k.dotX[3], 0.25f);
    EXPECT_EQ (k.dotY[0], 0.0f);

    for (const auto& step : k.stepNow)
        EXPECT_EQ (step.load(), -1);
}

TEST (Processor, ParameterCacheReadsCurrentValues)
{
    KlonkarProcessor k;
    // The count is read first because construction may already have claimed slots; only the growth
    // is checked.
    const int claimed = k.paramCache.claimedSlots();

    EXPECT_FLOAT_EQ (k.p ("bpm"), 120.0f);
    EXPECT_FLOAT_EQ (k.p ("seed"), 7.0f);
    // An unknown ID reads 0 on both calls and claims no slot. So only bpm and seed add to the
    // count below.
    EXPECT_EQ (k.p ("no_such_parameter"), 0.0f);
    EXPECT_EQ (k.p ("no_such_parameter"), 0.0f);

    k.apvts.getParameter ("bpm")->setValueNotifyingHost (k.apvts.getParameter ("bpm")->convertTo0to1 (98.5f));
    EXPECT_FLOAT_EQ (k.p ("bpm"), 98.5f);

    // An unknown ID claims no slot.
    EXPECT_EQ (k.paramCache.claimedSlots(), claimed + 2);
}

namespace
{
// Distinct addresses, each holding the text of a real ID: more keys than the cache has slots.
constexpr int numKeys = 700;
// Each key is its own array, so the same ID text reaches the cache under 700 distinct keys, more
// than it has slots.
char keys[numKeys][32];
} // namespace

TEST (Processor, ParameterCacheAnswersBeyondItsSlots)
{
    KlonkarProcessor k;
    const auto& params = k.getParameters();

    for (int i = 0; i < numKeys; ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i % params.size()])->paramID;
        // Copying at most 31 bytes keeps the last byte of each zero-filled row, so every key stays
        // terminated.
        std::strncpy (keys[i], id.toRawUTF8(), sizeof (keys[i]) - 1);
    }

    // Each parameter is moved off its default, seeded by its index, so a slot returning another
    // parameter's value would fail the check.
    for (auto* param : params)
        param->setValueNotifyingHost (juce::Random (param->getParameterIndex()).nextFloat());

    // The first pass claims slots and the second reads through the claimed ones; both must match
    // the raw value.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < numKeys; ++i)
            ASSERT_EQ (k.p (keys[i]), k.apvts.getRawParameterValue (keys[i])->load()) << keys[i] << " pass " << pass;

    EXPECT_EQ (k.paramCache.claimedSlots(), ParamCache::numSlots);

    // The 513th and later keys read uncached and follow changes.
    auto* last = k.apvts.getParameter (keys[numKeys - 1]);
    // Key 699 lies beyond the slots. Changing it after both passes shows that uncached reads are
    // not frozen copies.
    last->setValueNotifyingHost (0.125f);
    EXPECT_EQ (k.p (keys[numKeys - 1]), last->convertFrom0to1 (0.125f));
}

TEST (Processor, ParameterCacheIsSharedBetweenThreads)
{
    KlonkarProcessor k;
    const auto& params = k.getParameters();
    // Twice the slot count, so half the keys must overflow. The array is static because of its
    // size.
    const int n = 2 * ParamCache::numSlots;
    static char sharedKeys[2 * ParamCache::numSlots][32];

    for (int i = 0; i < n; ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i % params.size()])->paramID;
        std::strncpy (sharedKeys[i], id.toRawUTF8(), sizeof (sharedKeys[i]) - 1);
    }

    std::atomic<int> mismatches{ 0 };

    const auto reader = [&] (int offset)
    {
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < n; ++i)
            {
                const auto* key = sharedKeys[(i + offset) % n];

                if (k.p (key) != k.apvts.getRawParameterValue (key)->load())
                    ++mismatches;
            }
    };

    // The second thread starts halfway through the keys, so both threads claim slots at the same
    // time from different ends.
    std::thread other (reader, n / 2);
    reader (0);
    other.join();

    EXPECT_EQ (mismatches.load(), 0);
    // Racing claims must still fill exactly numSlots slots, with none claimed twice and none left
    // over.
    EXPECT_EQ (k.paramCache.claimedSlots(), ParamCache::numSlots);
}

TEST (RetireQueue, FreesEntriesOnlyOnceOldEnough)
{
    struct Case
    {
        std::uint32_t pushedAt;
    };

    // Near zero, mid-range, and just before the millisecond counter wraps.
    const Case cases[]{ { 0u }, { 123456789u }, { 0xFFFFFFFFu - 5000u } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pushedAt);
        RetireQueue<std::vector<float>> queue;
        // Worked case with a maximum age of 15000: entries pushed at t and t+1000. At age exactly
        // 15000 nothing is freed, at 15001 the first entry is. The second entry follows the same
        // rule at t+16001. The last case wraps the uint32 clock, so ages must come from unsigned
        // subtraction.
        queue.push (c.pushedAt, std::make_unique<std::vector<float>> (16));
        queue.push (c.pushedAt + 1000u, std::make_unique<std::vector<float>> (16));

        EXPECT_EQ (queue.release (c.pushedAt + 15000u, 15000u), 0);
        EXPECT_EQ (queue.release (c.pushedAt + 15001u, 15000u), 1);
        EXPECT_EQ (queue.release (c.pushedAt + 16000u, 15000u), 0);
        EXPECT_EQ (queue.release (c.pushedAt + 16001u, 15000u), 1);
        EXPECT_TRUE (queue.empty());
    }
}

TEST (RetireQueue, StopsAtTheFirstYoungEntry)
{
    RetireQueue<int> queue;
    queue.push (100u, std::make_unique<int> (1));
    queue.push (200u, std::make_unique<int> (2));
    queue.push (60200u, std::make_unique<int> (3));
    // A null entry is not queued, which is why the size is 3.
    queue.push (60300u, nullptr);

    EXPECT_EQ (queue.size(), 3u);
    // At 60201 the ages are 60101, 60001 and 1. The two old entries are freed, and freeing stops
    // at the young third entry.
    EXPECT_EQ (queue.release (60201u, 60000u), 2);
    EXPECT_EQ (queue.size(), 1u);
}

TEST (Processor, ReplacedExcitersWaitFifteenSeconds)
{
    KlonkarProcessor k;
    // Chosen so that t0 plus the retire time wraps past the 32-bit maximum.
    const std::uint32_t t0 = 0xFFFFFFFFu - 2000u;

    k.publishExciter (std::make_unique<std::vector<float>> (64, 0.5f), t0);
    // The first publish has nothing to replace, so nothing is queued.
    EXPECT_TRUE (k.exciterRetire.empty());
    auto* first = k.exciter.load();
    ASSERT_NE (first, nullptr);

    k.publishExciter (std::make_unique<std::vector<float>> (64, 0.25f), t0 + 10u);
    EXPECT_NE (k.exciter.load(), first);
    EXPECT_EQ (k.exciterRetire.size(), 1u);

    // An age of exactly exciterRetireMs is not old enough; one millisecond more frees the old
    // buffer.
    k.retireBuffers (t0 + 10u + KlonkarProcessor::exciterRetireMs);
    EXPECT_EQ (k.exciterRetire.size(), 1u);

    k.retireBuffers (t0 + 11u + KlonkarProcessor::exciterRetireMs);
    EXPECT_TRUE (k.exciterRetire.empty());
    // Retiring frees only the replaced buffer; the current exciter stays in place.
    EXPECT_EQ ((*k.exciter.load())[0], 0.25f);
}

TEST (Processor, StateRoundTripsAndRefusesForeignData)
{
    juce::MemoryBlock saved;

    {
        KlonkarProcessor k;
        k.apvts.getParameter ("tune")->setValueNotifyingHost (k.apvts.getParameter ("tune")->convertTo0to1 (-7.0f));
        k.apvts.getParameter ("h_mute")->setValueNotifyingHost (1.0f);
        k.getStateInformation (saved);
    }

    ASSERT_GT (saved.getSize(), 8u);
    EXPECT_EQ (std::memcmp (saved.getData(), "VC2!", 4), 0);

    KlonkarProcessor k;
    k.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (k.p ("tune"), -7.0f);
    EXPECT_EQ (k.p ("h_mute"), 1.0f);

    // Input with a valid header but an unreadable body, and a null empty call, must both leave the
    // loaded parameters unchanged.
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot a document";
    k.setStateInformation (garbage, (int) sizeof (garbage));
    k.setStateInformation (nullptr, 0);
    EXPECT_EQ (k.p ("tune"), -7.0f);
}

TEST (Processor, ListenerStartsEmpty)
{
    KlonkarProcessor k;
    EXPECT_FALSE ((bool) k.listener);
}

TEST (Processor, HostThreadsAndTheTimerShareOneLock)
{
    // Every call a host thread or the timer makes on shared state waits while another thread
    // holds the processor's lock: each must still be blocked while the lock is held here, and
    // finish once it is let go.
    KlonkarProcessor k;
    juce::MemoryBlock saved;
    k.getStateInformation (saved);

    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        { "publishExciter", [&k] { k.publishExciter (std::make_unique<std::vector<float>> (32, 1.0f), 5); } },
        { "publishSample", [&k] { k.publishSample (1, std::make_unique<klonkar::sample::Data>(), 5); } },
        { "retireBuffers", [&k] { k.retireBuffers (100000); } },
        { "getStateInformation",
          [&k]
          {
              juce::MemoryBlock m;
              k.getStateInformation (m);
          } },
        { "setStateInformation", [&k, &saved] { k.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "prepareToPlay", [&k] { k.prepareToPlay (48000.0, 256); } },
    };

    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        // started shows the thread has run up to the call; done shows the call has returned.
        std::atomic<bool> started{ false }, done{ false };
        std::thread host;
        {
            const juce::ScopedLock held (k.messageLock);
            host = std::thread (
                [&]
                {
                    started = true;
                    call();
                    done = true;
                });

            // Waiting for started keeps the check below from passing just because the thread had
            // not begun.
            while (!started)
                std::this_thread::yield();

            // Long enough for an unguarded call to have finished many times over.
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

            // Still unfinished after up to 100 ms while the lock is held here, so the call must be
            // waiting on messageLock.
            EXPECT_FALSE (done.load());
        }
        // Joining only after the lock is released; joining while holding it would deadlock.
        host.join();
        EXPECT_TRUE (done.load());
    }
}

TEST (Processor, HostThreadPublishingWhileTheTimerRetiresStaysConsistent)
{
    // A host thread publishing and saving while the message thread retires: every
    // hand-over happens under the processor's lock, so the queue stays consistent.
    KlonkarProcessor k;
    constexpr int rounds = 300;

    std::thread host (
        [&k]
        {
            juce::MemoryBlock state;

            for (int i = 0; i < rounds; ++i)
            {
                k.publishExciter (std::make_unique<std::vector<float>> (32, (float) i), (std::uint32_t) i);
                k.getStateInformation (state);
            }
        });

    // Each retire happens half the retire time after the matching push stamp, so none of these
    // calls is late enough to free a buffer.
    for (int i = 0; i < rounds; ++i)
        k.retireBuffers ((std::uint32_t) i + KlonkarProcessor::exciterRetireMs / 2);

    host.join();
    // Every stamp is below 300, so at this time each queued buffer is older than the limit and
    // must be freed.
    k.retireBuffers (rounds + 2 * KlonkarProcessor::exciterRetireMs);

    EXPECT_TRUE (k.exciterRetire.empty());
    ASSERT_NE (k.exciter.load(), nullptr);
    // The buffer published last, with value 299, stays current and is never queued for freeing.
    EXPECT_EQ ((*k.exciter.load())[0], (float) (rounds - 1));
}
