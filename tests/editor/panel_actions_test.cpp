// What the panel's buttons do to the processor: one click each, read back from the processor.
#include "editor/generator_panel.h"
#include "editor/klonkar_editor.h"
#include "editor/seq_view.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "../support/wav_files.h"
#include "find_components.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Prepares the virtual display during static initialisation, before any test opens a window; the
// comma expression lets a constant run the call.
const bool displayReady = (prepareBareDisplay(), true);

// Sound files for the load tests are written straight into the home directory.
juce::File scratch()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Writes a mono 48 kHz sound of length samples: a sine at 0.05 radians per sample, peak 0.8,
// decaying to e^-3, about 5 %, of its start by the last sample.
juce::File writeSound (const juce::String& name, int length)
{
    klonkar::test::WavData wav;
    wav.rate = 48000;
    wav.channels.emplace_back();

    for (int i = 0; i < length; ++i)
        wav.channels[0].push_back ((float) (0.8 * std::sin (0.05 * i) * std::exp (-3.0 * i / length)));

    return klonkar::test::writeWav (scratch().getChildFile (name), wav);
}

// Cancels every modal dialog or menu and pumps messages so they can close; the fixture does this
// after each test so nothing carries over.
void closeWindows()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
}

// A mouse click on a button, the way the mouse makes it, with these modifier keys held.
void click (juce::Button& b, juce::ModifierKeys mods = {})
{
    // The press carries the left button with the given keys; the release carries the keys alone,
    // as a real button-up does.
    const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    const auto centre = b.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::ModifierKeys m)
    {
        // Both events hit the button's centre with the same time stamp and a click count of 1, so
        // the release falls inside the button and counts as a click.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, m, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &b, &b, now, centre, now, 1, false);
    };

    // Set globally so code that queries the current modifiers during the click sees Shift or Alt;
    // cleared afterwards so later clicks start with none.
    juce::ModifierKeys::currentModifiers = held;
    // Calling through the Component reference still reaches the button's own handlers by virtual
    // dispatch.
    auto& component = static_cast<juce::Component&> (b);
    component.mouseDown (event (held));
    component.mouseUp (event (mods));
    juce::ModifierKeys::currentModifiers = {};
}

// The lane's parameters, normalised, in the processor's order.
std::vector<float> paramsOf (KlonkarProcessor& k, int lane)
{
    // Only ranged parameters carry an ID to map to a lane; any other parameter is skipped.
    std::vector<float> values;
    for (auto* p : k.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (KlonkarProcessor::laneOfParam (r->paramID) == lane)
                values.push_back (r->getValue());
    return values;
}

// Runs each test on a real editor built by the processor, with the panel taken from it.
class PanelActions : public ::testing::Test
{
protected:
    // Members are built in order: processor, then the editor it creates, then the panel reference
    // into that editor; the dynamic_cast of a reference throws if the editor is of another type.
    PanelActions() : editor (processor.createEditor()), panel (*dynamic_cast<KlonkarEditor&> (*editor).getPanel()) {}
    ~PanelActions() override { closeWindows(); }

    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Writes a normalised 0..1 value directly, with no range conversion.
    void setNormalised (const juce::String& id, float v)
    {
        processor.apvts.getParameter (id)->setValueNotifyingHost (v);
    }

    KlonkarProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KlonkarPanel& panel;
};

// Counts the writes and gestures one parameter receives.
struct WriteCount : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so the listener is never left on
    // the parameter after the counter is gone.
    explicit WriteCount (juce::AudioProcessorParameter* p) : parameter (p) { parameter->addListener (this); }
    ~WriteCount() override { parameter->removeListener (this); }

    void parameterValueChanged (int, float) override { ++writes; }
    // Only gesture starts are counted; ends are ignored.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter* parameter;
    int writes = 0, gestures = 0;
};
} // namespace

