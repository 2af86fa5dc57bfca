// A host that records every parameter change into its project under the project's mutex, and
// autosaves on a worker of its own that holds the same mutex while it asks the plug-in for its
// state. Whatever the plug-in does on the message thread, every call it makes into the host must
// come while the worker can still finish its save: a call made while the plug-in holds the lock
// the save waits for would wait for ever. This host waits a while instead and counts the call.

#include "plugin/klonkar_processor.h"
#include "tests/plugin/state_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace klonkar::test;

namespace
{
// Far longer than any save takes, even under a sanitizer on a busy machine.
constexpr auto callLimit = std::chrono::seconds (10);

class AutosavingHost : private juce::AudioProcessorListener
{
public:
    explicit AutosavingHost (KlonkarProcessor& processor) : k (processor)
    {
        worker = std::thread ([this] { run(); });
        k.addListener (this);
    }

    ~AutosavingHost() override
    {
        k.removeListener (this);
        stop = true;
        worker.join();
    }

    // The next call into the host on the message thread first has the worker start a save: the
    // worker takes the project's mutex and asks for the state while that call waits for it.
    void forceSaveAtNextCall()
    {
        jammed = false;
        armed = true;
    }

    // Saves every `ms` milliseconds on its own as well; 0 saves only when forced.
    void autosaveEvery (int ms) { period = ms; }

    // What the save forced at the first call gave, and every save made on the worker since
    // the last look. The project keeps them: read under its mutex, once the worker is done.
    juce::MemoryBlock forcedSave()
    {
        const std::lock_guard<std::mutex> lock (project);
        return forced;
    }

    std::vector<juce::MemoryBlock> takeSaves()
    {
        const std::lock_guard<std::mutex> lock (project);
        return std::move (saves);
    }

