/*
 * Checks the factory content compiled into the program. The zip must hold the expected number and
 * layout of entries, and each kit and preset must parse with the expected tag, names and parameter
 * count. Every one must load into a processor. The first processor of a process installs the
 * content under HOME, and later starts must not overwrite user edits. The tool that builds the
 * archive must give identical bytes each time. Tests that need a fresh process run this test
 * program again as a child, with a filter selecting the disabled StartInstrument test and the HOME
 * folder passed in an environment variable.
 */
#include "plugin/klonkar_processor.h"
#include "sounds/factory_maker.h"
#include "tests/support/temp_home.h"

#include "KlonkarFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using klonkar::test::TempHome;

namespace
{
// Lane folder names in lane index order. The preset loop maps a path's first step to its index in
// this table, which also indexes the parameter counts.
const char* const laneFolders[] = { "BODY", "SNARE", "MACHINE", "METAL", "HIHAT" };

// Returns null when the entry cannot be opened or its text is not XML; the caller owns the result.
std::unique_ptr<juce::XmlElement> parseEntry (juce::ZipFile& zip, int index)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return {};
    return juce::parseXML (in->readEntireStreamAsString());
}

// Counts only direct children with the given tag; the element itself is unused because only the
// iteration matters.
int countChildren (const juce::XmlElement& xml, const char* tag)
{
    int n = 0;
    for (auto* child : xml.getChildWithTagNameIterator (tag))
    {
        juce::ignoreUnused (child);
        ++n;
    }
    return n;
}

// Wraps the compiled-in bytes without copying them, so each test opens the archive from the same
// static data.
juce::MemoryInputStream compiledArchive()
{
    return juce::MemoryInputStream (KlonkarFactory::Factory_zip, (size_t) KlonkarFactory::Factory_zipSize, false);
}

