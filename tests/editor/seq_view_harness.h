#pragma once

// Shared set-up of the sequencer view tests: a processor, the view on the (virtual) desktop,
// real mouse events through its window, and pixel reads of its picture.

#include "editor/seq_view.h"

#include "../../tools/render/bare_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace seqtest
{
inline const bool displayReady = (prepareBareDisplay(), true);

constexpr int viewWidth = 1740;
constexpr int viewHeight = 274;
constexpr int rowHeight = 45; // (274 - 48) / 5
constexpr float cellPitch = (viewWidth - 242) / 32.0f;

inline int rowTop (int lane)
{
    return lane * (rowHeight + 3);
}

// Colours far apart, so that each one can be recognised in the picture.
inline SeqView::Colours testColours()
{
    SeqView::Colours c;
    c.accent = juce::Colour (0xff00ff00);
    c.card = juce::Colour (0xff303030);
    c.edge = juce::Colour (0xff404040);
    c.text = juce::Colour (0xffffffff);
    c.dim = juce::Colour (0xff808080);
    const juce::uint32 lanes[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff };
    for (int i = 0; i < 5; ++i)
        c.lane[i] = juce::Colour (lanes[i]);
    return c;
}

// Centre of cell j of a lane's row, in view coordinates.
inline juce::Point<float> cellCentre (int lane, int j)
{
    return { 236.0f + ((float) j + 0.5f) * cellPitch, (float) rowTop (lane) + rowHeight / 2.0f };
}

class Harness
{
public:
    Harness()
    {
        view = std::make_unique<SeqView> (processor, testColours());
        view->setBounds (0, 0, viewWidth, viewHeight);
        view->addToDesktop (0);
        view->setVisible (true);
    }

    ~Harness()
    {
        view->removeFromDesktop();
        view.reset();
    }

    // A press and release at a point of the view, as the window system delivers it.
    void click (juce::Point<float> at, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier)
    {
        press (at, buttonAndKeys);
        release (at, buttonAndKeys);
    }

    void press (juce::Point<float> at, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier)
    {
        // Far apart in time, so that no two clicks make a double click.
        time += 2000;
        send (at, buttonAndKeys.withoutMouseButtons());
        send (at, buttonAndKeys);
    }

    void dragTo (juce::Point<float> at, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, buttonAndKeys);
    }

    void release (juce::Point<float> at, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, buttonAndKeys.withoutMouseButtons());
    }

    void wheel (juce::Point<float> at, float deltaX, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = false;
        time += 500;
        view->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
    }

    juce::Image picture() { return view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f); }

    KlonkarProcessor processor;
    std::unique_ptr<SeqView> view;

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 10;
        // Keys held come from the framework's record of the keyboard, as the window system keeps it.
        juce::ModifierKeys::currentModifiers = mods;
        view->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// Whether two colours agree within a small rounding difference per channel.
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const bool ok = std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
                    std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
                    std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (false) << ", expected "
                                         << expected.toDisplayString (false);
}
} // namespace seqtest
