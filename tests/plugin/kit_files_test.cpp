/*
 * Tests saving and loading whole kits. saveKit writes the processor's full state document to a
 * .klkit file in the kit folder, and loadKit reads one back. Each test gets a fresh
 * KlonkarProcessor inside a TempHome, and SetUp deletes the preset tree before the test starts.
 * Round trips are judged by comparing the writeState() text taken after the save with the text
 * after a load. Between the two, changeEverything() pushes every part of the kit content away. A
 * refused file must leave stateOf, the kit name and the undo queues as they were.
 */
#include "plugin/klonkar_processor.h"
#include "tests/support/processor_helpers.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace klonkar::test;

namespace
{
// Turns the document built by writeState() into text, so a difference in any stored field shows up
// as a string mismatch.
juce::String documentOf (KlonkarProcessor& k)
{
    return k.writeState()->toString();
}

class KitFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test if the temporary home could not be set up, since every folder used below
        // lies under it.
        ASSERT_TRUE (home.ok());
        // Deleting the parent of the preset folders gives each test an empty tree to write into.
        KlonkarProcessor::presetFolder (0).getParentDirectory().deleteRecursively();
    }

    // Gives the path a kit of this file name would have in the kit folder; the file need not
    // exist.
    juce::File kit (const juce::String& fileName) const
    {
        return KlonkarProcessor::kitFolder().getChildFile (fileName);
    }

    // Hand-made or damaged kits go into the temporary home rather than the kit folder, so loadKit
    // is also tried on paths outside it. A failed write fails the test, but the path is still
    // returned.
    juce::File writeFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = home.folder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Moves everything a kit holds away from what `k` had when the kit was saved.
    void changeEverything()
    {
        // Each ranged parameter is moved across the middle of its normalised range: a value below
        // 0.5 goes to 0.9, anything else goes to 0.1, so no value stays where it was.
        for (auto* parameter : k.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged->setValueNotifyingHost (ranged->getValue() < 0.5f ? 0.9f : 0.1f);

        // Every lane gets length 7 and step 3 is flipped, so the pattern differs whatever it held.
        k.editPattern (
            [] (klonkar::seq::Pattern& p)
            {
                for (auto& lane : p.lanes)
                {
                    lane.length = 7;
                    lane.steps[3].on = !lane.steps[3].on;
                }
            });

        // All five lanes lose their preset name and bank name, and their path flag is cleared.
        for (int lane = 0; lane < 5; ++lane)
        {
            k.presetName[(size_t) lane] = "changed";
            k.bankName[(size_t) lane] = "changed";
            k.hasPath[(size_t) lane] = false;
        }

        k.kitName = "changed";
        // Publishes an empty set of custom frames, with no data and a count of zero.
        k.publishCustomFrames (nullptr, 0);

        // Slot 1 gets a new 900-sample ramp while slots 0 and 2 are emptied. The saved kit in the
        // round-trip test has samples in 0 and 2 and none in 1, so each of the three slots now
        // differs from it.
        for (int slot = 0; slot < 3; ++slot)
            k.setLaneSample (slot, slot == 1 ? ramp (900, 32000.0) : nullptr, "changed");

        // rebuildOrigin() also moves the played material off whatever was set before it.
        k.rebuildOrigin();
    }

    TempHome home;
    KlonkarProcessor k;
};

TEST_F (KitFiles, SaveWritesTheStateDocumentUnderTheTrimmedName)
{
    // Surrounding spaces are trimmed before the name is used for both the file and kitName.
    ASSERT_TRUE (k.saveKit ("  Night Shift  "));
    EXPECT_EQ (k.kitName, "Night Shift");

    const auto file = kit ("Night Shift.klkit");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // The XML declaration is followed by CRLF twice before the KLONKAR root, and the body still
    // contains line breaks.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KLONKAR"));
    EXPECT_TRUE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KLONKAR");
    ASSERT_NE (xml->getChildByName ("PRESETS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PRESETS")->getStringAttribute ("KIT"), "Night Shift");

    // The file holds exactly what the host would store.
    EXPECT_EQ (xml->toString(), documentOf (k));

    // The file name is the legal form, the stored name keeps the slash.
    ASSERT_TRUE (k.saveKit ("AC/DC"));
    // The file name drops the slash ("ACDC"), while the KIT attribute inside keeps "AC/DC".
    EXPECT_EQ (juce::parseXML (kit ("ACDC.klkit"))->getChildByName ("PRESETS")->getStringAttribute ("KIT"), "AC/DC");
    // Two saves under different names leave two kit files, so the second did not replace the
    // first.
    EXPECT_EQ (k.kitFiles().size(), 2);
}

