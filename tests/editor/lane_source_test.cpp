// The lane source of BODY, SNARE and HIHAT: its buttons, label and box, its wave picker, and
// samples loaded through its file chooser.
#include "editor/lane_source.h"
#include "editor/look.h"
#include "editor/sound_chooser.h"
#include "editor/wave_picker.h"
#include "plugin/klonkar_processor.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "../support/wav_files.h"
#include "find_components.h"
#include "pointer.h"

#include <gtest/gtest.h>

namespace
{
// `prepareBareDisplay` runs once during static initialisation, before any test opens a window; the
// bool exists only to run it.
const bool displayReady = (prepareBareDisplay(), true);

// The test run's own HOME (the test main gives it one), so the files go with it.
juce::File scratch()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// The lane under test. Index 1 picks the SNARE tint from `col::lane` and gives the picker title
// checked below.
constexpr int snare = 1;
constexpr int snareNote = 48;

// Writes a one-channel wav, 48 kHz unless told otherwise, into the run's home and returns that
// file.
juce::File writeSound (const juce::String& name, const std::vector<float>& samples, std::uint32_t rate = 48000)
{
    klonkar::test::WavData wav;
    wav.channels = { samples };
    wav.rate = rate;
    return klonkar::test::writeWav (scratch().getChildFile (name), wav);
}

// Closes every modal window (alerts, dialogs, call-out boxes) and lets them go.
void closeWindows()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Closing is asynchronous, so messages are pumped to let the windows actually close and go.
    pumpMessages (50);
}

class LaneSourceTest : public ::testing::Test
{
protected:
    // The holder gives call-out boxes launched from the source a parent to open in. The 266 x 48
    // size produces the layout checked in the first test.
    LaneSourceTest()
    {
        holder.setBounds (0, 0, 600, 400);
        holder.addAndMakeVisible (source);
        source.setBounds (24, 56, 266, 48);
    }

    // Any dialog a test leaves open is closed, so the next test's desktop counts start from none.
    ~LaneSourceTest() override { closeWindows(); }

    // Reads the plain parameter value, e.g. 2 for SAMPLE, not the normalised one.
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        // `convertTo0to1` maps the plain value into the 0..1 range that `setValueNotifyingHost`
        // expects.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // (200, 20) lies inside `boxArea` (160, 1, 106, 46), so this mouse-up lands on the box.
    void clickBox() { source.mouseUp (mouseAt (source, { 200, 20 })); }

    // Energy of one block that starts with a SNARE note.
    double renderNote (KlonkarProcessor& k)
    {
        // Each render prepares its processor first, at 48 kHz with 1024-sample blocks, matching
        // the buffer below.
        k.prepareToPlay (48000.0, 1024);
        juce::AudioBuffer<float> buffer (2, 1024);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, snareNote, (juce::uint8) 110), 0);
        k.processBlock (buffer, midi);

        // Sum of squares over the left channel only.
        double sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        return sum;
    }

    KlonkarLook look;
    KlonkarProcessor processor;
    // The shared chooser slot. A source stores the FileChooser it opens here, so a test can see
    // whether one was asked for and can reset it.
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component holder;
    KlonkarPanel::LaneSource source{ processor, snare, chooser };
};
} // namespace

TEST_F (LaneSourceTest, ButtonsLabelAndBoxAtTheirPlaces)
{
    const char* texts[]{ "SYNTH", "WAVE", "SAMPLE" };
    const juce::Rectangle<int> places[]{ { 0, 2, 50, 22 }, { 52, 2, 50, 22 }, { 104, 2, 50, 22 } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (source.sourceButtons[i].getButtonText(), texts[i]);
        EXPECT_EQ (source.sourceButtons[i].getBounds(), places[i]);
        // The buttons don't toggle themselves on click; their state follows the parameter.
        EXPECT_FALSE (source.sourceButtons[i].getClickingTogglesState());
        EXPECT_EQ ((int) source.sourceButtons[i].getProperties()["tint"], (int) col::lane[snare].getARGB());
    }

    EXPECT_TRUE (source.sourceButtons[0].getToggleState());
    EXPECT_FALSE (source.loadButton.isVisible());
    EXPECT_EQ (source.label.getBounds(), juce::Rectangle<int> (0, 26, 156, 20));
    EXPECT_EQ (source.label.getText(), "The lane's own sound");
    EXPECT_EQ (source.boxArea(), juce::Rectangle<float> (160, 1, 106, 46));
    // Together these show that x is held to 160 up to but not including 266, while y 0, above
    // `boxArea`'s top of 1, still counts.
    EXPECT_TRUE (source.overBox ({ 160, 0 }));
    EXPECT_FALSE (source.overBox ({ 159.5f, 10 }));
    EXPECT_FALSE (source.overBox ({ 266, 10 }));
}

