// The generator's call-out: its layout and texts, the settings its controls write, GENERATE and
// UNDO, and its look while the window it sits in opens and closes.
#include "editor/generator_panel.h"
#include "editor/look.h"
#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"

#include "tests/support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for the main panel: it owns the look its children draw with.
struct Window : juce::Component
{
    // Setting the look on the window is enough for the panel: a child with no look of its own uses
    // the nearest parent's. The 1780 x 1082 size holds the call-out target rectangle used in the
    // last test.
    Window()
    {
        setLookAndFeel (&look);
        setSize (1780, 1082);
    }

    // The look is cleared before the member `look` is destroyed, so nothing keeps pointing at it.
    // After the window goes, the orphaned panel in the last test reports the default look instead.
    ~Window() override { setLookAndFeel (nullptr); }

    KlonkarLook look;
};

// Fingerprints the whole parameter state as one string: each normalised value to six decimals,
// comma-joined. Two kits then compare with a single equality.
juce::String paramsOf (KlonkarProcessor& p)
{
    juce::StringArray values;
    for (auto* parameter : p.getParameters())
        values.add (juce::String (parameter->getValue(), 6));
    return values.joinIntoString (",");
}

// Members are built in declaration order: the processor first, then the window with its look, then
// the panel. The panel needs the processor it reads and writes.
class Generator : public ::testing::Test
{
protected:
    KlonkarProcessor processor;
    Window window; // makes the look, and with it the colour slots
    // Counts calls of the panel's callback; in the test below, each GENERATE and each UNDO adds
    // one.
    int generated = 0;
    GeneratorPanel panel{ processor, [this] { ++generated; } };
};
} // namespace

TEST_F (Generator, LayoutAndTexts)
{
    // The layout is checked right after a direct `resized` call, so the children below already
    // have their bounds.
    panel.resized();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 420, 318));

    const auto& styles = klonkar::gen::styles();
    // An ASSERT rather than an EXPECT, so the loop below never reads past the style table.
    ASSERT_EQ (styles.size(), 12u);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (panel.styleButtons[(size_t) i].getButtonText(), styles[(size_t) i].name);

    // Only some buttons are sampled. Style buttons 0, 5 and 11 at x 8, 110, 314 and y 30, 58, 86
    // fit four columns 102 apart and rows 28 apart: button 11 is row 2, column 3, giving 8 + 3 x
    // 102 = 314. Step buttons 0 and 3 fit a 54 pitch: 78 + 3 x 54 = 240.
    const struct
    {
        juce::Component& c;
        juce::Rectangle<int> bounds;
    } places[]{
        { panel.styleButtons[0], { 8, 30, 98, 24 } },
        { panel.styleButtons[5], { 110, 58, 98, 24 } },
        { panel.styleButtons[11], { 314, 86, 98, 24 } },
        { panel.stepButtons[0], { 78, 122, 50, 22 } },
        { panel.stepButtons[3], { 240, 122, 50, 22 } },
        { panel.tempo, { 78, 152, 264, 24 } },
        { panel.density, { 78, 182, 264, 24 } },
        { panel.motion, { 78, 212, 264, 24 } },
        { panel.wild, { 78, 242, 264, 24 } },
        { panel.soundsButton, { 8, 280, 80, 28 } },
        { panel.rhythmButton, { 92, 280, 80, 28 } },
        { panel.generateButton, { 198, 278, 146, 32 } },
        { panel.undoButton, { 348, 278, 64, 32 } },
    };

    // Streaming the component's name makes a failure say which control is misplaced.
    for (const auto& p : places)
        EXPECT_EQ (p.c.getBounds(), p.bounds) << p.c.getName();

    EXPECT_EQ (panel.stepButtons[1].getButtonText(), "16");
    EXPECT_EQ (panel.stepButtons[2].getButtonText(), "24");
    EXPECT_EQ (panel.generateButton.getButtonText(), "GENERATE");
    // The flag is read from the button's property set; a property that was never set converts to
    // false.
    EXPECT_TRUE ((bool) panel.generateButton.getProperties()["hot"]);
    EXPECT_EQ (panel.undoButton.getTooltip(), "Back to the Klonkar before the last GENERATE.");
    EXPECT_EQ (panel.soundsButton.getTooltip(), "Make new sounds: corners, knobs, levels, sends, effects, GRIND.");
    EXPECT_EQ (panel.rhythmButton.getTooltip(),
               "Make a new rhythm: the patterns, tempo, swing, the dots and their Motion.");
    EXPECT_EQ (panel.tempo.getTooltip(), "The tempo of the new Klonkar. A style brings its own; move it after.");
    EXPECT_EQ (panel.wild.getTooltip(), "Clean, or strange: odd corners, waves, chances, ratchets, more drive.");
    // The style buttons carry no tooltip at all.
    EXPECT_TRUE (panel.styleButtons[0].getTooltip().isEmpty());
    EXPECT_EQ (panel.tempo.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (panel.tempo.findColour (juce::Slider::trackColourId), col::accent.withAlpha (0.45f));
}

