// A step clicked in the plug-in's own window, opened by the render host as a DAW opens it,
// plays in the next bar that the host renders.

#include "render/bare_display.h"
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>

#include <dlfcn.h>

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

// Real pointer input on the display through the X test extension, as a user's mouse makes it.
class Pointer
{
public:
    Pointer()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr)
            return;

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button> (dlsym (xtst, "XTestFakeButtonEvent"));
        if (openDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr)
            display = openDisplay (nullptr);
    }

    bool ready() const { return display != nullptr; }

    // The framework's embedding of the plug-in's window asks about that window for a moment
    // after the plug-in has destroyed it; Xlib's default handler would end the process on the
    // first such reply, and the framework's own handler is not always the one installed.
    void tolerateStaleWindows()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }

    void click (juce::Point<int> screen)
    {
        motion (display, -1, screen.x, screen.y, 0);
        flush (display);
        PluginHost::runMessages (50);
        button (display, 1, 1, 0);
        flush (display);
        PluginHost::runMessages (50);
        button (display, 1, 0, 0);
        flush (display);
    }

    // A click, and then messages until the plug-in's state shows its effect (the events reach
    // the window whenever the loaded machine lets the message loop read them). A click that
    // does the same when repeated is repeated now and then, in case the window was not yet
    // taking input.
    bool clickAndWaitForAChange (juce::Point<int> screen, const PluginHost& host, bool repeatable = false)
    {
        const auto before = host.getState();
        const auto start = juce::Time::getMillisecondCounter();
        auto lastClick = start;
        click (screen);

        while (host.getState() == before)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now - start > 10000)
                return false;

            if (repeatable && now - lastClick > 2000)
            {
                click (screen);
                lastClick = now;
            }

            PluginHost::runMessages (20);
        }

        return true;
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using Flush = int (*) (void*);
    using Motion = int (*) (void*, int, int, int, unsigned long);
    using Button = int (*) (void*, unsigned int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    Flush flush = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
};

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
    Pointer pointer;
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