TEST_F (PanelActions, EachButtonChangesTheProcessor)
{
    // A named step: an optional setup, the button to click, and a check that must fail before the
    // click and pass after it.
    struct Case
    {
        const char* what;
        std::function<void (KlonkarProcessor&)> before;
        std::function<juce::Button&()> button;
        std::function<bool (KlonkarProcessor&)> done;
    };

    std::vector<float> bodyBefore;
    juce::String snareName;

    // The cases share one processor and run in order: the second transport case stops what the
    // first started, and the undo case relies on the step MUTATE left.
    const std::vector<Case> cases{
        { "PLAY sounds SNARE's note on channel 1", nullptr, [&]() -> juce::Button& { return panel.play[1]; },
          [] (KlonkarProcessor& k) { return k.keyboardState.isNoteOn (1, 48); } },
        { "MUTATE keeps an undo step and changes BODY", [&] (KlonkarProcessor& k) { bodyBefore = paramsOf (k, 0); },
          [&]() -> juce::Button& { return panel.mutate[0]; },
          [&] (KlonkarProcessor& k) { return k.laneUndo[0].size() == 1 && paramsOf (k, 0) != bodyBefore; } },
        { "undo brings BODY back",
          [&] (KlonkarProcessor& k)
          {
              // Worked count: MUTATE left one undo step, mutateLane adds a second, and the undo
              // click takes it back to one with BODY restored.
              bodyBefore = paramsOf (k, 0);
              k.mutateLane (0, 0.6f);
          },
          [&]() -> juce::Button& { return panel.undo[0]; },
          [&] (KlonkarProcessor& k) { return k.laneUndo[0].size() == 1 && paramsOf (k, 0) == bodyBefore; } },
        { "M mutes HIHAT", nullptr, [&]() -> juce::Button& { return panel.mute[4]; },
          [&] (KlonkarProcessor&) { return raw ("h_mute") == 1.0f; } },
        { "S solos METAL and leaves the others", [&] (KlonkarProcessor&) { setNormalised ("b_solo", 1.0f); },
          [&]() -> juce::Button& { return panel.solo[3]; },
          [&] (KlonkarProcessor&) { return raw ("x_solo") == 1.0f && raw ("b_solo") == 1.0f; } },
        { "RESET forgets the METAL material's history",
          [] (KlonkarProcessor& k)
          {
              // A mutation first, so the material has history for RESET to forget.
              k.mutateLane (3, 0.6f);
              ASSERT_TRUE (k.mutated);
          },
          [&]() -> juce::Button& { return panel.reset; },
          [] (KlonkarProcessor& k) { return !k.mutated && k.mutationUndo.empty(); } },
        { "the transport starts the own clock", nullptr, [&]() -> juce::Button& { return panel.transport; },
          [] (KlonkarProcessor& k) { return k.internalPlay.load(); } },
        { "the transport stops it again", nullptr, [&]() -> juce::Button& { return panel.transport; },
          [] (KlonkarProcessor& k) { return !k.internalPlay.load(); } },
        { "the next kit loads a factory kit", nullptr, [&]() -> juce::Button& { return panel.kitNext; },
          [] (KlonkarProcessor& k) { return k.kitName.isNotEmpty(); } },
        { "the next preset loads another of the bank",
          [&] (KlonkarProcessor& k)
          {
              // Loading the factory bank gives the preset arrows a list to step through; the name
              // before the click is kept to prove it changed.
              ASSERT_TRUE (k.setBank (1, "Factory"));
              snareName = k.presetName[1];
          },
          [&]() -> juce::Button& { return panel.presetNext[1]; },
          [&] (KlonkarProcessor& k) { return k.presetName[1].isNotEmpty() && k.presetName[1] != snareName; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.before)
            c.before (processor);

        // Guards against a check that already holds, which would let the click prove nothing.
        ASSERT_FALSE (c.done (processor));
        click (c.button());
        EXPECT_TRUE (c.done (processor));
        // Lets asynchronous work started by the click settle before the next case.
        pumpMessages (40);
    }

    // The undo buttons follow the histories the clicks left: the kit emptied them all, the
    // preset after it keeps one step of SNARE.
    EXPECT_FALSE (panel.undo[3].isEnabled());
    EXPECT_TRUE (panel.undo[1].isEnabled());
}

TEST_F (PanelActions, ShiftMutatesByALittle)
{
    // How far a click moves SNARE's knobs on average, each click undone before the next.
    const auto meanMove = [this] (juce::ModifierKeys mods)
    {
        // Every round starts from these values, since each click is undone before the next.
        const auto start = paramsOf (processor, 1);
        double sum = 0.0;
        int n = 0;

        for (int round = 0; round < 40; ++round)
        {
            click (panel.mutate[1], mods);
            const auto moved = paramsOf (processor, 1);

            // n grows by one per parameter per round, so the result is the mean move of a single
            // knob.
            for (size_t i = 0; i < moved.size(); ++i, ++n)
                sum += std::abs (moved[i] - start[i]);

            EXPECT_TRUE (processor.undoLane (1));
        }

        return sum / n;
    };

    const auto little = meanMove (juce::ModifierKeys::shiftModifier);
    const auto plain = meanMove ({});
    EXPECT_GT (little, 0.0);
    // A Shift click must still move the knobs, but by under 60 % of a plain click's average.
    EXPECT_LT (little, 0.6 * plain) << little << " against " << plain;
}

TEST_F (PanelActions, AltClickOnSSolosTheLaneAloneWithOneWriteEach)
{
    // Solo IDs in lane order; METAL's is index 3.
    const char* ids[]{ "b_solo", "s_solo", "m_solo", "x_solo", "h_solo" };

    // Whatever the lanes' solo states were, METAL's S with Alt leaves METAL alone soloed.
    const std::vector<std::array<float, 5>> starts{
        { 0, 0, 0, 0, 0 }, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 1, 0 }, { 1, 0, 1, 0, 1 }
    };

    for (const auto& start : starts)
    {
        for (size_t i = 0; i < 5; ++i)
            setNormalised (ids[i], start[i]);

        // Counters attach after the starting values are written, so only the click's writes are
        // counted.
        std::vector<std::unique_ptr<WriteCount>> counts;
        for (const auto* id : ids)
            counts.push_back (std::make_unique<WriteCount> (processor.apvts.getParameter (id)));

        click (panel.solo[3], juce::ModifierKeys::altModifier);

        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE (juce::String (ids[i]) + " from " + juce::String (start[3]));
            // Every lane gets exactly one write and one gesture, including those already at their
            // target, such as the four lanes that stay 0 from the first start.
            EXPECT_EQ (raw (ids[i]), i == 3 ? 1.0f : 0.0f);
            EXPECT_EQ (counts[i]->writes, 1);
            EXPECT_EQ (counts[i]->gestures, 1);
        }

        // The buttons' toggles follow the written parameters.
        EXPECT_TRUE (panel.solo[3].getToggleState());
        EXPECT_FALSE (panel.solo[0].getToggleState());
    }

    // Without Alt the click is the attachment's: one toggle, the others untouched.
    setNormalised ("b_solo", 1.0f);
    WriteCount metal (processor.apvts.getParameter ("x_solo"));
    click (panel.solo[3]);
    // Worked trace: the last Alt click left x_solo at 1, so the plain click toggles it to 0 while
    // b_solo, set to 1, stays.
    EXPECT_EQ (raw ("x_solo"), 0.0f);
    EXPECT_EQ (raw ("b_solo"), 1.0f);
    EXPECT_EQ (metal.writes, 1);
}