    std::atomic<int> told{ 0 }, waited{ 0 }, autosaves{ 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { call(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { call(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { call(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { call(); }

    // As the framework's VST3 wrapper does, only calls on the message thread reach the host's
    // edit handler, which records into the project.
    void call()
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;

        if (armed.exchange (false))
        {
            saveNow = true;
            const auto until = std::chrono::steady_clock::now() + callLimit;
            while (!holding.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }

        // Once one call has waited out the limit, the rest of that action's calls are counted
        // without waiting again.
        if (!jammed && lockProject())
        {
            project.unlock();
            ++told;
            return;
        }

        jammed = true;
        ++waited;
    }

    // Waits for the project's mutex as the host's edit handler would, but only up to the limit.
    // Tried rather than timed: the sanitizer does not follow the C library's timed locks.
    bool lockProject()
    {
        const auto until = std::chrono::steady_clock::now() + callLimit;

        while (!project.try_lock())
        {
            if (std::chrono::steady_clock::now() >= until)
                return false;

            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        return true;
    }

    void run()
    {
        while (!stop.load())
        {
            const bool forcedNow = saveNow.exchange (false);

            if (!forcedNow && period.load() <= 0)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (100));
                continue;
            }

            {
                const std::lock_guard<std::mutex> lock (project);
                holding = true;
                auto& state = forcedNow ? forced : saves.emplace_back();
                state.reset();
                k.getStateInformation (state);
                holding = false;
            }

            if (!forcedNow)
            {
                ++autosaves;
                std::this_thread::sleep_for (std::chrono::milliseconds (period.load()));
            }
        }
    }

    KlonkarProcessor& k;
    std::mutex project;
    std::atomic<bool> stop{ false }, armed{ false }, saveNow{ false }, holding{ false };
    bool jammed = false;
    std::atomic<int> period{ 0 };
    juce::MemoryBlock forced;
    std::vector<juce::MemoryBlock> saves;
    std::thread worker;
};

// A state unlike the one a processor starts with: parameters, a pattern step, names, a sample.
void scatter (KlonkarProcessor& k, const juce::String& kitName, float amount)
{
    for (auto* parameter : k.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (std::fmod (ranged->getValue() + amount, 1.0f));

    k.editPattern ([amount] (klonkar::seq::Pattern& p) { p.lanes[1].steps[3].on = amount > 0.5f ? 1 : 0; });
    k.setLaneSample (1, gridSample (800 + (int) (1000 * amount), 44100.0), kitName + " snare");

    const juce::ScopedLock sl (k.messageLock);
    k.kitName = kitName;
}

// A kit file of its own, so that runs side by side never share one.
juce::File writeKit (KlonkarProcessor& k)
{
    const auto file = juce::File::createTempFile (".klkit");
    EXPECT_TRUE (file.replaceWithText (k.writeState()->toString()));
    return file;
}
} // namespace

// Every action of the plug-in that tells the host something, each against a save forced at its
// first call into the host. A state applied under the lock is whole by the time the host hears
// of it, so the save forced then already holds all of it.
TEST (AutosavingHost, EveryActionCompletesWhileTheHostSaves)
{
    KlonkarProcessor kits;
    scatter (kits, "Forced", 0.37f);
    const auto kitFile = writeKit (kits);
    const auto otherState = save (kits);
    const auto metalPreset = kits.laneSound (3);

    struct Case
    {
        const char* what;
        std::function<void (KlonkarProcessor&)> before, action;
        bool appliesAState;
    };

    const auto nothing = [] (KlonkarProcessor&) {};

    const Case cases[]{
        { "kit load", nothing, [&] (KlonkarProcessor& k) { EXPECT_TRUE (k.loadKit (kitFile)); }, true },
        { "generator undo", [] (KlonkarProcessor& k) { k.generate (7); },
          [] (KlonkarProcessor& k) { k.undoGenerate(); }, true },
        { "host restore on the message thread", nothing, [&] (KlonkarProcessor& k) { load (k, otherState); }, true },
        { "generator", nothing, [] (KlonkarProcessor& k) { k.generate (11); }, false },
        { "lane mutation", nothing, [] (KlonkarProcessor& k) { k.mutateLane (3, 0.8f); }, false },
        { "mutation undo", [] (KlonkarProcessor& k) { k.mutateLane (3, 0.8f); },
          [] (KlonkarProcessor& k) { EXPECT_TRUE (k.undoMutate()); }, false },
        { "lane undo", [] (KlonkarProcessor& k) { k.mutateLane (1, 0.8f); },
          [] (KlonkarProcessor& k) { EXPECT_TRUE (k.undoLane (1)); }, false },
        { "lane reset", nothing, [] (KlonkarProcessor& k) { k.initLane (3); }, false },
        { "lane preset load", nothing,
          [&] (KlonkarProcessor& k) { EXPECT_TRUE (k.applyLaneSound (3, *metalPreset, "P")); }, false },
        { "drawn path", nothing,
          [] (KlonkarProcessor& k) {
              k.setMotionPath (2, { { 0.1f, 0.2f }, { 0.9f, 0.6f }, { 0.4f, 0.9f } });
          },
          false },
        { "custom wave", nothing,
          [] (KlonkarProcessor& k)
          { EXPECT_TRUE (k.setMachineFrames (std::vector<float> (256, 0.25f), 2, "w", "", 0.0)); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KlonkarProcessor k;
        c.before (k);

        AutosavingHost host (k);
        host.forceSaveAtNextCall();
        c.action (k);

        EXPECT_EQ (host.waited.load(), 0);
        EXPECT_GT (host.told.load(), 0);

        if (c.appliesAState)
            EXPECT_TRUE (host.forcedSave() == save (k));
    }

    kitFile.deleteFile();
}

// Kits loaded one after another while the host autosaves every 2 ms, nothing forced: no call
// into the host waits, and every save holds one kit whole.
TEST (AutosavingHost, KitsLoadWholeWhileTheHostSavesOnItsOwn)
{
    KlonkarProcessor a, b;
    scatter (a, "A", 0.31f);
    scatter (b, "B", 0.67f);
    const juce::File files[]{ writeKit (a), writeKit (b) };

    KlonkarProcessor k;
    juce::MemoryBlock expected[2];

    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (k.loadKit (files[i]));
        expected[i] = save (k);
    }

    ASSERT_NE (expected[0], expected[1]);

    AutosavingHost host (k);
    host.autosaveEvery (2);

    // At least 30 loads, and on until the host has saved 20 times: a busy machine may hold the
    // host's thread back while the loads run.
    for (int load = 0; load < 30 || (host.autosaves.load() < 20 && load < 2000); ++load)
        ASSERT_TRUE (k.loadKit (files[load % 2]));

    host.autosaveEvery (0);
    const auto saves = host.takeSaves();
    int torn = 0;

    for (const auto& s : saves)
        if (s != expected[0] && s != expected[1])
            ++torn;

    EXPECT_EQ (host.waited.load(), 0);
    EXPECT_GT (host.told.load(), 0);
    EXPECT_GE (saves.size(), 20u);
    EXPECT_EQ (torn, 0);

    for (const auto& file : files)
        file.deleteFile();
}
