// The editor window: its first size, limits, aspect ratio, the stored scale and rebuilds.
#include "editor/klonkar_editor.h"
#include "editor/theme_dots.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds the bare display once, at static initialisation, so the primary display the tests read
// below exists before any editor is opened.
const bool displayReady = (prepareBareDisplay(), true);

constexpr int designW = 1780;
constexpr int designH = 1082;

std::unique_ptr<KlonkarEditor> openEditor (KlonkarProcessor& processor)
{
    return std::unique_ptr<KlonkarEditor> (dynamic_cast<KlonkarEditor*> (processor.createEditor()));
}

juce::var storedScale (KlonkarProcessor& processor)
{
    // Reads the editor's stored scale from the processor's state tree. The var is empty when
    // nothing has been stored yet, and the casts to double below rely on a number having been
    // written.
    return processor.apvts.state["ui_scale"];
}

class Shell : public ::testing::Test
{
protected:
    KlonkarProcessor processor;
};
} // namespace

TEST_F (Shell, OpensAtDesignSizeOnALargeScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The expected sizes assume this exact user area. The design size fits it at scale 1, so a
    // different screen would change the first scale.
    ASSERT_EQ (display->userArea, juce::Rectangle<int> (0, 0, 2560, 1440))
        << "run under a 2560x1440 virtual screen (xvfb-run -s \"-screen 0 2560x1440x24\")";

    const auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), designW);
    EXPECT_EQ (editor->getHeight(), designH);
    EXPECT_EQ ((double) storedScale (processor), 1.0);

    // The panel and the corner resizer, nothing else (no splash screen).
    ASSERT_EQ (editor->getNumChildComponents(), 2);
    // The child order is fixed: the panel comes first and the corner resizer second, so the
    // resizer sits above the panel.
    EXPECT_EQ (editor->getChildComponent (0), editor->getPanel());
    EXPECT_EQ (editor->getChildComponent (1), editor->resizableCorner.get());
}

TEST_F (Shell, FirstScaleComesFromTheStoredScaleOrTheDisplay)
{
    const juce::Rectangle<int> laptop (0, 0, 1440, 875), wide (0, 0, 2560, 1415), hd (0, 0, 1920, 1055),
        full (0, 0, 1920, 1080);
    // The NaN, zero, negative and text entries are all stored values that must be ignored. Each of
    // them falls back to the display's scale, giving the same 1224 by 744 as an empty value on the
    // laptop area.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    const struct
    {
        juce::var stored;
        const juce::Rectangle<int>* area;
        int width, height;
    } cases[]{
        { {}, &laptop, 1224, 744 },   { {}, &wide, 1780, 1082 },   { {}, &hd, 1475, 897 },
        { {}, &full, 1510, 918 },     { 0.75, &full, 1335, 812 },  { 3.0, &full, 3560, 2164 },
        { 0.25, &full, 890, 541 },    { 0.0, &laptop, 1224, 744 }, { -1.0, &laptop, 1224, 744 },
        { nan, &laptop, 1224, 744 },  { "x", &laptop, 1224, 744 }, { {}, nullptr, 1780, 1082 },
        { 1.5, nullptr, 2670, 1623 },
    };

    for (const auto& c : cases)
    {
        const auto s = KlonkarEditor::firstScale (c.stored, c.area, designW, designH);
        // The expected sizes are the design size times the scale, rounded. On the laptop, 875 /
        // 1082 ≈ 0.8087 and 0.85 × 0.8087 ≈ 0.6874, giving 1224 by 744. A wide area would give
        // more than 1 and yields 1780 by 1082. A stored 3.0 gives 3560 (2 × 1780), a stored 0.25
        // gives 890 (0.5 × 1780), and a null area with nothing stored gives 1.
        EXPECT_EQ (juce::roundToInt (designW * s), c.width) << c.stored.toString();
        EXPECT_EQ (juce::roundToInt (designH * s), c.height) << c.stored.toString();
    }

    EXPECT_NEAR (KlonkarEditor::firstScale ({}, &laptop, designW, designH), 0.6874, 0.0001);
}

TEST_F (Shell, ReopensAtTheStoredScale)
{
    processor.apvts.state.setProperty ("ui_scale", 0.75, nullptr);

    const auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 1335);
    EXPECT_EQ (editor->getHeight(), 812);
    EXPECT_EQ ((double) storedScale (processor), 0.75);
    // mat00 is the horizontal scale of the panel's transform. It shows the stored 0.75 reached the
    // panel, not just the window size (1780 × 0.75 = 1335, 1082 × 0.75 = 811.5 → 812).
    EXPECT_FLOAT_EQ (editor->getPanel()->getTransform().mat00, 0.75f);
}

