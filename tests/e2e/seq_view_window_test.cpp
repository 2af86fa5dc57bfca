// A step clicked in the plug-in's own window, opened by the render host as a DAW opens it,
// plays in the next bar that the host renders.

#include "x_input.h"

#include "render/bare_display.h"
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Where the sequencer view sits in the panel's design space, and its cells.
constexpr double viewX = 20.0, viewY = 794.0;
constexpr double rowStep = 48.0; // row height 45 and a 3 px gap
constexpr double cellPitch = (1740.0 - 242.0) / 32.0;

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

double rms (const juce::AudioBuffer<float>& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / std::max (1, 2 * (to - from)));
}

int firstSound (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > 1e-5f || std::abs (b.getSample (1, i)) > 1e-5f)
            return i;
    return -1;
}
} // namespace

TEST (SeqViewInWindow, StepClickedInTheWindowPlaysInTheNextBar)
{
    prepareBareDisplay();
    XInput pointer;
    ASSERT_TRUE (pointer.ready()) << "needs an X display with the test extension (libxtst6)";

    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), rate, blockSize, error)) << error;

    auto editor = host.openEditor (error);
    ASSERT_NE (editor, nullptr) << error;
    PluginHost::runMessages (1000);
    pointer.tolerateStaleWindows();

    // The window shows the panel (1780 wide) at the editor's scale.
    const double scale = editor->getWidth() / 1780.0;
    const auto origin = editor->getScreenPosition();
    auto onScreen = [&] (double x, double y)
    { return origin + juce::Point<int> ((int) std::lround (x * scale), (int) std::lround (y * scale)); };

    // CLEAR on every lane (row-local 118, 3, 48 x 18): nothing plays.
    for (int lane = 0; lane < 5; ++lane)
        ASSERT_TRUE (
            pointer.clickAndWaitForAChange (onScreen (viewX + 142.0, viewY + lane * rowStep + 12.0), host, true))
            << "lane " << lane;

    Transport playing (true, 120.0);
    const auto bar = host.render ({}, 2.0, playing);
    EXPECT_LT (rms (bar, 0, bar.getNumSamples()), 1e-6);

    // SNARE step 9: half a bar in, one second at 120 BPM. The host loops the bar.
    ASSERT_TRUE (
        pointer.clickAndWaitForAChange (onScreen (viewX + 236.0 + 8.5 * cellPitch, viewY + rowStep + 22.0), host));

    const auto next = host.render ({}, 2.0, playing);
    const int first = firstSound (next);
    EXPECT_GE (first, 48000);
    EXPECT_LT (first, 48000 + 64);
    EXPECT_GT (rms (next, 48000, 52800), 0.005);

    pointer.tolerateStaleWindows();
    editor.reset();
    PluginHost::runMessages (200);
}
