// Keys pressed after a click in the plug-in's own window, opened by the render host as a DAW
// opens it. Inside a host those keys are the host's (Return and Space start its transport): a
// click on anything but a text field leaves no control holding the keyboard, so the keys change
// no parameter, step or source and load nothing. A field opened for typing still types.

#include "x_input.h"

#include "../support/temp_home.h"
#include "render/bare_display.h"
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The sequencer view's place in the panel, its rows and cells.
constexpr double viewX = 20.0, viewY = 794.0;
constexpr double rowStep = 48.0;
constexpr double cellPitch = (1740.0 - 242.0) / 32.0;

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}


std::unique_ptr<juce::XmlElement> stateXml (const PluginHost& host)
{
    const auto state = host.getState();
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// Everything the plug-in keeps (every parameter, the pattern, the lanes' sources, the kit's
// name) but the gate, which the cue below sets.
juce::String stateBesidesGate (const PluginHost& host)
{
    auto xml = stateXml (host);

    if (xml == nullptr)
        return {};

    for (auto* param = xml->getChildByAttribute ("id", "gate"); param != nullptr;
         param = xml->getChildByAttribute ("id", "gate"))
        xml->removeChildElement (param, true);

    return xml->toString();
}

// The lines of a state that differ from an earlier one (a few, for the failure message); empty
// when the two are the same.
juce::String changes (const juce::String& before, const juce::String& after)
{
    const auto a = juce::StringArray::fromLines (before);
    const auto b = juce::StringArray::fromLines (after);
    juce::StringArray differing;

    for (int i = 0; i < std::max (a.size(), b.size()) && differing.size() < 6; ++i)
        if (a[i] != b[i])
            differing.add (a[i].trim().substring (0, 100) + "  ->  " + b[i].trim().substring (0, 100));

    return differing.joinIntoString ("\n");
}

// One field of one step ("on corner pitch velocity chance ratchet").
juce::String stepField (const PluginHost& host, int lane, int step, int field)
{
    if (auto xml = stateXml (host))
        if (const auto* seq = xml->getChildByName ("SEQ"))
            if (const auto* l = seq->getChildElement (lane))
            {
                const auto steps = juce::StringArray::fromTokens (l->getStringAttribute ("steps"), ";", "");
                return juce::StringArray::fromTokens (steps[step], " ", "")[field];
            }

    return {};
}

// What a user may press after a click: Return, Tab, Space, letters and the arrows.
void pressTheUsualKeys (XInput& input)
{
    input.type ("\n\t\n ams");
    for (auto key : { XInput::leftKey, XInput::rightKey, XInput::upKey, XInput::downKey })
        input.press (key);
    input.type ("\t \n");
}

class KeysAfterClicks
{
public:
    KeysAfterClicks (PluginHost& h, XInput& i, juce::Component& editor)
        : host (h), input (i), scale (editor.getWidth() / 1780.0), origin (editor.getScreenPosition())
    {
    }

    juce::Point<int> onScreen (double x, double y) const
    {
        return origin + juce::Point<int> ((int) std::lround (x * scale), (int) std::lround (y * scale));
    }

    // A click that changes the state, and the wait for its change.
    bool clickChanging (double x, double y) { return input.clickAndWaitForAChange (onScreen (x, y), host); }

    // A click that changes nothing. The cue after the keys shows that it was handled too.
    void clickQuiet (double x, double y) { input.click (onScreen (x, y)); }

    // The window handles its events in order: once a click on the gate bar has set the gate, the
    // keys pressed before it have been handled. The cue alternates between two values.
    // Clicked again at the same point, now and then, should a loaded machine lose the click: the
    // gate takes the same value.
    bool cue()
    {
        auto* gate = host.findParameter ("gate");
        const auto before = gate->getValue();
        cueHigh = !cueHigh;
        return input.clickAndWaitForAChange (onScreen (546.0 + (cueHigh ? 100.0 : 20.0), 28.0), host, true)
            && gate->getValue() != before;
    }

    double scaled (double length) const { return length * scale; }

    // The usual keys, pressed after a click, leave the state as the click left it.
    void expectTheUsualKeysChangeNothing()
    {
        const auto afterClick = stateBesidesGate (host);
        pressTheUsualKeys (input);
        EXPECT_TRUE (cue());
        EXPECT_EQ (changes (afterClick, stateBesidesGate (host)), "");
    }

private:
    PluginHost& host;
    XInput& input;
    const double scale;
    const juce::Point<int> origin;
    bool cueHigh = false;
};

} // namespace