TEST_F (PanelActions, PlayReleasesItsNoteAfterAFullHoldFromTheLastPress)
{
    // The high-resolution millisecond counter times both presses so their holds can be compared.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    click (panel.play[0]);
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 36));

    pumpMessages (100);
    const auto second = juce::Time::getMillisecondCounterHiRes();
    // A second press 100 ms after the first plays the same note again, starting a new hold.
    click (panel.play[0]);

    // Past the first press's hold, still inside the second's.
    while (juce::Time::getMillisecondCounterHiRes() - start < 260.0)
        pumpMessages (5);

    // Checked only while the second press is under 200 ms old, since slow pumping can carry the
    // wait past its hold.
    if (juce::Time::getMillisecondCounterHiRes() - second < 200.0)
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 36)) << "the first press's note-off cut the second short";

    // Waits for the queued note releases to be sent.
    pumpUntil ([this] { return processor.playNotes.pending() == 0; });
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 36));
    EXPECT_EQ (processor.playNotes.pending(), 0);

    // Each lane plays its own base note; closing the window does not keep a note hanging.
    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        click (panel.play[(size_t) lane]);

    for (const int note : { 36, 48, 60, 72, 84 })
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, note)) << note;

    // Destroying the editor must still leave every held note released once the pending releases
    // drain.
    editor.reset();
    pumpUntil ([this] { return processor.playNotes.pending() == 0; });

    for (const int note : { 36, 48, 60, 72, 84 })
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, note)) << note;
}

