/*
 * Tests where the processor places and lists its content. Lane and kit folders lie below the
 * application data folder under HOME, and bank names are cleaned before they choose a sub-folder.
 * Lanes outside the range are refused, and preset, bank and kit lists use natural order with a
 * case tie-break. The ContentFolders fixture gives each test its own temporary HOME. It deletes
 * the factory content the processor unpacked, so only files a test writes are listed.
 */
#include "plugin/klonkar_processor.h"
#include "sounds/content_names.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <limits>

using klonkar::test::TempHome;

namespace
{
// Each test starts from an empty HOME of its own, set before the processor asks for any folder.
class ContentFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        // The factory content the processor unpacked is not part of these cases.
        root().deleteRecursively();
    }

    // Every folder assertion below compares against this path under HOME, so any change in the
    // processor's content layout shows up here.
    juce::File root() const
    {
        return home.folder().getChildFile (".config/Application Support/TORVU AUDIO/Klonkar/Presets");
    }

    // Creates the parent folders first, so one call can place a file several levels deep, as with
    // "Bank/Inside.klpreset".
    static void touch (const juce::File& file)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }

    // Keeps only file names, in the order given, so a list's sort order can be compared directly.
    static juce::StringArray names (const juce::Array<juce::File>& files)
    {
        juce::StringArray out;
        for (const auto& f : files)
            out.add (f.getFileName());
        return out;
    }

    TempHome home;
    // Members are built in declaration order, so home already points HOME at the temporary folder
    // when the processor is constructed.
    KlonkarProcessor k;
};

// Lanes run from 0 to 4. laneName and presetFolder clamp any other index to the nearest end, so -3
// gives BODY and 9 gives HIHAT; bankFolder instead refuses such a lane, as a later test shows.
TEST_F (ContentFolders, TreeLiesBelowTheApplicationDataFolder)
{
    const char* lanes[]{ "BODY", "SNARE", "MACHINE", "METAL", "HIHAT" };

    for (int lane = 0; lane < 5; ++lane)
    {
        EXPECT_EQ (KlonkarProcessor::laneName (lane), lanes[lane]);
        EXPECT_EQ (KlonkarProcessor::presetFolder (lane), root().getChildFile (lanes[lane]));
        EXPECT_EQ (k.bankFolder (lane), root().getChildFile (lanes[lane]));
    }

    EXPECT_EQ (KlonkarProcessor::laneName (-3), "BODY");
    EXPECT_EQ (KlonkarProcessor::laneName (9), "HIHAT");
    EXPECT_EQ (KlonkarProcessor::presetFolder (-3), root().getChildFile ("BODY"));
    EXPECT_EQ (KlonkarProcessor::presetFolder (9), root().getChildFile ("HIHAT"));
    EXPECT_EQ (KlonkarProcessor::kitFolder(), root().getChildFile ("KITS"));

    // Banks are sub-folders of the lane folder.
    ASSERT_TRUE (k.setBank (3, "Bells"));
    // setBank creates the bank folder, so the folder exists afterwards.
    EXPECT_EQ (k.bankFolder (3), root().getChildFile ("METAL/Bells"));
    EXPECT_TRUE (k.bankFolder (3).isDirectory());
}