TEST_F (KitFiles, SaveRefusesEmptyNamesAndRestoresTheNameWhenItCannotWrite)
{
    k.kitName = "Before";

    // Each of these names cleans to nothing usable, so saveKit refuses it before writing anything.
    for (const char* name : { "", "   ", "?*:<>", "..", " . " })
        EXPECT_FALSE (k.saveKit (name)) << name;

    EXPECT_EQ (k.kitName, "Before");
    // A refused name does not even create the kit folder.
    EXPECT_FALSE (KlonkarProcessor::kitFolder().exists());

    // A folder where the file would go, holding something, cannot be replaced by it.
    ASSERT_TRUE (kit ("Blocked.klkit").createDirectory().wasOk());
    // Putting a file inside the folder makes it non-empty, so the save cannot remove it and put
    // the kit there.
    ASSERT_TRUE (kit ("Blocked.klkit").getChildFile ("inside").replaceWithText ("x"));
    EXPECT_FALSE (k.saveKit ("Blocked"));
    EXPECT_EQ (k.kitName, "Before");
    EXPECT_TRUE (kit ("Blocked.klkit").isDirectory());
    // After the failed write, no file whose name starts with a dot is left in the kit folder.
    EXPECT_EQ (KlonkarProcessor::kitFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (KitFiles, SaveChangeEverythingLoadGivesTheSavedDocumentBack)
{
    // Sets a value in each part of a kit: parameters, pattern, preset and bank names, motion path,
    // machine frames, samples and played material.
    setReal (k, "bpm", 133.0f);
    setReal (k, "level", 0.3f);
    k.editPattern (
        [] (klonkar::seq::Pattern& p)
        {
            p.lanes[1].steps[0].on = true;
            p.lanes[1].steps[0].pitch = -5;
            p.lanes[4].length = 12;
        });
    k.presetName[2] = "Buzz";
    k.bankName[2] = "Mine";
    std::vector<juce::Point<float>> stroke{ { 0.1f, 0.2f }, { 0.8f, 0.9f } };
    k.setMotionPath (3, stroke);
    std::vector<float> frames (2 * 128, 0.5f);
    ASSERT_TRUE (k.publishMachineFrames (frames, 2, "loop", "", 220.0));
    k.setLaneSample (0, ramp (2000, 44100.0), "kick");
    k.setLaneSample (2, ramp (700, 48000.0), "hat");
    klonkar::metal::Material m = k.playedMaterial;
    m.ratio[3] = 4.75f;
    m.baseHz = 123.0f;
    k.setPlayed (m);
    k.mutated = true;

    ASSERT_TRUE (k.saveKit ("Everything"));
    // The snapshot is taken right after the save, so it is exactly what the file should restore.
    const auto saved = documentOf (k);
    // An undo entry pushed after the save must be cleared by the load, as the loop at the end
    // checks.
    k.laneUndo[2].push_back ({});

    changeEverything();
    // If changeEverything left the document unchanged, the load below would prove nothing.
    ASSERT_NE (documentOf (k), saved);

    ASSERT_TRUE (k.loadKit (kit ("Everything.klkit")));
    EXPECT_EQ (documentOf (k), saved);
    EXPECT_EQ (k.kitName, "Everything");
    EXPECT_EQ (k.bankName[2], "Mine");
    ASSERT_NE (k.sampleOwned[0], nullptr);
    // The sample data itself comes back: pcm equals a fresh 2000-sample ramp at 44100 Hz.
    EXPECT_EQ (k.sampleOwned[0]->pcm, ramp (2000, 44100.0)->pcm);
    // Slot 1 was filled by changeEverything, and the kit holds no sample there, so loading empties
    // it.
    EXPECT_EQ (k.sampleOwned[1], nullptr);
    EXPECT_TRUE (k.mutated);
    EXPECT_EQ (k.playedMaterial.ratio[3], 4.75f);
    for (const auto& queue : k.laneUndo)
        EXPECT_TRUE (queue.empty());
}

// A lane whose stored sample cannot be read keeps the sample it already had, while the other lanes
// follow the kit.
TEST_F (KitFiles, ADamagedSampleInAKitKeepsTheLoadedSample)
{
    k.setLaneSample (0, ramp (2000, 44100.0), "kit kick");
    k.setLaneSample (1, ramp (1000, 44100.0), "kit snare");
    ASSERT_TRUE (k.saveKit ("Samples"));

    auto xml = juce::parseXML (kit ("Samples.klkit"));
    auto* lanes = xml->getChildByName ("SAMPLES");
    ASSERT_EQ (lanes->getNumChildElements(), 2);
    // Both the pcm data and the sample rate of the first stored sample are made unreadable.
    lanes->getChildElement (0)->setAttribute ("pcm", "4000.%%%%");
    lanes->getChildElement (0)->setAttribute ("sr", "nan");
    const auto file = writeFile ("Damaged.klkit", xml->toString());

    // Before the load: other samples in slots 0 (which the kit damages) and 2 (which it does not name).
    k.setLaneSample (0, ramp (300, 22050.0), "mine");
    k.setLaneSample (1, nullptr, {});
    k.setLaneSample (2, ramp (400, 22050.0), "hat");

    ASSERT_TRUE (k.loadKit (file));
    ASSERT_NE (k.sampleOwned[0], nullptr);
    // Slot 0 still holds the 300-sample ramp loaded just before, with its name.
    EXPECT_EQ (k.sampleOwned[0]->pcm, ramp (300, 22050.0)->pcm);
    EXPECT_EQ (k.sampleName[0], "mine");
    ASSERT_NE (k.sampleOwned[1], nullptr);
    // Slot 1 was empty before the load and takes the kit's undamaged 1000-sample ramp.
    EXPECT_EQ (k.sampleOwned[1]->pcm, ramp (1000, 44100.0)->pcm);
    // Slot 2 is not named in the kit, so it is emptied.
    EXPECT_EQ (k.sampleOwned[2], nullptr);
}

TEST_F (KitFiles, SamplesUnderOtherLettersAreNotTheKitsSamples)
{
    k.setLaneSample (0, ramp (2000, 44100.0), "kit kick");
    ASSERT_TRUE (k.saveKit ("Lower"));

    // Under "samples" the kit holds no SAMPLES, so every slot empties.
    auto text = kit ("Lower.klkit").loadFileAsString();
    ASSERT_TRUE (text.contains ("<SAMPLES>"));
    // Renaming both the opening and the closing tag keeps the XML well formed, so the load still
    // succeeds.
    text = text.replace ("SAMPLES>", "samples>");
    k.setLaneSample (0, ramp (300, 22050.0), "mine");

    ASSERT_TRUE (k.loadKit (writeFile ("Lower.klkit", text)));
    EXPECT_EQ (k.sampleOwned[0], nullptr);
}

TEST_F (KitFiles, AKitWithoutANameIsNamedAfterItsFile)
{
    ASSERT_TRUE (k.saveKit ("Inner"));
    auto xml = juce::parseXML (kit ("Inner.klkit"));
    // An empty KIT attribute makes the kit take its file name without the extension.
    xml->getChildByName ("PRESETS")->setAttribute ("KIT", "");
    const auto file = writeFile ("Outer Name.klkit", xml->toString());

    ASSERT_TRUE (k.loadKit (file));
    EXPECT_EQ (k.kitName, "Outer Name");

    // Loading clears every lane's undo even when nothing changes.
    k.laneUndo[0].push_back ({});
    k.laneUndo[4].push_back ({});
    // The second load of the same file changes nothing else, yet it still empties the undo queues.
    ASSERT_TRUE (k.loadKit (file));
    for (const auto& queue : k.laneUndo)
        EXPECT_TRUE (queue.empty());
}

TEST_F (KitFiles, ARefusedKitLeavesTheStateByteIdentical)
{
    // The first file tried below is a lane preset, which is a different kind of document.
    ASSERT_TRUE (k.savePreset (1, "Snare"));
    ASSERT_TRUE (k.saveKit ("Good"));
    const auto good = kit ("Good.klkit").loadFileAsString();

    setReal (k, "s_tune", 7.0f);
    k.kitName = "Current";
    k.laneUndo[1].push_back ({});
    // stateOf covers the parameter change, the name and the undo entry made above.
    const auto before = stateOf (k);

    juce::MemoryBlock badUtf8 (good.toRawUTF8(), good.getNumBytesAsUTF8());
    // Two bytes at offsets 100 and 101 of the good document are overwritten, so the file no longer
    // holds the valid text.
    badUtf8[100] = (char) 0xC0;
    badUtf8[101] = (char) 0x80;

    // The files below are empty, cut in half, under another root, with a duplicated value
    // attribute, nested 5000 deep, missing, a folder and, after these, bad bytes and oversized.
    // Every one must be refused.
    std::vector<juce::File> files{
        KlonkarProcessor::presetFolder (1).getChildFile ("Snare.klpreset"),
        writeFile ("empty.klkit", ""),
        writeFile ("half.klkit", good.substring (0, good.length() / 2)),
        writeFile ("other.klkit", "<SOMETHING><PARAM id=\"s_tune\" value=\"1\"/></SOMETHING>"),
        writeFile ("twice.klkit", good.replace ("id=\"s_tune\"", "id=\"s_tune\" value=\"1\"")),
        writeFile ("deep.klkit", "<KLONKAR>" + juce::String::repeatedString ("<A>", 5000) +
                                     juce::String::repeatedString ("</A>", 5000) + "</KLONKAR>"),
        home.folder().getChildFile ("missing.klkit"),
        KlonkarProcessor::kitFolder(),
    };
    files.push_back (home.folder().getChildFile ("bad.klkit"));
    files.back().replaceWithData (badUtf8.getData(), badUtf8.getSize());

    // One byte over 64 MiB: a valid kit padded with white space.
    const auto huge = home.folder().getChildFile ("huge.klkit");
    // 64 MiB is 67108864 bytes, so the padded file is 67108865 bytes.
    ASSERT_TRUE (writePadded (huge, good, (juce::int64) 64 * 1024 * 1024 + 1));
    files.push_back (huge);

    for (const auto& file : files)
        EXPECT_FALSE (k.loadKit (file)) << file.getFileName();

    // No refused file may change the state, the kit name or the pending undo entry.
    EXPECT_EQ (stateOf (k), before);
    EXPECT_EQ (k.kitName, "Current");
    EXPECT_EQ (k.laneUndo[1].size(), 1u);
}
} // namespace