TEST_F (Shell, TheSmallestScaleIsStoredAsWell)
{
    // The limits already size the empty window to its minimum; the stored value must still
    // be applied and written.
    processor.apvts.state.setProperty ("ui_scale", 0.25, nullptr);

    const auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 890);
    EXPECT_EQ (editor->getHeight(), 541);
    // The stored 0.25 is held to the minimum scale of 0.5 and written back as 0.5.
    EXPECT_EQ ((double) storedScale (processor), 0.5);
    EXPECT_FLOAT_EQ (editor->getPanel()->getTransform().mat00, 0.5f);
}

TEST_F (Shell, LimitsAndAspectRatio)
{
    const auto editor = openEditor (processor);
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 890);
    EXPECT_EQ (c->getMinimumHeight(), 541);
    EXPECT_EQ (c->getMaximumWidth(), 3560);
    EXPECT_EQ (c->getMaximumHeight(), 2164);
    // The limits are the design size at scales 0.5 and 2, with the design ratio fixed.
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1780.0 / 1082.0);
    EXPECT_TRUE (editor->isResizable());

    // A host drag is held to the ratio and the limits.
    const struct
    {
        juce::Rectangle<int> asked;
        int width, height;
    } drags[]{ { { 0, 0, 1335, 812 }, 1335, 812 },
               { { 0, 0, 100, 100 }, 890, 541 },
               { { 0, 0, 9000, 6000 }, 3560, 2164 } };

    for (const auto& d : drags)
    {
        editor->setBoundsConstrained (d.asked);
        // A tolerance of one pixel absorbs the rounding made while holding the ratio. The 100 ×
        // 100 request lands on the minimum and 9000 × 6000 on the maximum.
        EXPECT_NEAR (editor->getWidth(), d.width, 1) << d.asked.toString();
        EXPECT_NEAR (editor->getHeight(), d.height, 1) << d.asked.toString();
    }
}

TEST_F (Shell, ResizingStoresTheScaleAndKeepsThePanelAtDesignSize)
{
    const auto editor = openEditor (processor);
    editor->setSize (1335, 812);

    EXPECT_EQ ((double) storedScale (processor), 0.75);
    auto* panel = editor->getPanel();
    // The panel keeps its design bounds and is only transformed. Its bounds in the parent are
    // therefore the scaled 1335 by 812.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, designW, designH));
    EXPECT_FLOAT_EQ (panel->getTransform().mat00, 0.75f);
    EXPECT_FLOAT_EQ (panel->getTransform().mat11, 0.75f);
    EXPECT_EQ (panel->getBoundsInParent(), juce::Rectangle<int> (0, 0, 1335, 812));
}

TEST_F (Shell, AStateLoadedWhileOpenStillSavesTheScale)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto editor = openEditor (processor);
    // Loading a state replaces the state the scale is kept in. The resize after it must still
    // write ui_scale into what getStateInformation saves.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    editor->setSize (1335, 812);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("ui_scale"), 0.75);
}

TEST_F (Shell, APickedThemeRebuildsEveryOpenWindowAfterTheClick)
{
    KlonkarProcessor other;
    const auto first = openEditor (processor);
    const auto second = openEditor (other);
    first->setSize (1335, 812);

    // The allocator may place a new panel where the old one was: watch the old ones instead.
    juce::Component::SafePointer<juce::Component> oldFirst (first->getPanel()), oldSecond (second->getPanel());

    first->getPanel()->themeDots->onPick (2);
    // The rebuild runs after the pick returns, so the old panel is still alive right after onPick.
    EXPECT_NE (oldFirst.getComponent(), nullptr) << "not inside the click";
    EXPECT_EQ (klonkar_theme::file().loadFileAsString(), "Steel");

    // Both windows are rebuilt, including the one on the other processor. The first keeps its 1335
    // width and 0.75 transform across the rebuild.
    pumpUntil ([&] { return oldFirst == nullptr && oldSecond == nullptr; });
    EXPECT_EQ (oldFirst.getComponent(), nullptr);
    EXPECT_EQ (oldSecond.getComponent(), nullptr);
    ASSERT_NE (first->getPanel(), nullptr);
    ASSERT_NE (second->getPanel(), nullptr);
    EXPECT_EQ (col::bg.getARGB(), 0xff12171du);
    EXPECT_EQ (first->getWidth(), 1335);
    EXPECT_FLOAT_EQ (first->getPanel()->getTransform().mat00, 0.75f);
    EXPECT_EQ ((double) storedScale (processor), 0.75);
}

TEST_F (Shell, ARebuildAskedForWhileClosingDoesNothing)
{
    auto editor = openEditor (processor);
    // The editor is destroyed before any posted rebuild can run. Pumping afterwards must not touch
    // the deleted editor, so the test passes simply by not crashing.
    editor->getPanel()->onRebuild();
    editor.reset();
    pumpMessages (50);
    SUCCEED();
}