// Runs a new process of this test program that makes one instrument with HOME at `home`.
bool startInstrumentIn (const juce::File& home)
{
    // The child inherits this process's environment. It copies KLONKAR_FACTORY_HOME into HOME
    // before constructing its processor.
    setenv ("KLONKAR_FACTORY_HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    if (!child.start (juce::StringArray{ self, "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=FactoryContent.DISABLED_StartInstrument" }))
        return false;
    // Waits up to 120 seconds. A timeout or a non-zero exit code, such as from a failed assertion
    // in the child, counts as failure.
    return child.waitForProcessToFinish (120000) && child.getExitCode() == 0;
}

// Hidden files are included, so a leftover temporary file would change the count compared later.
// The names are sorted case-sensitively.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace

// Only run as a child by the tests below: the first instrument of a process installs the
// factory content.
TEST (FactoryContent, DISABLED_StartInstrument)
{
    // Set by startInstrumentIn; the variable is absent when this test is run directly.
    const char* home = std::getenv ("KLONKAR_FACTORY_HOME");
    ASSERT_NE (home, nullptr);
    // HOME is replaced before the processor exists, so the content is installed into the given
    // folder.
    setenv ("HOME", home, 1);
    // Constructing the processor is the whole test; the parent checks what it installed.
    KlonkarProcessor k;
}

// The 108 entries are 12 folder entries, 16 kits and 80 presets (16 for each of the 5 lanes), as
// counted at the end. Every file's name must be one of the 16 from factory::names().
TEST (FactoryContent, ArchiveHoldsSixteenKitsAndEightyPresets)
{
    auto stream = compiledArchive();
    juce::ZipFile zip (stream);
    ASSERT_EQ (zip.getNumEntries(), 108);

    const auto& names = klonkar::factory::names();
    ASSERT_EQ (names.size(), 16);

    int folders = 0, kits = 0, presets = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto path = entry->filename;
        SCOPED_TRACE (path);

        if (path.endsWithChar ('/'))
        {
            ++folders;
            continue;
        }

        auto xml = parseEntry (zip, i);
        ASSERT_NE (xml, nullptr);
        // The name is the last path step without its extension: "KITS/Factory/Acid Rain.klkit"
        // gives "Acid Rain".
        const auto name = path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        EXPECT_TRUE (names.contains (name));

        // A factory kit names itself, and a preset of the same name in the Factory bank for every
        // lane. It carries no UI scale, samples, wave, sound or motion paths.
        if (path.startsWith ("KITS/Factory/") && path.endsWith (".klkit"))
        {
            ++kits;
            EXPECT_TRUE (xml->hasTagName ("KLONKAR"));
            EXPECT_EQ (countChildren (*xml, "PARAM"), 201);
            EXPECT_FALSE (xml->hasAttribute ("ui_scale"));
            const auto* presetNames = xml->getChildByName ("PRESETS");
            ASSERT_NE (presetNames, nullptr);
            EXPECT_EQ (presetNames->getStringAttribute ("KIT"), name);
            for (const auto* lane : laneFolders)
            {
                EXPECT_EQ (presetNames->getStringAttribute (lane), name);
                EXPECT_EQ (presetNames->getStringAttribute (juce::String (lane) + "_BANK"), "Factory");
            }
            const auto* yours = xml->getChildByName ("YOURS");
            ASSERT_NE (yours, nullptr);
            EXPECT_EQ (yours->getIntAttribute ("mutated", -1), 0);
            EXPECT_NE (yours->getChildByName ("PLAYED"), nullptr);
            EXPECT_EQ (yours->getChildByName ("SOUND"), nullptr);
            EXPECT_EQ (xml->getChildByName ("SAMPLES")->getNumChildElements(), 0);
            EXPECT_EQ (xml->getChildByName ("MWAVE"), nullptr);
            EXPECT_NE (xml->getChildByName ("SEQ"), nullptr);
            for (auto* lane : xml->getChildByName ("MOTION")->getChildIterator())
                EXPECT_EQ (lane->getStringAttribute ("path"), "");
            continue;
        }

        ++presets;
        // The first path step picks the lane. If no folder matches, the loop leaves lane at 5 and
        // the assertion fails before the tables are indexed.
        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        int lane = 0;
        while (lane < 5 && folder != laneFolders[lane])
            ++lane;
        ASSERT_LT (lane, 5);
        EXPECT_TRUE (path.endsWith (".klpreset"));
        EXPECT_TRUE (xml->hasTagName ("KLONKAR_PRESET"));
        EXPECT_EQ (xml->getStringAttribute ("lane"), laneFolders[lane]);
        EXPECT_EQ (xml->getStringAttribute ("name"), name);
        // Parameter counts per lane in laneFolders order; only METAL (lane 3) presets carry a
        // YOURS element.
        const int params[] = { 29, 30, 30, 35, 24 };
        EXPECT_EQ (countChildren (*xml, "PARAM"), params[lane]);
        EXPECT_EQ (xml->getChildByName ("YOURS") != nullptr, lane == 3);
    }

    EXPECT_EQ (folders, 12);
    EXPECT_EQ (kits, 16);
    EXPECT_EQ (presets, 80);
}

// Installs into the temporary HOME explicitly, then loads every kit and, after switching each lane
// to the Factory bank, every preset. Each load must succeed and set the names its file gives.
TEST (FactoryContent, EveryFactoryKitAndPresetLoads)
{
    const TempHome home;
    ASSERT_TRUE (home.ok());
    // The content root is the parent of lane 0's folder.
    const auto root = KlonkarProcessor::presetFolder (0).getParentDirectory();
    KlonkarProcessor::installFactory (root);

    KlonkarProcessor k;
    const auto kits = k.kitFiles();
    ASSERT_EQ (kits.size(), 16);
    for (const auto& file : kits)
    {
        EXPECT_TRUE (KlonkarProcessor::isFactoryKit (file));
        ASSERT_TRUE (k.loadKit (file)) << file.getFullPathName();
        EXPECT_EQ (k.kitName, file.getFileNameWithoutExtension());
        for (int lane = 0; lane < 5; ++lane)
        {
            EXPECT_EQ (k.presetName[(size_t) lane], file.getFileNameWithoutExtension());
            EXPECT_EQ (k.bankName[(size_t) lane], "Factory");
        }
    }

    for (int lane = 0; lane < 5; ++lane)
    {
        ASSERT_TRUE (k.setBank (lane, "Factory"));
        const auto presets = k.presetFiles (lane);
        ASSERT_EQ (presets.size(), 16) << lane;
        for (const auto& file : presets)
        {
            ASSERT_TRUE (k.loadPreset (lane, file)) << file.getFullPathName();
            EXPECT_EQ (k.presetName[(size_t) lane], file.getFileNameWithoutExtension());
        }
    }
}

