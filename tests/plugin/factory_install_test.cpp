/*
 * Tests unpackArchive and writeWholeFile. Only file entries that stay below the root are written,
 * and files already present are left alone. Damaged archives write nothing partial, and the
 * compiled archive unpacks in full. Two processes unpacking at once never show a partly written
 * file. Helpers build zips in memory with JUCE's ZipFile::Builder and list files below a folder,
 * listing hidden files separately so a leftover temporary shows up. The race test starts this
 * program twice as children running FactoryRace.DISABLED_Child, coordinating through ready files
 * and a go file in the temporary HOME.
 */
#include "plugin/klonkar_processor.h"
#include "sounds/factory_content.h"
#include "sounds/whole_file_write.h"
#include "tests/support/temp_home.h"

#include "KlonkarFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using klonkar::sounds::unpackArchive;
using klonkar::test::TempHome;

namespace
{
// One zip entry: the path stored in the archive and its bytes. A name ending in a slash with an
// empty block makes a folder entry.
struct Entry
{
    juce::String name;
    juce::MemoryBlock data;
};

juce::MemoryBlock textBlock (const juce::String& text)
{
    // Uses the UTF-8 byte count, so the block holds the text without a terminator.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Each entry's stream keeps its own copy of the data and is handed to the builder, which writes
// the entries in the order given. compression is the level for every entry, and the race archive
// passes 1.
juce::MemoryBlock makeZip (const std::vector<Entry>& entries, int compression = 9)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.data, true), compression, e.name,
                          juce::Time (2026, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Returns unpackArchive's count of files written.
int unpack (const juce::File& root, const juce::MemoryBlock& zip)
{
    return unpackArchive (root, zip.getData(), zip.getSize());
}

// A missing or unreadable file gives an empty block.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Every file below a folder, as paths relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    // ignoreHiddenFiles leaves out dot-files, so temporaries show up only in hiddenFilesBelow.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Lists every file below the folder whose name starts with a dot. Each test expects the list to be
// empty, which shows no temporary file was left behind.
juce::StringArray hiddenFilesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, ".*"))
        names.add (f.getRelativePathFrom (folder));
    return names;
}

// Each test gets its own temporary HOME. root lies below it at content/Presets and does not exist
// until unpacking creates it.
class FactoryInstall : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.ok()); }

    juce::File root() const { return home.folder().getChildFile ("content/Presets"); }

    TempHome home;
};

// Of nine entries, only the two file entries with plain paths are written. Folder entries create
// no folder, so SNARE stays absent. Paths that climb out with .., a file name starting with a dot,
// and an absolute path pointing into HOME are all skipped.
TEST_F (FactoryInstall, WritesFileEntriesBelowRootAndNothingElse)
{
    const auto escaped = home.folder().getChildFile ("escaped.txt");
    const auto zip = makeZip ({
        { "BODY/", {} },
        { "BODY/Factory/", {} },
        { "BODY/Factory/Acid Rain.klpreset", textBlock ("<KLONKAR_PRESET lane=\"BODY\"/>") },
        { "KITS/Factory/Acid Rain.klkit", textBlock ("<KLONKAR/>") },
        { "SNARE/", {} },
        { "../up.txt", textBlock ("no") },
        { "BODY/../../up2.txt", textBlock ("no") },
        { "BODY/Factory/..hidden", textBlock ("no") },
        { escaped.getFullPathName(), textBlock ("no") },
    });

    EXPECT_EQ (unpack (root(), zip), 2);
    EXPECT_EQ (filesBelow (root()),
               juce::StringArray ({ "BODY/Factory/Acid Rain.klpreset", "KITS/Factory/Acid Rain.klkit" }));
    EXPECT_EQ (root().getChildFile ("BODY/Factory/Acid Rain.klpreset").loadFileAsString(),
               "<KLONKAR_PRESET lane=\"BODY\"/>");
    EXPECT_FALSE (root().getChildFile ("SNARE").exists());
    EXPECT_FALSE (escaped.exists());
    // Only the two written files exist anywhere in HOME, so no skipped entry was written
    // elsewhere.
    EXPECT_EQ (filesBelow (home.folder()).size(), 2);
    EXPECT_TRUE (hiddenFilesBelow (home.folder()).isEmpty());
}