TEST_F (LaneSourceTest, LabelFollowsTheSourceAndRefreshesOnlyOnChange)
{
    // `update` reports whether anything changed; a fresh source has nothing new to show.
    EXPECT_FALSE (source.update (false));

    set ("s_source", 1.0f);
    set ("s_wave", 3.0f);
    EXPECT_TRUE (source.update (false));
    // WAVE with wave 3 names kind 8, so a wave's kind is its index plus 5. The picker test below
    // writes 4 for kind 9 in the same way.
    EXPECT_EQ (source.label.getText(), KlonkarProcessor::kindNames()[8] + "  (click the box)");
    EXPECT_TRUE (source.sourceButtons[1].getToggleState());
    EXPECT_FALSE (source.sourceButtons[0].getToggleState());
    EXPECT_EQ (source.waveFrame, processor.laneWaveFrame (snare));
    // A second update with nothing changed reports no change.
    EXPECT_FALSE (source.update (false));

    // A tile hovered in the open picker forces one refresh.
    source.hoverKind = 9;
    EXPECT_TRUE (source.update (false));
    EXPECT_FALSE (source.update (false));

    set ("s_source", 2.0f);
    EXPECT_TRUE (source.update (false));
    EXPECT_EQ (source.label.getText(), "No sample yet");
    EXPECT_TRUE (source.loadButton.isVisible());
    // In SAMPLE mode the label narrows from 156 to 104 to make room for the 50-wide load button at
    // x 106.
    EXPECT_EQ (source.label.getBounds(), juce::Rectangle<int> (0, 26, 104, 20));
    EXPECT_EQ (source.loadButton.getBounds(), juce::Rectangle<int> (106, 26, 50, 20));
    EXPECT_TRUE (source.peaks.empty());
}

TEST_F (LaneSourceTest, ClickingTheBoxInSynthModeSwitchesToWaveAndOpensThePicker)
{
    // In SYNTH mode the box click first switches the source to WAVE.
    clickBox();
    EXPECT_EQ ((int) raw ("s_source"), 1);

    const auto pickers = allOf<KlonkarPanel::WavePicker> (holder);
    ASSERT_EQ (pickers.size(), 1u);
    EXPECT_EQ (pickers[0]->title, "SNARE  wave");
    EXPECT_EQ (pickers[0]->tiles.size(), 16u);
    EXPECT_EQ (chooser, nullptr);

    // The box points at the lane source's box.
    auto* box = pickers[0]->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &holder);

    // Hovering a tile shows it in the box; closing the picker ends that.
    pickers[0]->mouseMove (mouseAt (*pickers[0], KlonkarPanel::WavePicker::tileBounds (4).getCentre().toFloat()));
    EXPECT_EQ (source.hoverKind, 9);

    // Picking tile kind 9 writes 9 - 5 and closes the box.
    pickers[0]->mouseUp (mouseAt (*pickers[0], KlonkarPanel::WavePicker::tileBounds (4).getCentre().toFloat()));
    EXPECT_EQ ((int) raw ("s_wave"), 4);
    // The box closes through posted messages, so they are pumped before checking that the picker
    // is gone and `hoverKind` is back to -1.
    pumpPosted (3);
    EXPECT_TRUE (allOf<KlonkarPanel::WavePicker> (holder).empty());
    EXPECT_EQ (source.hoverKind, -1);
}

TEST_F (LaneSourceTest, ClickingTheBoxInSampleModeAsksForAFile)
{
    set ("s_source", 2.0f);
    source.update (false);
    clickBox();

    // In SAMPLE mode the click asks for a file and opens no picker.
    EXPECT_NE (chooser, nullptr);
    EXPECT_TRUE (allOf<KlonkarPanel::WavePicker> (holder).empty());
    EXPECT_EQ (onDesktop<juce::FileChooserDialogBox>().size(), 1u);
}

TEST_F (LaneSourceTest, SampleAsksForAFileOnlyWhileTheLaneHasNone)
{
    source.sourceButtons[2].onClick();
    EXPECT_EQ ((int) raw ("s_source"), 2);
    EXPECT_NE (chooser, nullptr);
    // The dialog is closed and the slot emptied, so the second press is judged from an empty slot.
    closeWindows();
    chooser.reset();

    // 4800 noise samples make 0.1 s at 48 kHz.
    ASSERT_TRUE (processor.loadLaneSample (snare, writeSound ("clap.wav", klonkar::test::noise (4800))));
    set ("s_source", 0.0f);
    source.sourceButtons[2].onClick();
    EXPECT_EQ ((int) raw ("s_source"), 2);
    // With a sample already loaded, SAMPLE only switches the source.
    EXPECT_EQ (chooser, nullptr);
}