TEST_F (Generator, ShowsTheSettingsItOpensWith)
{
    EXPECT_TRUE (panel.styleButtons[0].getToggleState());
    EXPECT_TRUE (panel.stepButtons[3].getToggleState()); // 32 steps
    EXPECT_FALSE (panel.stepButtons[0].getToggleState());
    EXPECT_TRUE (panel.soundsButton.getToggleState());
    EXPECT_TRUE (panel.rhythmButton.getToggleState());
    EXPECT_FALSE (panel.undoButton.isEnabled());
    EXPECT_DOUBLE_EQ (panel.tempo.getValue(), 130.0);
    // The value is compared with 0.3f widened to double. So the slider holds the float-rounded
    // 0.3, not the double 0.3.
    EXPECT_DOUBLE_EQ (panel.wild.getValue(), 0.3f);

    // The settings are read when a panel is built. Changing them and building a second panel shows
    // its buttons follow them; this panel is given no callback.
    processor.genSettings.steps = 16;
    processor.genSettings.style = 7;
    GeneratorPanel again (processor, nullptr);
    EXPECT_TRUE (again.stepButtons[1].getToggleState());
    EXPECT_TRUE (again.styleButtons[7].getToggleState());
    EXPECT_FALSE (again.styleButtons[0].getToggleState());
}

TEST_F (Generator, StylesAndStepsWriteTheSettings)
{
    // Calling `onClick` directly stands in for a mouse click.
    panel.stepButtons[1].onClick();
    EXPECT_EQ (processor.genSettings.steps, 16);
    EXPECT_TRUE (panel.stepButtons[1].getToggleState());
    EXPECT_FALSE (panel.stepButtons[3].getToggleState());

    // The expected tempo is taken from the style table itself, not from a written number.
    const auto& style = klonkar::gen::styles()[4];
    panel.styleButtons[4].onClick();
    EXPECT_EQ (processor.genSettings.style, 4);
    // Picking a style also writes that style's tempo into the settings and moves the tempo slider
    // to it.
    EXPECT_EQ (processor.genSettings.bpm, style.bpm);
    EXPECT_DOUBLE_EQ (panel.tempo.getValue(), style.bpm);
    EXPECT_TRUE (panel.styleButtons[4].getToggleState());

    // Moving the tempo afterwards keeps the style.
    panel.tempo.setValue (150.2, juce::sendNotificationSync);
    // The slider's 150.2 is stored as 150.
    EXPECT_EQ (processor.genSettings.bpm, 150.0f);
    EXPECT_EQ (processor.genSettings.style, 4);
}

TEST_F (Generator, TheTempoIsAWholeNumberShownAsStored)
{
    // Exact halves go away from zero in the text and in the setting alike.
    const struct
    {
        double value;
        float stored;
        const char* text;
    } cases[]{ { 124.5, 125.0f, "125 BPM" },
               { 123.5, 124.0f, "124 BPM" },
               { 60.4, 60.0f, "60 BPM" },
               { 199.6, 200.0f, "200 BPM" },
               { 99.49, 99.0f, "99 BPM" } };

    // Traced: 124.5 gives 125 and 123.5 gives 124, both upward. Unlike the percent text (see "12
    // %" below), the tempo does not round halves to the even neighbour. 99.49 goes down to 99.
    for (const auto& c : cases)
    {
        panel.tempo.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (processor.genSettings.bpm, c.stored) << c.value;
        EXPECT_EQ (panel.tempo.getTextFromValue (c.value), c.text) << c.value;
    }
}

TEST_F (Generator, AmountsWriteTheSettingsAndShowPercent)
{
    panel.density.setValue (0.37, juce::sendNotificationSync);
    panel.motion.setValue (0.0, juce::sendNotificationSync);
    panel.wild.setValue (1.0, juce::sendNotificationSync);

    // The settings are floats, so 0.37 arrives float-rounded; FLOAT_EQ allows for that.
    EXPECT_FLOAT_EQ (processor.genSettings.density, 0.37f);
    EXPECT_FLOAT_EQ (processor.genSettings.motion, 0.0f);
    EXPECT_FLOAT_EQ (processor.genSettings.wild, 1.0f);

    EXPECT_EQ (panel.density.getTextFromValue (0.37), "37 %");
    EXPECT_EQ (panel.motion.getTextFromValue (0.125), "12 %"); // 12.5 goes to the even neighbour
    EXPECT_EQ (panel.wild.getTextFromValue (1.0), "100 %");
}