TEST (KeysInWindow, KeysAfterAClickOnAnythingButATextFieldChangeNothing)
{
    klonkar::test::TempHome home;
    ASSERT_TRUE (home.ok());

    prepareBareDisplay();
    XInput input;
    ASSERT_TRUE (input.ready()) << "needs an X display with the test extension (libxtst6)";

    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;

    auto editor = host.openEditor (error);
    ASSERT_NE (editor, nullptr) << error;
    PluginHost::runMessages (1000);
    input.tolerateStaleWindows();

    KeysAfterClicks window (host, input, *editor);
    auto* bodyMute = host.findParameter ("b_mute");
    ASSERT_NE (bodyMute, nullptr);

    // The step editor's velocity bar (in the view at (580, 244, 130, 24)) sets BODY step 1's
    // velocity; the user then types a velocity, as if into a field.
    {
        SCOPED_TRACE ("velocity bar, then 77 and Return");
        const auto velocity = stepField (host, 0, 0, 3);
        ASSERT_TRUE (window.clickChanging (viewX + 645.0, viewY + 256.0));
        ASSERT_NE (stepField (host, 0, 0, 3), velocity);
        const auto afterClick = stateBesidesGate (host);

        input.type ("77\n");
        EXPECT_TRUE (window.cue());
        EXPECT_LT (bodyMute->getValue(), 0.5f) << "BODY was muted";
        EXPECT_EQ (changes (afterClick, stateBesidesGate (host)), "");
    }

    // An empty place in the top bar, then Tab and Return: no kit loads.
    {
        SCOPED_TRACE ("empty panel, then Tab and Return");
        const auto before = stateBesidesGate (host);
        window.clickQuiet (1400.0, 28.0);
        input.type ("\t\n");
        EXPECT_TRUE (window.cue());
        EXPECT_EQ (changes (before, stateBesidesGate (host)), "");
    }

    // Every kind of control, each followed by the usual keys. Those whose click changes the
    // state are waited for; the state after the keys is the one right after the click.
    struct Click
    {
        const char* what;
        double x, y;
        bool changes;
    };

    const Click clicks[]{
        { "the current theme's dot", 1617.0, 28.0, false },
        { "BODY's M", 245.0, 78.0, true },
        { "the transport (SYNC)", 246.0, 28.0, false },
        { "BODY's WAVE source", 101.0, 269.0, true },
        { "BODY's SYNTH source", 49.0, 269.0, true },
        { "a sequencer cell", viewX + 236.0 + 5.5 * cellPitch, viewY + 22.0, true },
        { "the sequencer row's M", viewX + 79.0, viewY + rowStep + 12.0, true },
        { "the tempo bar", 330.0, 28.0, true },
        { "BODY's XY pad", 50.0, 150.0, true },
        { "a knob", 49.0, 340.0, false },
        { "the KEYS text", 1680.0, 700.0, false },
        { "the panel between two cards", 1484.0, 400.0, false },
    };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.what);

        if (click.changes)
        {
            if (!window.clickChanging (click.x, click.y))
            {
                ADD_FAILURE() << "the click changed nothing";
                continue;
            }
        }
        else
            window.clickQuiet (click.x, click.y);

        window.expectTheUsualKeysChangeNothing();
    }

    // GENERATOR opens its call-out on the panel; the keys go to none of its buttons. A click
    // beside the call-out closes it (and is spent on that).
    {
        SCOPED_TRACE ("GENERATOR and its call-out");
        const auto before = stateBesidesGate (host);
        window.clickQuiet (1131.0, 28.0);
        PluginHost::runMessages (500);
        pressTheUsualKeys (input);
        window.clickQuiet (1400.0, 28.0);
        PluginHost::runMessages (300);
        EXPECT_TRUE (window.cue());
        EXPECT_EQ (changes (before, stateBesidesGate (host)), "");
    }

    // A colour theme builds a new panel; its controls take no keys either.
    {
        SCOPED_TRACE ("another theme, then BODY's M of the new panel");
        window.clickQuiet (1617.0 + 25.0, 28.0);
        PluginHost::runMessages (1000);
        ASSERT_TRUE (window.clickChanging (245.0, 78.0));
        window.expectTheUsualKeysChangeNothing();
    }

    // A combo box: its menu opens on the click and a click on its third entry picks it (BODY's
    // corner A at (138, 122, 152, 23); the entries hang below it, each as high as its text).
    {
        SCOPED_TRACE ("a combo box and its menu");
        auto* cornerA = host.findParameter ("b_mat_a");
        ASSERT_NE (cornerA, nullptr);
        const auto entry =
            window.onScreen (214.0, 145.0) + juce::Point<int> (0, (int) window.scaled (2.0 + 2.5 * 21.0));
        const auto underEntry = input.windowAt (entry);
        const auto menuOpen = [&] { return input.windowAt (entry) != underEntry; };
        const auto before = stateBesidesGate (host);
        const float initial = cornerA->getValue();

        // A loaded machine may lose the click on the entry, or close the menu before it: the
        // entry is clicked again while the menu is open, and the menu opened again when it is not.
        bool picked = false;
        for (int attempt = 0; attempt < 3 && !picked; ++attempt)
        {
            if (!menuOpen())
            {
                ASSERT_EQ (changes (before, stateBesidesGate (host)), "") << "a click missed the menu";
                window.clickQuiet (214.0, 133.0);
                ASSERT_TRUE (waitFor (menuOpen)) << "no menu";
                PluginHost::runMessages (400); // a menu lets no click through in its first moments
            }
            if (menuOpen())
            {
                input.click (entry);
                const auto start = juce::Time::getMillisecondCounter();
                while (!(picked = cornerA->getValue() != initial) && juce::Time::getMillisecondCounter() - start < 3000)
                    PluginHost::runMessages (20);
            }
        }
        ASSERT_TRUE (picked);
        EXPECT_NEAR (cornerA->getValue(), 2.0f / 6.0f, 1e-4f);
        window.expectTheUsualKeysChangeNothing();
    }

    // A knob's value box is a text field: a click opens it and the typed number sets the knob
    // (BODY's TUNE, its value written at the knob's foot). Once it has closed, keys do nothing.
    {
        SCOPED_TRACE ("a knob's value box");
        auto* tune = host.findParameter ("b_tune");
        ASSERT_NE (tune, nullptr);
        window.clickQuiet (49.0, 370.0);
        PluginHost::runMessages (300);
        input.type ("-7\n");
        EXPECT_TRUE (waitFor ([&] { return std::abs (tune->getValue() - 17.0f / 48.0f) < 1e-4f; })) << tune->getValue();
        window.expectTheUsualKeysChangeNothing();
    }

    input.tolerateStaleWindows();
    editor.reset();
    PluginHost::runMessages (200);
}