TEST_F (PanelActions, LoadButtonsOpenAChooserAndLoadWhatItGives)
{
    // The chooser opens as a dialog on the desktop, and the panel keeps it in chooser.
    click (panel.loadWav);
    EXPECT_NE (panel.chooser, nullptr);
    EXPECT_EQ (onDesktop<juce::FileChooserDialogBox>().size(), 1u);

    // Answered the way the dialog's OK button does.
    const auto file = writeSound ("Gong.wav", 24000);
    const auto dialogs = onDesktop<juce::FileChooserDialogBox>();
    ASSERT_EQ (dialogs.size(), 1u);
    auto* browser = allOf<juce::FileBrowserComponent> (*dialogs[0])[0];
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    // A result of 1 is what the dialog's OK gives; the panel then loads the file named in the
    // browser.
    dialogs[0]->exitModalState (1);
    // Loading and relabelling finish asynchronously.
    pumpUntil ([this] { return processor.hasSound && panel.metalSource.getText().contains ("Gong"); });

    EXPECT_TRUE (processor.hasSound);
    EXPECT_EQ (panel.metalSource.getText(), "Yours: " + processor.sourceInfo());
    EXPECT_TRUE (panel.metalSource.getText().contains ("Gong"));

    click (panel.loadFile);
    EXPECT_EQ (onDesktop<juce::FileChooserDialogBox>().size(), 1u);
    // This dialog is closed unanswered and the chooser dropped, so no callback is left waiting.
    closeWindows();
    panel.chooser.reset();

    // The chooser's result path is called directly for lane 2, which builds a wave from the file.
    panel.soundChosen (2, file);
    EXPECT_GT (processor.customFrameCount(), 0);
    EXPECT_EQ (panel.machineSource.getText(), processor.machineSourceInfo());
}

TEST_F (PanelActions, AFileThatIsNoSoundIsNamedInOneWarning)
{
    // A text file with a sound's extension.
    const auto file = scratch().getChildFile ("notes.wav");
    file.replaceWithText ("not a sound");

    const struct
    {
        int lane;
        const char* text;
    } cases[]{ { 3, "Could not read a sound from notes.wav." }, { 2, "Could not make a wave from notes.wav." } };

    for (const auto& c : cases)
    {
        // The saved state before the attempt, to prove a failed load changes nothing.
        const auto before = processor.writeState()->toString();
        panel.soundChosen (c.lane, file);

        const auto alerts = onDesktop<juce::AlertWindow>();
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0]->getName(), "Klonkar");
        // The alert's text is the product name followed by the lane's own message.
        EXPECT_EQ (alerts[0]->getDescription(), juce::String ("Klonkar. ") + c.text);
        EXPECT_EQ (processor.writeState()->toString(), before);
        closeWindows();

        // Nothing chosen: no warning.
        panel.soundChosen (c.lane, juce::File());
        EXPECT_TRUE (onDesktop<juce::AlertWindow>().empty());
    }
}

TEST_F (PanelActions, GeneratorOpensItsPanelAndAGeneratedKitReachesTheWindow)
{
    click (panel.generator);
    // The generator panel appears asynchronously.
    pumpUntil ([this] { return allOf<GeneratorPanel> (panel).size() == 1; });

    const auto generators = allOf<GeneratorPanel> (panel);
    ASSERT_EQ (generators.size(), 1u);

    // A pattern the generator will replace, shown in the sequencer view first.
    processor.editPattern ([] (klonkar::seq::Pattern& p) { p.lanes[0].length = 3; });
    // Refreshed by hand so the view shows the 3 before generating.
    panel.seqView->refresh();
    // The length box's selected ID is the lane length.
    const auto lengthShown = [&] { return panel.seqView->row (0).lengthBox.getSelectedId(); };
    EXPECT_EQ (lengthShown(), 3);

    // Pressed at once: a call-out box of a process without the keyboard focus closes itself
    // a moment after it opens.
    generators[0]->generateButton.onClick();
    // Kit name, kit button text and the view's length each catch up asynchronously; all three are
    // awaited.
    pumpUntil (
        [&]
        {
            return processor.kitName.startsWith ("Generated ") &&
                   panel.kitButton.getButtonText() == "KIT:  " + processor.kitName &&
                   lengthShown() == processor.copyPattern().lanes[0].length;
        });
    // The comparison below means something only if the generated length differs from 3; the
    // assertion stops the test otherwise.
    ASSERT_NE (processor.copyPattern().lanes[0].length, 3);

    EXPECT_TRUE (processor.kitName.startsWith ("Generated "));
    EXPECT_EQ (lengthShown(), processor.copyPattern().lanes[0].length);
    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  " + processor.kitName);
}
