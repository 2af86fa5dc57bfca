// TextFieldFocus over a component of its own inside a host's window: components added at any
// depth and time take no keyboard focus, neither Tab nor the window hands it to a control that
// wants it, and a focus that lands on a control anyway is taken back.
#include "editor/text_field_focus.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace
{
const bool displayReady = (prepareBareDisplay(), true);

struct Root : juce::Component
{
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return TextFieldFocus::traverser (*this);
    }

    TextFieldFocus focus{ *this };
};

class Window : public ::testing::Test
{
protected:
    Window()
    {
        host.setBounds (0, 0, 600, 200);
        root.setBounds (host.getLocalBounds());
        early.setBounds (0, 0, 100, 30);
        root.addAndMakeVisible (early);
        host.addAndMakeVisible (root);
        host.addToDesktop (0);
        host.setVisible (true);
        pumpPosted (2);
    }

    ~Window() override { host.removeFromDesktop(); }

    void click (juce::Component& c, juce::Point<int> inside = { 5, 5 })
    {
        const auto at = host.getLocalPoint (&c, inside).toFloat();
        time += 2000;
        send (at, {});
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
        pumpPosted (2);
    }

    // Whether anything in the window used the key. Nothing runs after it: a check right after
    // sees what the key itself did.
    bool press (const juce::KeyPress& key) { return host.getPeer()->handleKeyPress (key); }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::Component host;
    juce::TextButton early{ "early" };
    Root root;

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 10;
        juce::ModifierKeys::currentModifiers = mods;
        host.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                          juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (Window, OnlyTextFieldsTakeTheFocus)
{
    // A box added later, deep down: a button, a combo box and a slider between two text fields.
    juce::Component outer, inner;
    juce::TextButton button{ "button" };
    juce::ComboBox combo{ "combo" };
    juce::Slider slider{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::TextEditor first, second;

    outer.setBounds (100, 0, 500, 200);
    inner.setBounds (0, 0, 500, 200);
    first.setBounds (0, 0, 80, 24);
    button.setBounds (100, 0, 80, 24);
    combo.setBounds (200, 0, 80, 24);
    slider.setBounds (300, 0, 80, 24);
    second.setBounds (400, 0, 80, 24);
    combo.addItem ("one", 1);
    slider.setName ("slider");

    root.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    for (auto* c : std::initializer_list<juce::Component*>{ &first, &button, &combo, &slider, &second })
        inner.addAndMakeVisible (c);

    for (auto* c : std::initializer_list<juce::Component*>{ &early, &button, &combo, &slider })
    {
        click (*c);
        juce::PopupMenu::dismissAllActiveMenus();
        pumpPosted (2);
        EXPECT_EQ (focused(), nullptr) << c->getName();

        for (auto key :
             { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::tabKey, juce::KeyPress::upKey })
        {
            EXPECT_FALSE (press (juce::KeyPress (key))) << c->getName() << ", key " << key;
            EXPECT_EQ (focused(), nullptr) << c->getName() << ", key " << key;
        }
    }

    // A control that turns its focus back on is still passed over: by Tab, which goes from one
    // field to the other and back, and by the window coming to the front.
    slider.setWantsKeyboardFocus (true);
    click (first);
    EXPECT_EQ (focused(), &first);
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focused(), &second);
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focused(), &first);

    first.giveAwayKeyboardFocus();
    host.getPeer()->handleFocusGain();
    EXPECT_EQ (focused(), nullptr);

    root.removeChildComponent (&outer);
}

TEST_F (Window, AFocusThatLandsOnAControlAnywayIsTakenBack)
{
    early.setWantsKeyboardFocus (true);
    early.grabKeyboardFocus();
    ASSERT_EQ (focused(), &early);
    pumpPosted (2);
    EXPECT_EQ (focused(), nullptr);
}
