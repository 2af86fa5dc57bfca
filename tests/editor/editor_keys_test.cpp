// Who holds the keyboard in the editor window after clicks and keys, driven through the window as
// the window system drives it, with the window inside a component of the host's as the plug-in
// client puts it: only a text field ever does, Tab reaches nothing else, and the keys the window
// does not use are left unused for the host.
#include "editor/generator_panel.h"
#include "editor/klonkar_editor.h"
#include "plugin/klonkar_processor.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "../support/temp_home.h"
#include "find_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace
{
const bool displayReady = (prepareBareDisplay(), true);

// The sequencer view's place in the panel, its rows and cells.
constexpr float viewX = 20.0f, viewY = 794.0f;
constexpr float rowStep = 48.0f;
constexpr float cellPitch = (1740.0f - 242.0f) / 32.0f;

// What the plug-in client puts around the editor: a window that comes to the front on a click.
struct HostWindow : juce::Component
{
    HostWindow()
    {
        setOpaque (true);
        setBroughtToFrontOnMouseClick (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

juce::String describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";

    const auto& self = *c;
    auto* parent = c->getParentComponent();
    return juce::String (typeid (self).name()) + " \"" + c->getName() + "\" in " +
           (parent != nullptr ? juce::String (typeid (*parent).name()) : juce::String ("no parent"));
}

bool isTextField (juce::Component* c)
{
    return dynamic_cast<juce::TextEditor*> (c) != nullptr && c->getWantsKeyboardFocus();
}

bool holdsNothingButATextField()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr || isTextField (focused);
}

class Focus : public ::testing::Test
{
protected:
    Focus()
    {
        editor.reset (dynamic_cast<KlonkarEditor*> (processor.createEditor()));
        host.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        host.addAndMakeVisible (*editor);
        host.addToDesktop (0);
        host.setVisible (true);
        pumpMessages (300);
        scale = (float) editor->getWidth() / (float) KlonkarPanel::designWidth;
    }

    ~Focus() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        host.removeFromDesktop();
        pumpPosted (2);
    }

    KlonkarPanel& panel() { return *editor->getPanel(); }
    juce::ComponentPeer& peer() { return *host.getPeer(); }

    juce::Point<float> at (float x, float y) const { return { x * scale, y * scale }; }

    void click (juce::Point<float> where)
    {
        time += 2000; // far from the clicks before: no double-click
        send (where, {});
        send (where, juce::ModifierKeys::leftButtonModifier);
        send (where, {});
        pumpPosted (2);
    }

    void doubleClick (juce::Point<float> where)
    {
        time += 2000;
        send (where, {});
        for (int i = 0; i < 2; ++i)
        {
            send (where, juce::ModifierKeys::leftButtonModifier);
            send (where, {});
        }
        pumpPosted (2);
    }

    // A key as the window receives it; whether anything in the window used it.
    bool press (const juce::KeyPress& key)
    {
        const auto used = peer().handleKeyPress (key);
        pumpPosted (2);
        return used;
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress ((int) c, {}, c));
    }

    // Return, Tab, Space, letters and the arrows, after which nothing but a text field
    // may hold the keyboard, and none of them may have been used. The window getting the
    // display's focus back (as a click gives it) hands the keyboard to nothing either.
    void expectTheKeysLeftAlone (const juce::String& after)
    {
        peer().handleFocusGain();
        EXPECT_TRUE (holdsNothingButATextField()) << after << ", the window's focus regained: " << describe (focused());

        const juce::KeyPress keys[]{
            juce::KeyPress (juce::KeyPress::returnKey),
            juce::KeyPress (juce::KeyPress::tabKey),
            juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '),
            juce::KeyPress ('a', {}, 'a'),
            juce::KeyPress ('m', {}, 'm'),
            juce::KeyPress (juce::KeyPress::leftKey),
            juce::KeyPress (juce::KeyPress::rightKey),
            juce::KeyPress (juce::KeyPress::upKey),
            juce::KeyPress (juce::KeyPress::downKey),
        };

        for (const auto& key : keys)
        {
            EXPECT_FALSE (press (key)) << after << ": " << key.getTextDescription() << " was used by "
                                       << describe (focused());
            EXPECT_EQ (focused(), nullptr) << after << ", then " << key.getTextDescription();
        }
    }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    klonkar::test::TempHome home;
    KlonkarProcessor processor;
    HostWindow host;
    std::unique_ptr<KlonkarEditor> editor;
    float scale = 1.0f;

private:
    void send (juce::Point<float> where, juce::ModifierKeys mods)
    {
        time += 10;
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (Focus, AClickOnAnythingButATextFieldGivesNothingTheKeyboard)
{
    ASSERT_TRUE (home.ok());

    struct Click
    {
        const char* what;
        float x, y;
    };

    const Click clicks[]{
        { "BODY's M", 245, 78 },
        { "BODY's S", 274, 78 },
        { "the transport", 246, 28 },
        { "the next kit", 742, 28 },
        { "the previous preset", 35, 104 },
        { "BODY's WAVE source", 101, 269 },
        { "BODY's MUTATE", 160, 78 },
        { "a sequencer cell", viewX + 236 + 5.5f * cellPitch, viewY + 22 },
        { "the sequencer row's M", viewX + 79, viewY + rowStep + 12 },
        { "a hits stepper's arrow", viewX + 164, viewY + 34 },
        { "the step editor's velocity bar", viewX + 645, viewY + 256 },
        { "the tempo bar", 330, 28 },
        { "BODY's XY pad", 50, 150 },
        { "a knob", 49, 340 },
        { "a knob's name", 49, 310 },
        { "an envelope curve", 262, 740 },
        { "the current theme's dot", 1617, 28 },
        { "the panel", 1400, 28 },
        { "the KEYS text", 1680, 700 },
        { "a corner combo box", 214, 133 },
        { "a lane's length box", viewX + 26, viewY + 34 },
    };

    for (const auto& c : clicks)
    {
        click (at (c.x, c.y));
        EXPECT_TRUE (holdsNothingButATextField()) << c.what << ": " << describe (focused());

        // A combo box has opened its menu, which takes the keys while it is open.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpPosted (2);
        expectTheKeysLeftAlone (c.what);
    }
}

TEST_F (Focus, TheGeneratorAndARebuiltPanelGiveNothingTheKeyboard)
{
    click (at (1131, 28));
    auto generators = allOf<GeneratorPanel> (panel());
    ASSERT_EQ (generators.size(), 1u);
    EXPECT_TRUE (holdsNothingButATextField()) << "GENERATOR: " << describe (focused());

    // The call-out's bars open their value for typing on a click; once the field has closed, the
    // arrows leave the bar alone.
    auto& tempo = generators[0]->tempo;
    click (host.getLocalArea (&tempo, tempo.getLocalBounds()).getCentre().toFloat());
    ASSERT_TRUE (isTextField (focused())) << describe (focused());
    type ("150");
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (processor.genSettings.bpm, 150.0f);
    EXPECT_EQ (focused(), nullptr) << describe (focused());
    expectTheKeysLeftAlone ("the generator's tempo field closed");
    EXPECT_EQ (processor.genSettings.bpm, 150.0f);

    const auto style =
        host.getLocalArea (&generators[0]->styleButtons[1], generators[0]->styleButtons[1].getLocalBounds());
    click (style.getCentre().toFloat());
    EXPECT_EQ (processor.genSettings.style, 1);
    EXPECT_TRUE (holdsNothingButATextField()) << "a style button: " << describe (focused());
    expectTheKeysLeftAlone ("a style button");

    // Another colour theme builds a new panel after the click.
    click (at (1400, 28));
    juce::Component::SafePointer<KlonkarPanel> first (&panel());
    click (at (1617 + 25, 28));
    pumpPosted (4);
    ASSERT_EQ (first, nullptr);
    click (at (245, 78));
    EXPECT_TRUE (holdsNothingButATextField()) << "BODY's M of a new panel: " << describe (focused());
    expectTheKeysLeftAlone ("BODY's M of a new panel");
}

TEST_F (Focus, TextFieldsTakeTheKeyboardAndGiveItUpWhenTheyClose)
{
    auto& bpm = panel().bpm;

    // A value bar's field, opened by a double-click; Tab goes nowhere else.
    doubleClick (at (330, 28));
    auto* field = bpm.typingField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (focused(), field);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (focused(), field);
    type ("150");
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (bpm.typingField(), nullptr);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("bpm")->load(), 150.0f, 1e-4f);
    EXPECT_EQ (focused(), nullptr) << describe (focused());
    expectTheKeysLeftAlone ("a value bar's field closed");
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("bpm")->load(), 150.0f, 1e-4f);

    // A knob's value box opens on a click; once it has closed, the arrows leave the knob alone.
    auto* tune = processor.apvts.getRawParameterValue ("b_tune");
    click (at (49, 370));
    ASSERT_TRUE (isTextField (focused())) << describe (focused());
    type ("-7");
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (tune->load(), -7.0f);
    EXPECT_EQ (focused(), nullptr) << describe (focused());
    expectTheKeysLeftAlone ("a knob's value box closed");
    EXPECT_EQ (tune->load(), -7.0f);

    // The name dialog's field takes the keyboard as the dialog opens (BODY's SAVE) and keeps it
    // through clicks on the dialog and Tab; Escape closes it.
    click (at (264, 104));
    pumpPosted (2);
    auto& name = panel().nameAsk;
    ASSERT_TRUE (name.isVisible());
    EXPECT_EQ (focused(), &name.editor) << describe (focused());
    click (at (200, 200));
    click (at (name.box().getX() + 30.0f, name.box().getY() + 20.0f));
    EXPECT_EQ (focused(), &name.editor) << describe (focused());
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focused(), &name.editor) << describe (focused());
    type ("ab");
    EXPECT_EQ (name.editor.getText(), "ab");
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (name.isVisible());
    EXPECT_EQ (focused(), nullptr) << describe (focused());
    expectTheKeysLeftAlone ("the name dialog closed");
}