TEST_F (Generator, SoundsAndRhythmAreNeverBothOff)
{
    const struct
    {
        bool sounds, rhythm;
        bool pressSounds;
        bool soundsAfter, rhythmAfter;
    } cases[]{
        { true, true, true, false, true },  { true, false, true, false, true },  { false, true, true, true, true },
        { true, true, false, true, false }, { false, true, false, true, false }, { true, false, false, true, true },
    };

    // In the rows, a press toggles that setting. If that would leave both off, the other is
    // switched on. For example, sounds on and rhythm off, then pressing sounds, gives sounds off
    // and rhythm on.
    for (const auto& c : cases)
    {
        // The settings are written straight into the processor while the buttons still show the
        // previous row's result. The rows hold only because the click works from the processor's
        // settings.
        processor.genSettings.sounds = c.sounds;
        processor.genSettings.rhythm = c.rhythm;
        (c.pressSounds ? panel.soundsButton : panel.rhythmButton).onClick();

        EXPECT_EQ (processor.genSettings.sounds, c.soundsAfter);
        EXPECT_EQ (processor.genSettings.rhythm, c.rhythmAfter);
        EXPECT_EQ (panel.soundsButton.getToggleState(), c.soundsAfter);
        EXPECT_EQ (panel.rhythmButton.getToggleState(), c.rhythmAfter);
    }
}

TEST_F (Generator, GenerateChangesTheKitAndUndoRestoresIt)
{
    // A known name first, so the rename done by GENERATE can be seen.
    processor.kitName = "Before";
    const auto before = paramsOf (processor);

    panel.generateButton.onClick();
    const auto first = paramsOf (processor);
    EXPECT_NE (first, before);
    EXPECT_TRUE (processor.kitName.startsWith ("Generated "));
    EXPECT_TRUE (panel.undoButton.isEnabled());
    EXPECT_EQ (generated, 1);

    // Again with the same settings: another kit.
    panel.generateButton.onClick();
    // A second GENERATE with unchanged settings still yields different parameters.
    EXPECT_NE (paramsOf (processor), first);
    EXPECT_EQ (generated, 2);

    // UNDO steps back one GENERATE only, to the first generated kit, and then disables itself. It
    // also calls the callback, which makes the count three.
    panel.undoButton.onClick();
    EXPECT_EQ (paramsOf (processor), first);
    EXPECT_FALSE (panel.undoButton.isEnabled());
    EXPECT_EQ (generated, 3);
}

TEST_F (Generator, PaintsItsCaptionsAndLines)
{
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), false);
    // y 114 lies between the last style row, which ends at 86 + 24 = 110, and the step row at 122.
    // The point (10, 272) lies between Wild, ending at 242 + 24 = 266, and the bottom buttons at
    // 278.
    EXPECT_EQ (image.getPixelAt (200, 114), col::edge);
    EXPECT_EQ (image.getPixelAt (10, 272), col::edge);
    EXPECT_EQ (image.getPixelAt (200, 118).getAlpha(), 0); // no background of its own
}

TEST (GeneratorCallOut, TakesTheWindowsLookAndClosesWithTheWindow)
{
    KlonkarProcessor processor;
    auto window = std::make_unique<Window>();

    // With the window as parent, the box opens inside the window, so the panel inside it finds the
    // window's look.
    auto& box = juce::CallOutBox::launchAsynchronously (std::make_unique<GeneratorPanel> (processor, nullptr),
                                                        { 1079, 15, 104, 26 }, window.get());
    juce::Component::SafePointer<juce::CallOutBox> open (&box);
    // These SafePointers turn null once their component is deleted; that is how the test sees the
    // box close.
    juce::Component::SafePointer<GeneratorPanel> panel (dynamic_cast<GeneratorPanel*> (box.getChildComponent (0)));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (box.getParentComponent(), window.get());
    EXPECT_EQ (&panel->getLookAndFeel(), &window->look);
    // What the launch posted, and no more: a box of a process without the keyboard focus
    // closes itself a moment later.
    pumpPosted();
    EXPECT_NE (open, nullptr);

    // Deleting the window leaves the box without a parent. The panel is still alive, so it now
    // falls back to the default look.
    window.reset();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (&panel->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // Pumping the posted messages again lets the box close and delete the panel with it.
    // Afterwards no modal component remains.
    pumpPosted (3);
    EXPECT_EQ (open, nullptr);
    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