// An existing file is not replaced, so the edit survives. A deleted file is written again, and a
// user file the archive does not know stays as it is.
TEST_F (FactoryInstall, KeepsTheUsersFilesAndRestoresDeletedOnes)
{
    const auto zip = makeZip ({ { "SNARE/Factory/Acid Rain.klpreset", textBlock ("factory A") },
                                { "SNARE/Factory/Rust Belt.klpreset", textBlock ("factory R") } });
    ASSERT_EQ (unpack (root(), zip), 2);

    const auto edited = root().getChildFile ("SNARE/Factory/Rust Belt.klpreset");
    const auto deleted = root().getChildFile ("SNARE/Factory/Acid Rain.klpreset");
    const auto added = root().getChildFile ("SNARE/Factory/Mine.klpreset");
    ASSERT_TRUE (edited.replaceWithText ("my edit"));
    ASSERT_TRUE (deleted.deleteFile());
    ASSERT_TRUE (added.replaceWithText ("mine"));

    // 1 means only the deleted file was written back.
    EXPECT_EQ (unpack (root(), zip), 1);
    EXPECT_EQ (edited.loadFileAsString(), "my edit");
    EXPECT_EQ (deleted.loadFileAsString(), "factory A");
    EXPECT_EQ (added.loadFileAsString(), "mine");

    // Nothing is written a second time, not even appended.
    EXPECT_EQ (unpack (root(), zip), 0);
    EXPECT_EQ (deleted.loadFileAsString(), "factory A");
    EXPECT_TRUE (hiddenFilesBelow (root()).isEmpty());
}

// The large entry mixes stretches of values 0 to 3 from the seeded Random with stretches of i %
// 251, so its compressed data covers the damaged byte range below.
TEST_F (FactoryInstall, DamagedArchivesWriteNothingBroken)
{
    juce::MemoryBlock big;
    big.setSize (200000);
    juce::Random random (7);
    for (size_t i = 0; i < big.getSize(); ++i)
        big[i] = (char) (i % 97 < 60 ? random.nextInt (4) : i % 251);

    const auto zip =
        makeZip ({ { "BODY/Factory/Big.klpreset", big }, { "BODY/Factory/Small.klpreset", textBlock ("s") } });

    // A null pointer or a zero size writes nothing.
    EXPECT_EQ (unpackArchive (root(), nullptr, 100), 0);
    EXPECT_EQ (unpackArchive (root(), zip.getData(), 0), 0);

    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    EXPECT_EQ (unpack (root(), noise), 0);

    juce::MemoryBlock cut (zip.getData(), zip.getSize() / 2);
    // Half of the archive yields nothing, and root is not even created.
    EXPECT_EQ (unpack (root(), cut), 0);
    EXPECT_FALSE (root().exists());

    // Corrupted compressed data: whatever is written must be whole, and nothing half-written remains.
    auto damaged = zip;
    // XOR with 0x5a flips bytes 200 to 2199 of the stored zip. Big may or may not be written, but
    // if it exists it must have its full size. The test expects Small, stored after Big, to be
    // written anyway.
    for (size_t i = 200; i < 2200; ++i)
        damaged[i] = (char) (damaged[i] ^ 0x5a);
    unpack (root(), damaged);
    const auto bigFile = root().getChildFile ("BODY/Factory/Big.klpreset");
    if (bigFile.exists())
        EXPECT_EQ (bigFile.getSize(), (juce::int64) big.getSize());
    EXPECT_EQ (root().getChildFile ("BODY/Factory/Small.klpreset").loadFileAsString(), "s");
    EXPECT_TRUE (hiddenFilesBelow (home.folder()).isEmpty());
}

