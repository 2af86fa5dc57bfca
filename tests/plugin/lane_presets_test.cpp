/*
 * Tests per-lane presets. savePreset writes one lane's parameters to a .klpreset file under that
 * lane's folder, along with the lane's sample, machine frames, motion path or metal material where
 * it has one. loadPreset, or applyLaneSound on an already parsed document, puts them back on the
 * same lane only. Each test uses a fresh processor in a TempHome, with the preset tree deleted
 * first. Expected values come from snapped(), the value a parameter really stores after its range
 * is applied. Refused loads are checked by comparing stateOf and the per-lane undo depth before
 * and after.
 */
#include "plugin/klonkar_processor.h"
#include "tests/support/processor_helpers.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace klonkar::test;

namespace
{
// Reads a parameter in its own units by mapping its normalised value through its range. The ID
// must exist, because the pointer is used unchecked.
float real (const KlonkarProcessor& k, const char* id)
{
    const auto* parameter = k.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// The value a parameter takes when it is set to `value` in its own units.
float snapped (const KlonkarProcessor& k, const char* id, float value)
{
    // Mapping to 0..1 and back applies the parameter's snapping and its range limits. For example,
    // a value past the end comes back as the end.
    const auto* parameter = k.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}

klonkar::metal::Material distinctMaterial()
{
    // Each mode's values change with its index, so matching another material by accident is
    // unlikely. For example, mode 2 gets ratio 1.74, decay 0.8 and gain 0.27.
    klonkar::metal::Material m;
    for (int i = 0; i < klonkar::metal::numModes; ++i)
    {
        m.ratio[i] = 1.0f + 0.37f * (float) i;
        m.decay[i] = 0.9f - 0.05f * (float) i;
        m.gain[i] = 0.25f + 0.01f * (float) i;
    }
    m.baseHz = 311.0f;
    m.baseDecay = 1.5f;
    return m;
}

bool sameMaterial (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    // The comparison uses ==, so a material read back must carry exactly the saved floats, not
    // close ones.
    for (int i = 0; i < klonkar::metal::numModes; ++i)
        if (a.ratio[i] != b.ratio[i] || a.decay[i] != b.decay[i] || a.gain[i] != b.gain[i])
            return false;
    return a.baseHz == b.baseHz && a.baseDecay == b.baseDecay;
}

class LanePresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        // Deleting the parent of the preset folders gives each test an empty tree.
        KlonkarProcessor::presetFolder (0).getParentDirectory().deleteRecursively();
    }

    juce::File folder (int lane) const { return KlonkarProcessor::presetFolder (lane); }

    // Hand-made presets are written into the temporary home, outside every preset folder, to test
    // loading from any path.
    juce::File writePreset (const juce::String& name, const juce::String& text) const
    {
        const auto file = home.folder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // The number of undo steps waiting for a lane, used to check that a load adds one or none.
    size_t undoDepth (int lane) const { return k.laneUndo[(size_t) lane].size(); }

    TempHome home;
    KlonkarProcessor k;
};

TEST_F (LanePresets, SaveWritesTheLaneParametersInLayoutOrder)
{
    setReal (k, "s_tune", 5.0f);
    setReal (k, "s_body", 0.3f);
    // The name is trimmed before it names the file and presetName.
    ASSERT_TRUE (k.savePreset (1, "  My Snare  "));

    const auto file = folder (1).getChildFile ("My Snare.klpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (k.presetName[1], "My Snare");
    EXPECT_TRUE (
        file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KLONKAR_PRESET"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KLONKAR_PRESET");
    // Lane 1 is written with the lane attribute "SNARE".
    EXPECT_EQ (xml->getStringAttribute ("lane"), "SNARE");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
    EXPECT_EQ (xml->getStringAttribute ("name"), "My Snare");

    juce::StringArray layout;
    // The expected list follows the processor's own parameter order, keeping only the IDs that
    // laneOfParam puts in lane 1.
    for (auto* parameter : k.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (KlonkarProcessor::laneOfParam (ranged->getParameterID()) == 1)
                layout.add (ranged->getParameterID());

    juce::StringArray written;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        written.add (param->getStringAttribute ("id"));

    // The 30 entries match lane 1's count in the layout. The send and the mute, which belong to no
    // lane, are left out, while s_gate is kept.
    EXPECT_EQ (written.size(), 30);
    EXPECT_EQ (written, layout);
    EXPECT_FALSE (written.contains ("s_send_reverb"));
    EXPECT_FALSE (written.contains ("s_mute"));
    EXPECT_TRUE (written.contains ("s_gate"));

    // s_tune at 5 is stored exactly, but s_body is compared with its snapped value because 0.3 may
    // not be representable.
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "s_tune")->getDoubleAttribute ("value"), 5.0f);
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "s_body")->getDoubleAttribute ("value"),
                     snapped (k, "s_body", 0.3f));

    // A name with a slash: the file name loses it, the stored name keeps it.
    ASSERT_TRUE (k.savePreset (1, "Snap/Crack"));
    // The file name drops the slash, while the name attribute inside keeps it.
    EXPECT_EQ (juce::parseXML (folder (1).getChildFile ("SnapCrack.klpreset"))->getStringAttribute ("name"),
               "Snap/Crack");
}

