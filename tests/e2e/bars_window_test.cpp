// The value bars of the plug-in's own window, opened by the render host as a DAW opens it:
// a click sets the value where it lands, a double-click opens the value for typing, and the
// typed keys reach the field even when the window regains the keyboard focus just after the
// double-click, as it does under a window manager.

#include "x_input.h"

#include "render/bare_display.h"
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}


// The fields of one step ("on corner pitch velocity chance ratchet") in the plug-in's state.
juce::StringArray stepFields (const PluginHost& host, int lane, int step)
{
    const auto state = host.getState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
        return {};

    if (const auto* seq = xml->getChildByName ("SEQ"))
        if (const auto* l = seq->getChildElement (lane))
        {
            const auto steps = juce::StringArray::fromTokens (l->getStringAttribute ("steps"), ";", "");
            return juce::StringArray::fromTokens (steps[step], " ", "");
        }

    return {};
}
} // namespace

TEST (BarsInWindow, AClickSetsADoubleClickTypesAndTheKeysReachTheField)
{
    prepareBareDisplay();
    XInput input;
    ASSERT_TRUE (input.ready()) << "needs an X display with the test extension (libxtst6)";

    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;

    auto* bpm = host.findParameter ("bpm");
    ASSERT_NE (bpm, nullptr);
    const auto tempoOf = [bpm] { return 40.0 + 200.0 * bpm->getValue(); }; // 40 to 240 BPM

    auto editor = host.openEditor (error);
    ASSERT_NE (editor, nullptr) << error;
    PluginHost::runMessages (1000);
    input.tolerateStaleWindows();

    // The window shows the panel (1780 wide) at the editor's scale.
    const double scale = editor->getWidth() / 1780.0;
    const auto origin = editor->getScreenPosition();
    auto onScreen = [&] (double x, double y)
    { return origin + juce::Point<int> ((int) std::lround (x * scale), (int) std::lround (y * scale)); };

    // The tempo bar spans (290, 15, 120, 26) of the panel; a click three quarters along it
    // sets about 190 BPM and opens nothing.
    ASSERT_TRUE (input.clickAndWaitForAChange (onScreen (380.0, 28.0), host, true));
    EXPECT_NEAR (tempoOf(), 190.0, 4.0);

    // The plug-in's window has the keyboard focus, loses it to another application, and gets
    // it back from the window manager right after a double-click on the tempo bar, before the
    // window has read the clicks.
    const auto window = input.windowAt (onScreen (380.0, 28.0));
    input.focus (window);
    PluginHost::runMessages (200);
    input.focusAway();
    PluginHost::runMessages (200);

    input.doubleClick (onScreen (320.0, 28.0));
    input.focus (window);
    PluginHost::runMessages (300);

    // The field holds the whole value selected: the typed number replaces it.
    input.type ("150\n");
    EXPECT_TRUE (waitFor ([&] { return std::abs (tempoOf() - 150.0) < 0.05; })) << tempoOf();

    // The step editor's velocity bar (the panel's sequencer view at (20, 794); the bar at
    // (580, 244, 130, 24) in it) types into the selected step, BODY step 1, kept in the pattern.
    ASSERT_EQ (stepFields (host, 0, 0).size(), 6);
    input.doubleClick (onScreen (20.0 + 645.0, 794.0 + 256.0));
    PluginHost::runMessages (300);
    input.type ("37\n");
    EXPECT_TRUE (waitFor ([&] { return stepFields (host, 0, 0)[3] == "37"; })) << stepFields (host, 0, 0)[3];

    input.tolerateStaleWindows();
    editor.reset();
    PluginHost::runMessages (200);
}
