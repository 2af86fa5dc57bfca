// The built Klonkar.vst3 with its window open while a pattern plays, a host restoring a
// project's state from a thread of its own, then the window closed: nothing crashes, nothing
// stays behind, and the instrument keeps playing.
#include "render/bare_display.h"
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const bool displayReady = (prepareBareDisplay(), true);

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}
} // namespace

TEST (EditorRestoreWindow, StateRestoredFromAnotherThreadWhileTheWindowShowsAndAPatternPlays)
{
    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 256, error)) << error;

    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto saved = host.getState();
    ASSERT_TRUE (host.setParameterNormalised ("s_x", 0.9f, error)) << error;
    ASSERT_TRUE (host.setParameterNormalised ("b_level", 0.1f, error)) << error;

    std::atomic<bool> stop{ false };
    Transport transport{ true, 140.0 };
    std::thread audio ([&] { host.renderUntil (stop, transport); });

    auto editor = host.openEditor (error);
    ASSERT_NE (editor, nullptr) << error;
    PluginHost::runMessages (600);

    // Three restores, the window polling and the pattern playing all the while.
    for (int round = 0; round < 3; ++round)
    {
        std::atomic<bool> done{ false };
        std::thread restore (
            [&]
            {
                host.setState (saved);
                done = true;
            });

        while (!done)
            PluginHost::runMessages (20);

        restore.join();
        PluginHost::runMessages (150);
    }

    EXPECT_NEAR (host.findParameter ("s_x")->getValue(), 0.0f, 1.0e-4f);
    EXPECT_NE (host.findParameter ("b_level")->getValue(), 0.1f);

    editor.reset();
    PluginHost::runMessages (200);
    EXPECT_EQ (host.plugin()->getActiveEditor(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "a window stayed behind";

    stop = true;
    audio.join();

    const auto rendered =
        host.render ({ { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110) } }, 0.5, transport);
    for (const auto& level : PluginHost::levelsOf (rendered))
    {
        EXPECT_TRUE (level.finite);
        EXPECT_GT (level.peak, 0.01f);
    }
}