TEST_F (LaneSourceTest, ASampleLoadedThroughTheChooserPlays)
{
    const auto file = writeSound ("Tom Low.wav", klonkar::test::sine (220.0, 48000.0, 0.5));

    set ("s_source", 2.0f);
    source.update (false);
    // `load` opens the dialog directly, without a box click.
    source.load();

    // Answer the dialog the way its OK button does, with the file typed into it.
    const auto dialogs = onDesktop<juce::FileChooserDialogBox>();
    ASSERT_EQ (dialogs.size(), 1u);
    const auto browsers = allOf<juce::FileBrowserComponent> (*dialogs[0]);
    ASSERT_EQ (browsers.size(), 1u);
    browsers[0]->setRoot (file.getParentDirectory());
    browsers[0]->setFileName (file.getFileName());
    dialogs[0]->exitModalState (1);
    // Loading and the label refresh happen asynchronously. The shown name is the file name without
    // its extension.
    pumpUntil ([&] { return processor.laneSampleName (snare) == "Tom Low" && source.label.getText() == "Tom Low"; });

    EXPECT_EQ (processor.laneSampleName (snare), "Tom Low");
    EXPECT_EQ (source.label.getText(), "Tom Low");
    EXPECT_EQ (source.peaks.size(), 64u);
    EXPECT_GT (source.peaks[0], 0.5f);
    EXPECT_EQ ((int) raw ("s_source"), 2);

    // The SNARE note now plays the sample: the synth sounds different.
    KlonkarProcessor synth;
    const double played = renderNote (processor);
    // More than 1.0 of energy proves the note sounded at all.
    EXPECT_GT (played, 1.0);
    EXPECT_NE (played, renderNote (synth));
}

TEST_F (LaneSourceTest, AFileThatIsNoSoundIsReportedAndChangesNothing)
{
    const auto file = scratch().getChildFile ("notes.wav");
    // A text file with a .wav name: the extension alone must not get it loaded.
    file.replaceWithText ("not a sound");

    // `chosen` is the chooser's answer, called directly here.
    source.chosen (file);
    EXPECT_EQ (processor.laneSampleName (snare), "");
    EXPECT_EQ ((int) raw ("s_source"), 0);
    EXPECT_EQ (source.label.getText(), "The lane's own sound");

    const auto alerts = onDesktop<juce::AlertWindow>();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getName(), "Klonkar");
    closeWindows();

    // Nothing chosen: only a refresh, no warning.
    source.chosen (juce::File());
    EXPECT_TRUE (onDesktop<juce::AlertWindow>().empty());
}

TEST_F (LaneSourceTest, ChooserPatternsTakeBothCases)
{
    juce::WildcardFileFilter filter (klonkar_editor::soundFilePatterns(), {}, {});

    // Each extension must pass in both lower and upper case.
    for (const auto* name :
         { "a.wav", "A.WAV", "b.aif", "B.AIF", "c.aiff", "C.AIFF", "d.flac", "D.FLAC", "e.ogg", "E.OGG" })
        EXPECT_TRUE (filter.isFileSuitable (juce::File ("/tmp").getChildFile (name))) << name;

    // Refused: another audio type, a bare "wav" with no dot, and a name whose last extension is
    // txt.
    for (const auto* name : { "a.mp3", "b.txt", "wav", "c.wav.txt" })
        EXPECT_FALSE (filter.isFileSuitable (juce::File ("/tmp").getChildFile (name))) << name;
}

TEST_F (LaneSourceTest, AReplacedChooserIsClosedAndNeverCallsBack)
{
    // A second source, on lane 4, shares the same chooser slot.
    KlonkarPanel::LaneSource hihat (processor, 4, chooser);
    holder.addAndMakeVisible (hihat);

    source.load();
    auto* first = chooser.get();
    hihat.load();
    // The second load puts a new chooser in the slot, and the first one's dialog closes.
    EXPECT_NE (chooser.get(), first);
    EXPECT_EQ (onDesktop<juce::FileChooserDialogBox>().size(), 1u) << "the first dialog closed";
    pumpMessages (50);

    // The lane that asked last goes while its dialog is open; the answer then reaches nobody.
    set ("s_source", 1.0f);
    {
        // This source opens a dialog and is destroyed at the end of the block, while its dialog
        // stays on the desktop.
        auto gone = std::make_unique<KlonkarPanel::LaneSource> (processor, 4, chooser);
        gone->load();
    }

    const auto dialogs = onDesktop<juce::FileChooserDialogBox>();
    ASSERT_EQ (dialogs.size(), 1u);
    const auto file = writeSound ("hat.wav", klonkar::test::noise (9600));
    auto* browser = allOf<juce::FileBrowserComponent> (*dialogs[0])[0];
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    dialogs[0]->exitModalState (1);
    pumpMessages (50);
    pumpPosted();
    pumpPosted(); // the answer and what it posts, had it reached anyone

    // The answer loaded nothing into lane 4.
    EXPECT_EQ (processor.laneSampleName (4), "");
    // `s_source` was set to 1 above, so a refresh of the SNARE source would have moved
    // `shownSource` off 0.
    EXPECT_EQ (source.shownSource, 0) << "no other lane source was refreshed by the answer";
    // The chooser is dropped before the fixture's members go.
    chooser.reset();
}