// getNamedResource must return the same bytes under "Factory_zip". After installing, each file
// entry's bytes must match its written file, and no other file may exist below root.
TEST_F (FactoryInstall, CompiledArchiveUnpacksEveryFileEntry)
{
    int size = 0;
    const auto* data = KlonkarFactory::getNamedResource ("Factory_zip", size);
    ASSERT_EQ (data, KlonkarFactory::Factory_zip);
    ASSERT_EQ (size, KlonkarFactory::Factory_zipSize);

    KlonkarProcessor::installFactory (root());

    juce::MemoryInputStream in (data, (size_t) size, false);
    juce::ZipFile zip (in);
    ASSERT_GT (zip.getNumEntries(), 0);

    juce::StringArray expected;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        if (name.endsWith ("/"))
            continue;

        expected.add (name);
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        juce::MemoryBlock want;
        stream->readIntoMemoryBlock (want);
        EXPECT_EQ (bytesOf (root().getChildFile (name)), want) << name;
    }

    expected.sort (false);
    EXPECT_EQ (filesBelow (root()), expected);
}

// writeWholeFile either replaces the target whole, or with IfExists::keep returns false and leaves
// an existing file alone. When the writer returns false, it leaves the earlier file or no file.
// The last call uses the overload that takes raw bytes and a length.
TEST (WholeFileWrite, ReplacesWholeOrKeepsOrLeavesNothing)
{
    const TempHome home;
    const auto target = home.folder().getChildFile ("Kit.klkit");
    // Wraps fixed text as a writer that writes it as UTF-8 with no byte order mark and line
    // endings unchanged.
    const auto text = [] (const char* t)
    {
        return std::function<bool (juce::OutputStream&)> ([t] (juce::OutputStream& out)
                                                          { return out.writeText (t, false, false, nullptr); });
    };

    using klonkar::sounds::IfExists;
    ASSERT_TRUE (klonkar::sounds::writeWholeFile (target, text ("a long first text"), IfExists::replace));
    // The shorter text replaces the longer one wholly, leaving no tail of the first.
    EXPECT_TRUE (klonkar::sounds::writeWholeFile (target, text ("short"), IfExists::replace));
    EXPECT_EQ (target.loadFileAsString(), "short");

    EXPECT_FALSE (klonkar::sounds::writeWholeFile (target, text ("other"), IfExists::keep));
    EXPECT_EQ (target.loadFileAsString(), "short");

    // A writer that reports its content incomplete leaves the target as it was.
    const auto halfThenFail = [] (juce::OutputStream& out)
    {
        out.writeText ("half", false, false, nullptr);
        return false;
    };
    EXPECT_FALSE (klonkar::sounds::writeWholeFile (target, halfThenFail, IfExists::replace));
    EXPECT_EQ (target.loadFileAsString(), "short");
    const auto fresh = home.folder().getChildFile ("New.klkit");
    // With keep and no existing file, a failing writer still leaves no file at all.
    EXPECT_FALSE (klonkar::sounds::writeWholeFile (fresh, halfThenFail, IfExists::keep));
    EXPECT_FALSE (fresh.exists());

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE (
        klonkar::sounds::writeWholeFile (home.folder().getChildFile ("none/x.klkit"), "x", 1, IfExists::replace));

    // No temporary file from any of these writes remains.
    EXPECT_TRUE (hiddenFilesBelow (home.folder()).isEmpty());
}

// Two processes unpacking the same archive into the same folder at the same moment, as a host and its
// plug-in scanner do when they start together: every file that can be seen at any time is whole.
constexpr int raceFiles = 40;
// 40 files of 600,000 bytes each.
constexpr size_t raceFileSize = 600000;

// The content is a fixed function of index and position, so parent and children agree on it
// without sharing data, and no two files are the same.
juce::MemoryBlock raceContent (int index)
{
    juce::MemoryBlock block (raceFileSize);
    for (size_t i = 0; i < raceFileSize; ++i)
        block[i] = (char) ((i / 64 + (size_t) index * 13 + (i % 7)) & 0xff);
    return block;
}

juce::String raceName (int index)
{
    return "HIHAT/Factory/Race " + juce::String (index) + ".klpreset";
}