// Runs two child processes one after the other on the same HOME. The first installs 96 files. The
// second must keep a user-edited preset, restore a deleted kit byte for byte, and add no file.
TEST (FactoryContent, FirstStartInstallsItAndLaterStartsKeepTheUsersChanges)
{
    const TempHome outer;
    ASSERT_TRUE (outer.ok());
    const auto home = outer.folder().getChildFile ("fresh");
    ASSERT_TRUE (home.createDirectory());

    ASSERT_TRUE (startInstrumentIn (home));

    juce::File root;
    {
        // The content root as the child saw it, below its HOME.
        const TempHome probe;
        // The child's root cannot be asked for from here, so the path relative to HOME is taken
        // under a temporary HOME of this process and replayed under the child's.
        const auto relative =
            KlonkarProcessor::presetFolder (0).getParentDirectory().getRelativePathFrom (probe.folder());
        root = home.getChildFile (relative);
    }

    const auto files = filesBelow (root);
    int kits = 0, presets = 0;
    for (const auto& f : files)
    {
        kits += f.startsWith ("KITS/Factory/") && f.endsWith (".klkit") ? 1 : 0;
        presets += f.contains ("/Factory/") && f.endsWith (".klpreset") ? 1 : 0;
    }
    // 96 is 16 kits plus 80 presets; any other file, such as a leftover temporary, changes the
    // count.
    EXPECT_EQ (files.size(), 96) << files.joinIntoString ("\n");
    EXPECT_EQ (kits, 16);
    EXPECT_EQ (presets, 80);

    // The user edits one factory file and deletes another; the next process keeps the edit
    // and brings the deleted one back.
    const auto edited = root.getChildFile ("SNARE/Factory/Acid Rain.klpreset");
    const auto deleted = root.getChildFile ("KITS/Factory/Vox House.klkit");
    ASSERT_TRUE (edited.replaceWithText ("mine"));
    juce::MemoryBlock original;
    ASSERT_TRUE (deleted.loadFileAsData (original));
    ASSERT_TRUE (deleted.deleteFile());

    ASSERT_TRUE (startInstrumentIn (home));

    EXPECT_EQ (edited.loadFileAsString(), "mine");
    juce::MemoryBlock restored;
    ASSERT_TRUE (deleted.loadFileAsData (restored));
    EXPECT_EQ (restored, original);
    // Equal lists show that the second start added nothing beyond restoring the deleted file.
    EXPECT_EQ (filesBelow (root), files);
}

// makeContent and makeArchive are run twice from scratch and must give equal bytes. The compiled
// archive must list the same paths, in the same order, as makeContent.
TEST (FactoryContent, TheToolMakesTheSameArchiveEveryTime)
{
    const auto content = klonkar::factory::makeContent();
    ASSERT_EQ (content.size(), 108u);
    const auto first = klonkar::factory::makeArchive (content);
    const auto second = klonkar::factory::makeArchive (klonkar::factory::makeContent());
    EXPECT_FALSE (first.isEmpty());
    EXPECT_EQ (first, second);

    // The compiled-in archive holds the same entries in the same order.
    auto stream = compiledArchive();
    juce::ZipFile zip (stream);
    ASSERT_EQ ((size_t) zip.getNumEntries(), content.size());
    for (size_t i = 0; i < content.size(); ++i)
        EXPECT_EQ (zip.getEntry ((int) i)->filename, content[i].path);
}