TEST_F (LanePresets, NamesThatCleanToNothingAndLanesOutOfRangeAreRefused)
{
    k.presetName[1] = "Before";

    // Each name trims or cleans to nothing, or to dots only, and is refused.
    for (const char* name : { "", "    ", "/:*?\"<>|", ".", "..", " ... ", "./.." })
        EXPECT_FALSE (k.savePreset (1, name)) << name;

    for (const int lane : { -1, 5, 99 })
    {
        EXPECT_FALSE (k.savePreset (lane, "Fine")) << lane;
        // An out-of-range lane has no sound to give, so laneSound returns null.
        EXPECT_EQ (k.laneSound (lane), nullptr) << lane;
    }

    EXPECT_EQ (k.presetName[1], "Before");
    // Refused saves leave the stored name and create no preset folders at all.
    EXPECT_FALSE (KlonkarProcessor::presetFolder (0).getParentDirectory().exists());

    ASSERT_TRUE (k.savePreset (4, "Hat"));
    const auto file = folder (4).getChildFile ("Hat.klpreset");
    // A valid preset is still refused when the target lane is out of range, whether it is loaded
    // from the file or applied as parsed XML.
    for (const int lane : { -1, 5 })
    {
        EXPECT_FALSE (k.loadPreset (lane, file)) << lane;
        EXPECT_FALSE (k.applyLaneSound (lane, *juce::parseXML (file), "Hat")) << lane;
    }
}