// Before each case the bank is set to "Previous", so an empty result shows that setBank reset the
// name rather than leaving it. Names that clean to nothing, or exactly "User", select the lane
// folder itself. The lower-case "user", "..x" and "Factory" are kept as ordinary bank names.
TEST_F (ContentFolders, SetBankCleansTheNameOrSelectsTheLaneFolder)
{
    struct Case
    {
        const char* typed;
        const char* bank; // "" = the lane's own folder
    };

    const Case cases[]{
        { "  Drums  ", "Drums" },
        { "User", "" },
        { "", "" },
        { "   ", "" },
        { "user", "user" },
        { "/:*?\"<>|", "" },
        { "a/b", "ab" },
        { ".", "" },
        { "..", "" },
        { "...", "" },
        { " .. ", "" },
        { "../..", "" },
        { "..x", "..x" },
        { "Factory", "Factory" },
    };

    for (const auto& c : cases)
    {
        k.bankName[1] = "Previous";
        ASSERT_TRUE (k.setBank (1, c.typed)) << c.typed;
        EXPECT_EQ (k.bankName[1], c.bank) << c.typed;

        const auto folder = k.bankFolder (1);
        // Whatever was typed, the folder is the lane folder or lies below it, because slashes are
        // removed ("a/b" becomes "ab") and dot-only names fall back to the lane.
        EXPECT_TRUE (folder == KlonkarProcessor::presetFolder (1) ||
                     folder.isAChildOf (KlonkarProcessor::presetFolder (1)))
            << c.typed;
        // Only a named bank is required to have its folder created; the lane folder itself is not
        // checked.
        if (*c.bank != 0)
            EXPECT_TRUE (folder.isDirectory()) << c.typed;
    }

    // Nothing escaped the lane folder.
    EXPECT_FALSE (root().getChildFile ("SNARE").getChildFile ("..").getChildFile ("..").getChildFile ("b").exists());
    // Exactly one entry, SNARE, exists under root, which proves no case created a folder beside
    // the lane folder.
    EXPECT_EQ (root().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

// A plain file named Taken occupies the bank's path, so the folder cannot be created. setBank then
// returns false and bankName keeps its earlier value.
TEST_F (ContentFolders, SetBankThatCannotCreateItsFolderKeepsTheOldBank)
{
    touch (root().getChildFile ("HIHAT/Taken"));
    k.bankName[4] = "Before";

    EXPECT_FALSE (k.setBank (4, "Taken"));
    EXPECT_EQ (k.bankName[4], "Before");
}

// Lanes outside 0 to 4, including INT_MIN, give an empty File, an empty list and a refused
// setBank. No bankName slot changes, and root stays absent after SetUp removed it.
TEST_F (ContentFolders, LanesOutsideTheRangeAreRefused)
{
    for (const int lane : { -1, 5, 1000, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (k.bankFolder (lane), juce::File()) << lane;
        EXPECT_TRUE (k.presetFiles (lane).isEmpty()) << lane;
        EXPECT_FALSE (k.setBank (lane, "Anything")) << lane;
    }

    for (const auto& bank : k.bankName)
        EXPECT_TRUE (bank.isEmpty());

    EXPECT_FALSE (root().exists());
}

// bankName is written directly, as a loaded state would write it, without setBank's cleaning.
// bankFolder must still fall back to the lane folder for dot names, path steps and either kind of
// separator.
TEST_F (ContentFolders, BankNamesFromAStateNeverLeaveTheLaneFolder)
{
    for (const char* stored : { "..", ".", "....", "../KITS", "a/b", "/etc", "x\\y" })
    {
        k.bankName[2] = stored;
        EXPECT_EQ (k.bankFolder (2), KlonkarProcessor::presetFolder (2)) << stored;
    }
}

// Only files ending in .klpreset that sit directly in the bank folder are listed; the .bak file,
// notes.txt, the sub-folder's file and a folder named like a preset are not. Digits compare by
// value, so "b 9" comes before "B 10" and "Kick 2" before "Kick 10". Names equal apart from case
// put the upper-case one first.
TEST_F (ContentFolders, PresetsListInNaturalOrderWithACaseSensitiveTieBreak)
{
    const auto lane = root().getChildFile ("SNARE");
    for (const char* name : { "B 10.klpreset", "b 9.klpreset", "a.klpreset", "A.klpreset", "Kick 10.klpreset",
                              "Kick 2.klpreset", "Old.klpreset.bak", "notes.txt" })
        touch (lane.getChildFile (name));

    touch (lane.getChildFile ("Bank/Inside.klpreset"));
    ASSERT_TRUE (lane.getChildFile ("Folder.klpreset").createDirectory().wasOk());

    EXPECT_EQ (names (k.presetFiles (1)),
               juce::StringArray ({ "A.klpreset", "a.klpreset", "b 9.klpreset", "B 10.klpreset", "Kick 2.klpreset",
                                    "Kick 10.klpreset" }));

    ASSERT_TRUE (k.setBank (1, "Bank"));
    EXPECT_EQ (names (k.presetFiles (1)), juce::StringArray ({ "Inside.klpreset" }));

    // The ordering used by the lists is checked directly in both directions, which shows it is
    // strict.
    EXPECT_TRUE (klonkar::sounds::listsBefore ("A", "a"));
    EXPECT_FALSE (klonkar::sounds::listsBefore ("a", "A"));
    EXPECT_TRUE (klonkar::sounds::listsBefore ("b 9", "B 10"));
    EXPECT_FALSE (klonkar::sounds::listsBefore ("B 10", "b 9"));
}

// With no sub-folders the list is only "User". Sub-folders follow in natural order ignoring case,
// a real folder named User appears again after the leading entry, and loose files are not banks.
TEST_F (ContentFolders, BanksListUserFirstThenTheSubFolders)
{
    EXPECT_EQ (k.banks (0), juce::StringArray ({ "User" }));

    const auto lane = root().getChildFile ("BODY");
    for (const char* name : { "Zeta", "alpha", "Kit 10", "Kit 9", "User", "Factory" })
        ASSERT_TRUE (lane.getChildFile (name).createDirectory().wasOk());
    touch (lane.getChildFile ("Loose.klpreset"));

    EXPECT_EQ (k.banks (0), juce::StringArray ({ "User", "alpha", "Factory", "Kit 9", "Kit 10", "User", "Zeta" }));
}

// Kits directly in KITS/Factory come first, then kits directly in KITS, each group in natural
// order. A kit in any other sub-folder is not listed.
TEST_F (ContentFolders, FactoryKitsListBeforeUserKits)
{
    EXPECT_TRUE (k.kitFiles().isEmpty());

    const auto kits = root().getChildFile ("KITS");
    for (const char* name : { "Factory/Zed.klkit", "Factory/Acid Rain.klkit", "AAA.klkit", "mine 2.klkit",
                              "mine 10.klkit", "skip.txt", "Sub/Deep.klkit" })
        touch (kits.getChildFile (name));

    const auto files = k.kitFiles();
    EXPECT_EQ (names (files),
               juce::StringArray ({ "Acid Rain.klkit", "Zed.klkit", "AAA.klkit", "mine 2.klkit", "mine 10.klkit" }));

    // isFactoryKit accepts a kit directly in KITS/Factory. It rejects one in a deeper KITS
    // sub-folder and a lane's Factory bank file.
    EXPECT_TRUE (KlonkarProcessor::isFactoryKit (files[0]));
    EXPECT_TRUE (KlonkarProcessor::isFactoryKit (files[1]));
    EXPECT_FALSE (KlonkarProcessor::isFactoryKit (files[2]));
    EXPECT_FALSE (KlonkarProcessor::isFactoryKit (kits.getChildFile ("Sub/Deep.klkit")));
    EXPECT_FALSE (KlonkarProcessor::isFactoryKit (root().getChildFile ("BODY/Factory/Acid Rain.klpreset")));
}

// legalName trims spaces, drops characters not allowed in file names, gives "" for names made only
// of dots, and caps the length, so 200 x's become 128.
TEST (ContentNames, LegalNames)
{
    using klonkar::sounds::legalName;
    EXPECT_EQ (legalName ("  My Snare  "), "My Snare");
    EXPECT_EQ (legalName ("a/b"), "ab");
    EXPECT_EQ (legalName ("   "), "");
    EXPECT_EQ (legalName ("?*:"), "");
    EXPECT_EQ (legalName ("."), "");
    EXPECT_EQ (legalName (".."), "");
    EXPECT_EQ (legalName (" ..... "), "");
    EXPECT_EQ (legalName ("./."), ""); // the slash goes first, leaving dots only
    EXPECT_EQ (legalName ("v1.2"), "v1.2");
    EXPECT_EQ (legalName (juce::String::repeatedString ("x", 200)).length(), 128);
}
} // namespace
