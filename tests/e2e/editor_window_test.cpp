// The built Klonkar.vst3 opens its window in a host and closes it while audio runs.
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

// A few points of the default theme's picture: the background, the BODY card, the BODY and
// METAL strips.
struct Probe
{
    int x, y;
    juce::uint32 argb;
};

constexpr Probe probes[] = {
    { 5, 50, 0xff141517u }, { 100, 580, 0xff1e2023u }, { 156, 61, 0xffd0662au }, { 1040, 61, 0xff7f9ccfu }
};

bool showsThePanel (const juce::Image& image)
{
    if (!image.isValid())
        return false;

    for (const auto& p : probes)
        if (image.getPixelAt (p.x, p.y).getARGB() != p.argb)
            return false;

    return true;
}
} // namespace

TEST (EditorWindow, OpensShowsThePanelAndClosesWhileAudioRuns)
{
    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 256, error)) << error;

    std::atomic<bool> stop{ false };
    Transport transport{ true, 128.0 };
    std::thread audio ([&] { host.renderUntil (stop, transport); });

    const auto png = bundle().getSiblingFile ("klonkar_window.png");

    // Twice: a second window after the first has gone must work as well.
    for (int round = 0; round < 2; ++round)
    {
        auto editor = host.openEditor (error);
        ASSERT_NE (editor, nullptr) << error;
        PluginHost::runMessages (round == 0 ? 1200 : 300);

        EXPECT_EQ (editor->getWidth(), 1780);
        EXPECT_EQ (editor->getHeight(), 1082);

        if (round == 0)
        {
            // The plug-in paints its window in its own time: read the display until it shows the
            // panel, for as long as a loaded machine may need.
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            for (;;)
            {
                ASSERT_TRUE (PluginHost::writeSnapshot (*editor, png, error)) << error;

                if (showsThePanel (juce::ImageFileFormat::loadFrom (png)) || juce::Time::getMillisecondCounter() > end)
                    break;

                PluginHost::runMessages (100);
            }
        }

        editor.reset();
        PluginHost::runMessages (50);
    }

    stop = true;
    audio.join();

    // What the plug-in drew in its own window, read from the display: the default theme.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), p.argb) << p.x << ", " << p.y;

    // The instrument still plays after its window came and went.
    const auto rendered =
        host.render ({ { 0.0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110) } }, 0.5, transport);
    for (const auto& level : PluginHost::levelsOf (rendered))
    {
        EXPECT_TRUE (level.finite);
        EXPECT_GT (level.peak, 0.01f);
    }
}