TEST_F (LanePresets, SavesIntoTheCurrentBankAndReplacesWhole)
{
    // After setBank, saves for lane 0 go into the "Kicks" subfolder.
    ASSERT_TRUE (k.setBank (0, "Kicks"));
    setReal (k, "b_tune", -7.0f);
    ASSERT_TRUE (k.savePreset (0, "Deep"));
    const auto file = folder (0).getChildFile ("Kicks/Deep.klpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto first = file.loadFileAsString();

    // A shorter document under the same name replaces the file, not a prefix of it.
    setReal (k, "b_tune", 0.0f);
    auto longer = k.laneSound (0);
    ASSERT_TRUE (k.savePreset (0, "Deep"));
    // The second save at b_tune 0 rewrites the file, so its text differs and still parses whole.
    EXPECT_NE (file.loadFileAsString(), first);
    EXPECT_TRUE (juce::parseXML (file) != nullptr);
    // Saving under the same name again still leaves a single preset listed for lane 0.
    EXPECT_EQ (k.presetFiles (0).size(), 1);
    // No file whose name starts with a dot is left in the bank folder after the replace.
    EXPECT_EQ (folder (0).getChildFile ("Kicks").findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (LanePresets, LoadRestoresTheLaneAndPushesOneUndoStep)
{
    setReal (k, "h_decay", 0.4f);
    setReal (k, "h_tone", 0.2f);
    ASSERT_TRUE (k.savePreset (4, "Tick"));

    setReal (k, "h_decay", 0.05f);
    setReal (k, "h_tone", 0.9f);
    k.presetName[4] = "Other";
    // The depth is taken after the changes, so only the load itself may add a step.
    const auto depth = undoDepth (4);

    ASSERT_TRUE (k.loadPreset (4, folder (4).getChildFile ("Tick.klpreset")));
    EXPECT_FLOAT_EQ (real (k, "h_decay"), snapped (k, "h_decay", 0.4f));
    EXPECT_FLOAT_EQ (real (k, "h_tone"), snapped (k, "h_tone", 0.2f));
    EXPECT_EQ (k.presetName[4], "Tick");
    // A successful load pushes exactly one undo step for the lane, however many parameters it
    // sets.
    EXPECT_EQ (undoDepth (4), depth + 1);
}

TEST_F (LanePresets, PresetOfAnotherLaneIsRefusedWithNothingChanged)
{
    ASSERT_TRUE (k.savePreset (1, "Crack"));
    setReal (k, "b_tune", 3.0f);
    const auto before = stateOf (k);
    const auto depths =
        std::array<size_t, 5>{ undoDepth (0), undoDepth (1), undoDepth (2), undoDepth (3), undoDepth (4) };

    // The file is marked SNARE, so it is refused for lane 0.
    EXPECT_FALSE (k.loadPreset (0, folder (1).getChildFile ("Crack.klpreset")));

    EXPECT_EQ (stateOf (k), before);
    EXPECT_EQ (depths,
               (std::array<size_t, 5>{ undoDepth (0), undoDepth (1), undoDepth (2), undoDepth (3), undoDepth (4) }));
}

TEST_F (LanePresets, PresetsLeaveGlobalSendAndOtherLaneParametersAlone)
{
    // Only the IDs of lane 1 take effect. Global, send, mute, other-lane and unknown IDs are
    // skipped, and the later of the two s_tune elements wins.
    const auto file = writePreset ("Mixed.klpreset", R"(<?xml version="1.0" encoding="UTF-8"?>
<KLONKAR_PRESET lane="SNARE" version="1" name="Mixed">
  <PARAM id="bpm" value="200"/>
  <PARAM id="grind" value="0.9"/>
  <PARAM id="s_send_reverb" value="0.8"/>
  <PARAM id="s_mute" value="1"/>
  <PARAM id="reverb_size" value="0.1"/>
  <PARAM id="b_tune" value="-10"/>
  <PARAM id="tune" value="9"/>
  <PARAM id="s_tune" value="-2"/>
  <PARAM id="s_nothing" value="1"/>
  <PARAM id="s_tune" value="4"/>
</KLONKAR_PRESET>
)");

    const char* untouched[]{ "bpm", "grind", "s_send_reverb", "s_mute", "reverb_size", "b_tune", "tune" };
    std::vector<float> before;
    for (const auto* id : untouched)
        before.push_back (real (k, id));

    ASSERT_TRUE (k.loadPreset (1, file));
    // The second s_tune (4) overrides the first (-2).
    EXPECT_FLOAT_EQ (real (k, "s_tune"), 4.0f);
    for (size_t i = 0; i < std::size (untouched); ++i)
        EXPECT_EQ (real (k, untouched[i]), before[i]) << untouched[i];
}

TEST_F (LanePresets, RepeatedElementsSetEachParameterOnce)
{
    // Counts parameter change gestures begun on the processor; the other callbacks are ignored.
    struct Gestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        int begun = 0;
    } gestures;

    std::string text ("<KLONKAR_PRESET lane=\"HIHAT\">");
    // 100000 h_tune elements cycle through 0 to 6, then a single h_decay follows.
    for (int i = 0; i < 100000; ++i)
        text += "<PARAM id=\"h_tune\" value=\"" + std::to_string (i % 7) + "\"/>";
    text += "<PARAM id=\"h_decay\" value=\"0.3\"/></KLONKAR_PRESET>";
    const auto xml = juce::parseXML (juce::String (text));

    k.addListener (&gestures);
    ASSERT_TRUE (k.applyLaneSound (4, *xml, "Many"));
    k.removeListener (&gestures);

    // One gesture per distinct parameter: repeated elements do not begin a gesture each.
    EXPECT_EQ (gestures.begun, 2);
    // The last element wins: 99999 % 7 is 3.
    EXPECT_EQ (real (k, "h_tune"), snapped (k, "h_tune", (float) (99999 % 7)));
}

TEST_F (LanePresets, MissingOrNonFiniteValuesReadAsZeroInRange)
{
    // The empty entry omits the value attribute altogether, and 1e999 is too large for a double.
    for (const char* value : { "", "value=\"nan\"", "value=\"inf\"", "value=\"-inf\"", "value=\"1e999\"" })
    {
        setReal (k, "s_tune", 6.0f);
        setReal (k, "s_level", 0.5f);
        const auto text = juce::String ("<KLONKAR_PRESET lane=\"SNARE\"><PARAM id=\"s_tune\" ") + value +
                          "/><PARAM id=\"s_level\" " + value + "/></KLONKAR_PRESET>";
        ASSERT_TRUE (k.applyLaneSound (1, *juce::parseXML (text), "x")) << value;
        // Zero is passed through the range, so if zero lies outside it the nearest end is
        // expected.
        EXPECT_EQ (real (k, "s_tune"), snapped (k, "s_tune", 0.0f)) << value;
        EXPECT_EQ (real (k, "s_level"), snapped (k, "s_level", 0.0f)) << value;
    }

    // A huge finite value takes the end of the range rather than overflowing on the way.
    ASSERT_TRUE (k.applyLaneSound (
        1, *juce::parseXML ("<KLONKAR_PRESET lane=\"SNARE\"><PARAM id=\"s_tune\" value=\"1e300\"/></KLONKAR_PRESET>"),
        "x"));
    // 1e300 lands on the end of the s_tune range.
    EXPECT_EQ (real (k, "s_tune"), k.apvts.getParameter ("s_tune")->getNormalisableRange().end);
}

TEST_F (LanePresets, MetalPresetInstallsItsMaterial)
{
    const auto m = distinctMaterial();
    k.setPlayed (m);
    // The preset stores the material together with the mutated flag.
    k.mutated = true;
    ASSERT_TRUE (k.savePreset (3, "Gong"));

    // rebuildOrigin moves the played material away from m, as the assert checks.
    k.rebuildOrigin();
    ASSERT_FALSE (sameMaterial (k.playedMaterial, m));

    ASSERT_TRUE (k.loadPreset (3, folder (3).getChildFile ("Gong.klpreset")));
    EXPECT_TRUE (sameMaterial (k.playedMaterial, m));
    // The mutated flag comes back along with the material.
    EXPECT_TRUE (k.mutated);

    // Marked as not mutated, the stored material is still the one that plays.
    auto xml = juce::parseXML (folder (3).getChildFile ("Gong.klpreset"));
    // Clearing the flag in the YOURS element still installs the stored material, and the flag
    // follows the file.
    xml->getChildByName ("YOURS")->setAttribute ("mutated", 0);
    k.rebuildOrigin();
    ASSERT_TRUE (k.applyLaneSound (3, *xml, "Gong"));
    EXPECT_TRUE (sameMaterial (k.playedMaterial, m));
    EXPECT_FALSE (k.mutated);
}

TEST_F (LanePresets, SamplesLoadWithThePresetAndADamagedOneKeepsTheLoadedSample)
{
    k.setLaneSample (1, ramp (3000, 44100.0), "snap");
    ASSERT_TRUE (k.savePreset (1, "With Sample"));
    const auto file = folder (1).getChildFile ("With Sample.klpreset");
    // A lane with a sample writes a SAMPLE element into its preset.
    ASSERT_NE (juce::parseXML (file)->getChildByName ("SAMPLE"), nullptr);

    k.setLaneSample (1, ramp (500, 22050.0), "other");
    ASSERT_TRUE (k.loadPreset (1, file));
    ASSERT_NE (k.sampleOwned[1], nullptr);
    EXPECT_EQ (k.sampleOwned[1]->pcm, ramp (3000, 44100.0)->pcm);
    // The sample rate is restored too, not only the data.
    EXPECT_EQ (k.sampleOwned[1]->sampleRate, 44100.0);

    // Damaged: the loaded sample stays, the parameters still load.
    k.setLaneSample (1, ramp (500, 22050.0), "other");
    auto xml = juce::parseXML (file);
    // A pcm value that cannot be decoded leaves the current sample in place.
    xml->getChildByName ("SAMPLE")->setAttribute ("pcm", "999999999.garbage");
    xml->getChildByAttribute ("id", "s_tune")->setAttribute ("value", 2.0);
    ASSERT_TRUE (k.applyLaneSound (1, *xml, "x"));
    // The 500-sample ramp set just before is still the lane's sample.
    EXPECT_EQ (k.sampleOwned[1]->pcm.size(), 500u);
    EXPECT_FLOAT_EQ (real (k, "s_tune"), 2.0f);

    // Without SAMPLE the loaded sample stays too.
    xml->removeChildElement (xml->getChildByName ("SAMPLE"), true);
    ASSERT_TRUE (k.applyLaneSound (1, *xml, "x"));
    EXPECT_EQ (k.sampleOwned[1]->pcm.size(), 500u);
}

TEST_F (LanePresets, MachineFramesLoadOnlyWhenWhole)
{
    // Three frames of 128 samples each, filled with a sine so the data is not constant.
    std::vector<float> frames (3 * 128);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::sin ((float) i * 0.05f);
    ASSERT_TRUE (k.publishMachineFrames (frames, 3, "loop", "/x/loop.wav", 110.0));
    ASSERT_TRUE (k.savePreset (2, "Loop"));
    auto xml = juce::parseXML (folder (2).getChildFile ("Loop.klpreset"));
    ASSERT_NE (xml->getChildByName ("MWAVE"), nullptr);

    std::vector<float> other (2 * 128, 0.25f);
    // Different frames are published before the load, so the load must visibly replace them.
    ASSERT_TRUE (k.publishMachineFrames (other, 2, "other", "", 0.0));
    ASSERT_TRUE (k.applyLaneSound (2, *xml, "Loop"));
    EXPECT_EQ (k.customFrameCount(), 3);
    EXPECT_EQ (k.customName, "loop");
    EXPECT_EQ (k.customHz, 110.0);
    ASSERT_NE (k.customFrames.load(), nullptr);
    EXPECT_EQ (k.customFrames.load()->frames, frames);

    // A count that disagrees with the data, or no MWAVE at all, keeps the frames.
    for (const auto& damage : { juce::String ("4"), juce::String ("-2"), juce::String ("") })
    {
        ASSERT_TRUE (k.publishMachineFrames (other, 2, "other", "", 0.0));
        auto damaged = juce::parseXML (folder (2).getChildFile ("Loop.klpreset"));
        if (damage.isEmpty())
            damaged->removeChildElement (damaged->getChildByName ("MWAVE"), true);
        else
            damaged->getChildByName ("MWAVE")->setAttribute ("frames", damage);
        ASSERT_TRUE (k.applyLaneSound (2, *damaged, "x"));
        // The two frames published just before survive every damaged load.
        EXPECT_EQ (k.customFrameCount(), 2) << damage;
        EXPECT_EQ (k.customName, "other") << damage;
    }
}

TEST_F (LanePresets, MotionPathComesWithThePresetOrIsCleared)
{
    std::vector<juce::Point<float>> stroke;
    // A 10-point stroke along y = 0.5, with x running from 0 to 0.9.
    for (int i = 0; i < 10; ++i)
        stroke.push_back ({ 0.1f * (float) i, 0.5f });
    k.setMotionPath (0, stroke);
    const auto path = k.motionPath (0);
    // The stored path has 64 points, not the 10 given.
    ASSERT_EQ (path.size(), 64u);
    ASSERT_TRUE (k.savePreset (0, "Moving"));

    // Clearing the flag means the path can only come back from the preset.
    k.hasPath[0] = false;
    ASSERT_TRUE (k.loadPreset (0, folder (0).getChildFile ("Moving.klpreset")));
    const auto loaded = k.motionPath (0);
    ASSERT_EQ (loaded.size(), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR (loaded[i].x, path[i].x, 1e-4f);

    auto xml = juce::parseXML (folder (0).getChildFile ("Moving.klpreset"));
    // A preset without a MOTION element clears the lane's path instead of keeping it.
    xml->removeChildElement (xml->getChildByName ("MOTION"), true);
    ASSERT_TRUE (k.applyLaneSound (0, *xml, "Still"));
    EXPECT_TRUE (k.motionPath (0).empty());
}

TEST_F (LanePresets, DamagedFilesAreRefusedWithNothingChanged)
{
    ASSERT_TRUE (k.savePreset (1, "Good"));
    const auto good = folder (1).getChildFile ("Good.klpreset").loadFileAsString();
    setReal (k, "s_tune", -3.0f);
    const auto before = stateOf (k);
    const auto depth = undoDepth (1);

    juce::MemoryBlock zeroInside (good.toRawUTF8(), good.getNumBytesAsUTF8());
    // A zero byte is placed at offset 40 of the good text.
    zeroInside[40] = 0;
    juce::MemoryBlock badUtf8 (good.toRawUTF8(), good.getNumBytesAsUTF8());
    // Bytes 60 to 62 are overwritten, so the file no longer holds the valid text.
    badUtf8[60] = (char) 0xED;
    badUtf8[61] = (char) 0xA0;
    badUtf8[62] = (char) 0x80;

    // Empty, truncated, a kit root, no lane, a lowercase lane, a duplicated value attribute,
    // missing and a folder: each must be refused.
    std::vector<juce::File> files{
        writePreset ("empty.klpreset", ""),
        writePreset ("half.klpreset", good.substring (0, good.length() / 2)),
        writePreset ("kit.klpreset", "<KLONKAR><PARAM id=\"s_tune\" value=\"1\"/></KLONKAR>"),
        writePreset ("nolane.klpreset", "<KLONKAR_PRESET><PARAM id=\"s_tune\" value=\"1\"/></KLONKAR_PRESET>"),
        writePreset ("lower.klpreset",
                     "<KLONKAR_PRESET lane=\"snare\"><PARAM id=\"s_tune\" value=\"1\"/></KLONKAR_PRESET>"),
        writePreset ("twice.klpreset",
                     "<KLONKAR_PRESET lane=\"SNARE\"><PARAM id=\"s_tune\" value=\"1\" value=\"2\"/></KLONKAR_PRESET>"),
        home.folder().getChildFile ("missing.klpreset"),
        home.folder(),
    };

    for (const auto& bytes : { zeroInside, badUtf8 })
    {
        // The name includes the current count of files, so the two byte-damaged files get distinct
        // names.
        files.push_back (home.folder().getChildFile ("bytes" + juce::String (files.size()) + ".klpreset"));
        files.back().replaceWithData (bytes.getData(), bytes.getSize());
    }

    // A pipe would block a reader that opened it.
    const auto fifo = home.folder().getChildFile ("pipe.klpreset");
    // mkfifo creates a named pipe at the path, with owner read and write only.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    files.push_back (fifo);

    for (const auto& file : files)
        EXPECT_FALSE (k.loadPreset (1, file)) << file.getFileName();

    // No refused file may change any state or push an undo step.
    EXPECT_EQ (stateOf (k), before);
    EXPECT_EQ (undoDepth (1), depth);
}

// Tag names are compared with case. A root in the wrong case refuses the whole file, while
// children in the wrong case are ignored.
TEST_F (LanePresets, TagsAreComparedExactly)
{
    setReal (k, "h_decay", 0.4f);
    ASSERT_TRUE (k.savePreset (4, "Hat"));
    k.setMotionPath (0, { { 0.1f, 0.2f }, { 0.9f, 0.7f } });
    ASSERT_TRUE (k.savePreset (0, "Moving"));
    k.setPlayed (distinctMaterial());
    ASSERT_TRUE (k.savePreset (3, "Gong"));

    const auto hat = folder (4).getChildFile ("Hat.klpreset").loadFileAsString();
    const auto moving = folder (0).getChildFile ("Moving.klpreset").loadFileAsString();
    const auto gong = folder (3).getChildFile ("Gong.klpreset").loadFileAsString();

    setReal (k, "h_decay", 0.05f);
    // The decay is moved and the material reset, so each wrong-case child is seen to have no
    // effect.
    k.rebuildOrigin();
    const auto before = stateOf (k);
    const auto depth = undoDepth (4);

    for (const char* root : { "klonkar_preset", "Klonkar_Preset" })
        EXPECT_FALSE (k.loadPreset (4, writePreset ("root.klpreset", hat.replace ("KLONKAR_PRESET", root)))) << root;

    EXPECT_EQ (stateOf (k), before);
    EXPECT_EQ (undoDepth (4), depth);

    // Children under other letters are not the preset's: the lane keeps what they would set.
    ASSERT_TRUE (k.loadPreset (4, writePreset ("param.klpreset", hat.replace ("<PARAM ", "<param "))));
    // The lowercase PARAM elements are skipped, so h_decay keeps 0.05.
    EXPECT_FLOAT_EQ (real (k, "h_decay"), snapped (k, "h_decay", 0.05f));

    ASSERT_TRUE (k.loadPreset (0, writePreset ("motion.klpreset", moving.replace ("<MOTION ", "<motion "))));
    // A lowercase motion element counts as no MOTION, so the path is cleared.
    EXPECT_TRUE (k.motionPath (0).empty());

    ASSERT_TRUE (k.loadPreset (3, writePreset ("yours.klpreset", gong.replace ("<YOURS ", "<yours "))));
    // A lowercase yours element leaves the reset material playing.
    EXPECT_FALSE (sameMaterial (k.playedMaterial, distinctMaterial()));
}

TEST_F (LanePresets, AFileOver64MiBIsRefused)
{
    ASSERT_TRUE (k.savePreset (1, "Big"));
    // The name inside is changed so that a successful load shows up in presetName.
    const auto good = folder (1).getChildFile ("Big.klpreset").loadFileAsString().replace ("Big", "Huge");

    // A well-formed preset padded with white space to one byte over the limit.
    const auto file = home.folder().getChildFile ("Huge.klpreset");
    ASSERT_TRUE (writePadded (file, good, (juce::int64) 64 * 1024 * 1024 + 1));
    // The size check confirms the padding reached 64 MiB plus one byte.
    ASSERT_EQ (file.getSize(), (juce::int64) 64 * 1024 * 1024 + 1);

    EXPECT_FALSE (k.loadPreset (1, file));
    // The refused load keeps the name from the earlier save.
    EXPECT_EQ (k.presetName[1], "Big");

    // One byte less is read.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 64u * 1024u * 1024u);
    EXPECT_TRUE (k.loadPreset (1, file));
    EXPECT_EQ (k.presetName[1], "Huge");
}
} // namespace
