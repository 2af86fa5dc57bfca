// The value bars of the panel and of the step editor, driven through the panel's window as the
// window system drives it: a click sets the value, a double-click opens it for typing.
#include "editor/panel.h"
#include "editor/seq_view.h"
#include "plugin/klonkar_processor.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
const bool displayReady = (prepareBareDisplay(), true);

// Counts the parameter gestures the processor reports to its host.
struct Gestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

    std::map<int, int> begun, ended;
};

class Bars : public ::testing::Test
{
protected:
    Bars()
    {
        panel.addToDesktop (0);
        panel.setVisible (true);
        processor.addListener (&gestures);
    }

    ~Bars() override
    {
        processor.removeListener (&gestures);
        panel.removeFromDesktop();
    }

    // A point a fraction of the way along a bar, in the panel's coordinates.
    juce::Point<float> along (juce::Component& bar, float fraction)
    {
        const auto r = panel.getLocalArea (&bar, bar.getLocalBounds()).toFloat();
        return { r.getX() + fraction * r.getWidth(), r.getCentreY() };
    }

    void click (juce::Point<float> at)
    {
        time += 2000; // far from the clicks before: no double-click
        send (at, {});
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
    }

    void doubleClick (juce::Point<float> at)
    {
        click (at);
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            panel.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    // A key, and the messages the text field posts for it (its Return and Escape arrive so).
    void key (int code)
    {
        panel.getPeer()->handleKeyPress (juce::KeyPress (code));
        pumpPosted (2);
    }

    float param (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
    int paramIndex (const juce::String& id) { return processor.apvts.getParameter (id)->getParameterIndex(); }

    KlonkarProcessor processor;
    KlonkarPanel panel{ processor };
    Gestures gestures;

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 10;
        juce::ModifierKeys::currentModifiers = mods;
        panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST (ValueBarText, TheFirstNumberOfATextIsRead)
{
    const std::pair<const char*, double> cases[]{
        { "150", 150.0 },       { "120.0 BPM", 120.0 }, { "PITCH +3", 3.0 }, { "-5", -5.0 },
        { "SWING 12 %", 12.0 }, { "abc .5x", 0.5 },     { "7,25", 7.25 },    { "x-4", -4.0 },
    };

    for (const auto& [text, value] : cases)
    {
        const auto read = ValueBar::numberIn (text);
        ASSERT_TRUE (read.has_value()) << text;
        EXPECT_DOUBLE_EQ (*read, value) << text;
    }

    for (const auto* text : { "", "BPM", "-", "+.", "." })
        EXPECT_FALSE (ValueBar::numberIn (text).has_value()) << text;
}

TEST_F (Bars, AClickSetsTheValueWhereItLandsAndOpensNothing)
{
    click (along (panel.bpm, 0.75f));
    EXPECT_NEAR (param ("bpm"), 190.0f, 2.0f);
    EXPECT_EQ (panel.bpm.typingField(), nullptr);

    auto& chance = panel.seqView->chanceSlider;
    click (along (chance, 0.25f));
    EXPECT_NEAR (processor.copyPattern().lanes[0].steps[0].chance, 25, 2);
    EXPECT_EQ (chance.typingField(), nullptr);
}

TEST_F (Bars, ADoubleClickOpensTheWholeValueAndReturnSetsWhatWasTyped)
{
    auto& seq = *panel.seqView;
    const auto step = [this] { return processor.copyPattern().lanes[0].steps[0]; };

    struct Case
    {
        ValueBar& bar;
        const char* id; // a parameter, or none for the step editor
        const char* typed;
        std::function<double()> read;
        double expected;
    };

    const Case cases[]{
        { panel.bpm, "bpm", "150", [this] { return param ("bpm"); }, 150.0 },
        { panel.swing, "swing", "25", [this] { return param ("swing"); }, 0.25 },
        { panel.gate, "gate", "80", [this] { return param ("gate"); }, 0.8 },
        { panel.depth[0], "b_motion_depth", "30", [this] { return param ("b_motion_depth"); }, 0.3 },
        { panel.depth[3], "x_motion_depth", "70", [this] { return param ("x_motion_depth"); }, 0.7 },
        { seq.pitchSlider, nullptr, "-5", [&] { return step().pitch; }, -5.0 },
        { seq.velocitySlider, nullptr, "37", [&] { return step().velocity; }, 37.0 },
        { seq.chanceSlider, nullptr, "60", [&] { return step().chance; }, 60.0 },
    };

    for (const auto& c : cases)
    {
        const auto before = c.read();
        const auto shown = c.bar.getTextFromValue (c.bar.getValue());

        // The clicks land far from the value: the field still opens on the value from before.
        doubleClick (along (c.bar, 0.9f));
        auto* field = c.bar.typingField();
        ASSERT_NE (field, nullptr) << c.typed;
        EXPECT_EQ (c.read(), before) << c.typed;
        EXPECT_EQ (field->getText(), shown);
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, shown.length())) << c.typed;

        const auto begun = c.id != nullptr ? gestures.begun[paramIndex (c.id)] : 0;
        type (c.typed);
        key (juce::KeyPress::returnKey);

        EXPECT_EQ (c.bar.typingField(), nullptr) << c.typed;
        EXPECT_NEAR (c.read(), c.expected, 1e-5) << c.typed;

        if (c.id != nullptr)
        {
            EXPECT_EQ (gestures.begun[paramIndex (c.id)], begun + 1) << c.id;
            EXPECT_EQ (gestures.ended[paramIndex (c.id)], gestures.begun[paramIndex (c.id)]) << c.id;
        }
    }
}

TEST_F (Bars, EscapeDropsTheTypingAndAClickElsewhereTakesIt)
{
    const auto before = param ("swing");

    doubleClick (along (panel.swing, 0.5f));
    type ("40");
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (panel.swing.typingField(), nullptr);
    EXPECT_EQ (param ("swing"), before);

    doubleClick (along (panel.swing, 0.5f));
    type ("40");
    click ({ 683.0f, 28.0f }); // the empty top bar between GATE and the kit buttons
    EXPECT_EQ (panel.swing.typingField(), nullptr);
    EXPECT_NEAR (param ("swing"), 0.4f, 1e-6f);
}

// A host's window that lost the keyboard focus gets it back just after the double-click; the
// framework then hands it to the control that had it before. The field takes it again once
// the click's events are through, and the keys reach it.
TEST_F (Bars, TheFieldKeepsTheKeysWhenTheWindowRegainsTheFocusAfterTheDoubleClick)
{
    auto* peer = panel.getPeer();
    panel.kitButton.grabKeyboardFocus();
    pumpMessages (200); // the window system's word that the window has the focus
    ASSERT_TRUE (panel.kitButton.hasKeyboardFocus (false));

    peer->handleFocusLoss();
    doubleClick (along (panel.bpm, 0.5f));
    peer->handleFocusGain();
    ASSERT_TRUE (pumpPosted());

    auto* field = panel.bpm.typingField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));

    type ("150");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (param ("bpm"), 150.0f);
}