juce::MemoryBlock raceArchive()
{
    std::vector<Entry> entries;
    for (int i = 0; i < raceFiles; ++i)
        entries.push_back ({ raceName (i), raceContent (i) });
    return makeZip (entries, 1);
}

// Run only as a child of the race test below, which names the folder and the start signal. The child says
// when it is ready, so that both start unpacking at the same moment.
TEST (FactoryRace, DISABLED_Child)
{
    // Both variables are set by the parent before it starts the children.
    const char* root = std::getenv ("KLONKAR_RACE_ROOT");
    const char* go = std::getenv ("KLONKAR_RACE_GO");
    ASSERT_NE (root, nullptr);
    ASSERT_NE (go, nullptr);

    const auto zip = raceArchive();
    const auto start = juce::File (go);
    std::random_device device;
    // A random hex suffix gives each child its own ready file, so the parent can count two of
    // them.
    ASSERT_TRUE (
        start.getSiblingFile ("ready_" + juce::String::toHexString ((int) device())).replaceWithText ("ready"));

    // Waits up to about 30 seconds for the go file, then unpacks whether or not it appeared.
    for (int i = 0; i < 30000 && !start.exists(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    unpack (juce::File (root), zip);
}

// Starts two children and waits until both ready files exist, then creates go. While either child
// runs, it polls all 40 paths and records the first file seen at less than full size.
TEST_F (FactoryInstall, TwoProcessesAtOnceLeaveWholeFiles)
{
    const auto go = home.folder().getChildFile ("go");
    setenv ("KLONKAR_RACE_ROOT", root().getFullPathName().toRawUTF8(), 1);
    setenv ("KLONKAR_RACE_GO", go.getFullPathName().toRawUTF8(), 1);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const juce::StringArray args{ self, "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=FactoryRace.DISABLED_Child" };

    juce::ChildProcess first, second;
    ASSERT_TRUE (first.start (args));
    ASSERT_TRUE (second.start (args));

    for (int i = 0; i < 30000 && home.folder().findChildFiles (juce::File::findFiles, false, "ready*").size() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (go.replaceWithText ("go"));

    // Watch the files appear while both processes write: one that exists has its full size. The children
    // always run to their end, so that none writes into the folder after the test has gone.
    int seen = 0;
    juce::String partial;
    while (first.isRunning() || second.isRunning())
    {
        // Scanning stops once a partial file is recorded, but the outer loop keeps going until
        // both children have ended.
        for (int i = 0; i < raceFiles && partial.isEmpty(); ++i)
        {
            // Once there, a file stays: an existing one must already be whole.
            const auto file = root().getChildFile (raceName (i));
            if (!file.exists())
                continue;

            const auto size = file.getSize();
            if (size == (juce::int64) raceFileSize)
                ++seen;
            else
                partial = raceName (i) + " at " + juce::String (size) + " bytes";
        }
    }

    EXPECT_TRUE (partial.isEmpty()) << partial;
    EXPECT_TRUE (first.waitForProcessToFinish (60000));
    EXPECT_TRUE (second.waitForProcessToFinish (60000));
    // On failure the child's output is printed.
    EXPECT_EQ (first.getExitCode(), 0u) << first.readAllProcessOutput();
    EXPECT_EQ (second.getExitCode(), 0u) << second.readAllProcessOutput();

    std::vector<juce::MemoryBlock> expected;
    for (int i = 0; i < raceFiles; ++i)
        expected.push_back (raceContent (i));

    // After both children finish, every file holds exactly its content, there are 40 files, and no
    // hidden temporaries remain.
    for (int i = 0; i < raceFiles; ++i)
        EXPECT_TRUE (bytesOf (root().getChildFile (raceName (i))) == expected[(size_t) i]) << raceName (i);

    EXPECT_EQ (filesBelow (root()).size(), raceFiles);
    EXPECT_TRUE (hiddenFilesBelow (root()).isEmpty());
    // seen counts full-size sightings, one per existing file on each pass. It is recorded as a
    // property rather than asserted, because it depends on timing.
    RecordProperty ("files seen while writing", seen);
}
} // namespace
