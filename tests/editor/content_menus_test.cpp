// The preset and kit menus, stepping, and the dialogs behind them, on a content folder of the
// test's own below a temporary HOME.
#include "editor/content_menus.h"
#include "editor/name_ask.h"
#include "plugin/klonkar_processor.h"
#include "tests/support/temp_home.h"

#include "tools/render/bare_display.h"
#include "tests/support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Window-manager atoms on the bare virtual display, before the framework first opens it.
const bool displayReady = (prepareBareDisplay(), true);

// One call of showAlert, kept with its callback so that a test can answer it later.
struct Alert
{
    juce::MessageBoxOptions options;
    std::function<void (int)> done;
};

// Stands in for the main panel: the dialog on top, the menus, and a record of what they asked for.
struct Host : juce::Component
{
    // ask is declared before menus, so it is constructed by the time menus receives a reference to
    // it.
    explicit Host (KlonkarProcessor& p) : menus (p, *this, ask)
    {
        setSize (1780, 1082);
        // The dialog starts hidden; tests read isVisible to see when the menus open it.
        addChildComponent (ask);
        addAndMakeVisible (button);
        button.setBounds (100, 100, 160, 22);

        // Replaces the real alerts with a recorder, so tests read their options and answer them
        // without a modal loop.
        menus.showAlert = [this] (const juce::MessageBoxOptions& o, std::function<void (int)> done) {
            alerts.push_back ({ o, std::move (done) });
        };
        // reveal records paths, and the two callbacks log "info" and "seq" in call order, which
        // the tests compare as lists.
        menus.reveal = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); };
        menus.onInfoChanged = [this] { events.add ("info"); };
        menus.onKitLoaded = [this] { events.add ("seq"); };
    }

    // Types into the dialog and presses OK.
    void answer (const juce::String& name)
    {
        // ASSERT in a void helper returns only from answer, not from the calling test, which goes
        // on.
        ASSERT_TRUE (ask.isVisible());
        ask.editor.setText (name, false);
        // Calls the OK button's handler directly, so no click has to pass through an event loop.
        ask.okButton.onClick();
    }

    NameAsk ask;
    ContentMenus menus;
    juce::TextButton button;
    std::vector<Alert> alerts;
    juce::StringArray events, revealed;
};

// One line per item: "-" for a separator, "# " for a section header, "> " for a submenu, otherwise
// the ID and text with " (off)" when disabled and " *" when ticked. Submenus are not descended
// into.
juce::String dump (const juce::PopupMenu& menu)
{
    juce::StringArray out;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();

        if (i.isSeparator)
            out.add ("-");
        else if (i.isSectionHeader)
            out.add ("# " + i.text);
        else if (i.subMenu != nullptr)
            out.add ("> " + i.text);
        else
            out.add (juce::String (i.itemID) + " " + i.text + (i.isEnabled ? "" : " (off)") + (i.isTicked ? " *" : ""));
    }

    return out.joinIntoString ("\n");
}

// Dumps only the first submenu found; with none it returns an empty string.
juce::String dumpSubMenu (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            return dump (*it.getItem().subMenu);

    return {};
}

// Reads each literal as UTF-8 and joins with newlines, the same form dump returns, so EXPECT_EQ
// compares whole menus.
juce::String lines (std::initializer_list<const char*> items)
{
    juce::StringArray out;
    for (auto* s : items)
        out.add (juce::CharPointer_UTF8 (s));
    return out.joinIntoString ("\n");
}

class Menus : public ::testing::Test
{
protected:
    // Removes the folder above lane 0's preset folder with everything in it, so each test starts
    // with no saved content under the temporary HOME.
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        KlonkarProcessor::presetFolder (0).getParentDirectory().deleteRecursively();
    }

    // Converts the real value to the parameter's 0..1 range first, so callers pass plain units
    // such as a tempo.
    void setReal (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float real (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // A user kit saved under `name`, moved into the factory folder when asked.
    juce::File kit (const juce::String& name, bool factory)
    {
        // Tempo 100 plus the name's length marks each kit: "Broken Clock", 12 characters, saves at
        // 112, which the kit stepping test reads back.
        setReal ("bpm", 100.0f + (float) name.length());
        EXPECT_TRUE (processor.saveKit (name));
        auto file = KlonkarProcessor::kitFolder().getChildFile (name + ".klkit");

        if (factory)
        {
            // Factory kits sit in the Factory child of the kits folder; the move keeps the file
            // name.
            const auto target =
                KlonkarProcessor::kitFolder().getChildFile ("Factory").getChildFile (file.getFileName());
            target.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.moveFileTo (target));
            file = target;
        }

        return file;
    }

    // Member order matters: the temporary HOME is set before the processor is built, and Host
    // receives a processor that already exists.
    klonkar::test::TempHome home;
    KlonkarProcessor processor;
    Host host{ processor };
};
} // namespace

TEST_F (Menus, PresetMenuListsBanksAndPresetsInOrder)
{
    // Banks made out of order with mixed case and numbers; the expected submenu lists User first,
    // then ambient, b 9, b 10, Drums, so names compare without case and numbers by value.
    for (auto* bank : { "Drums", "ambient", "b 10", "b 9" })
        ASSERT_TRUE (KlonkarProcessor::presetFolder (0).getChildFile (bank).createDirectory().wasOk());

    for (auto* name : { "Kick 10", "kick 2", "Alpha" })
        ASSERT_TRUE (processor.savePreset (0, name));

    // Setting the name ticks the matching item; presets take IDs from 100 in the same natural
    // order as banks.
    processor.presetName[0] = "kick 2";

    ContentMenus::PresetList shown;
    const auto menu = host.menus.presetMenuItems (0, shown);

    EXPECT_EQ (dump (menu), lines ({ "# Bank: User", "> Change bank", "-", "1 Init (every knob at its default)", "-",
                                     "100 Alpha", "101 kick 2 *", "102 Kick 10", "-", "2 Save as... (into User)",
                                     "5 Delete \"kick 2\"...", "3 Show the bank's folder" }));
    EXPECT_EQ (dumpSubMenu (menu),
               lines ({ "1000 User *", "1001 ambient", "1002 b 9", "1003 b 10", "1004 Drums", "-", "4 New bank..." }));
}

TEST_F (Menus, AnEmptyBankStillOffersSaveAndTheFolder)
{
    // No preset has been saved in this bank, so the list holds only a disabled placeholder with ID
    // -1, and Delete is absent.
    ASSERT_TRUE (processor.setBank (1, "Drums"));

    ContentMenus::PresetList shown;
    const auto menu = host.menus.presetMenuItems (1, shown);

    EXPECT_EQ (dump (menu), lines ({ "# Bank: Drums", "> Change bank", "-", "1 Init (every knob at its default)", "-",
                                     "-1 No presets in this bank yet (off)", "-", "2 Save as... (into Drums)",
                                     "3 Show the bank's folder" }));
    EXPECT_EQ (dumpSubMenu (menu), lines ({ "1000 User", "1001 Drums *", "-", "4 New bank..." }));
}

TEST_F (Menus, TheFactoryBankSavesIntoUserAndNeverDeletes)
{
    ASSERT_TRUE (processor.setBank (2, "Factory"));
    ASSERT_TRUE (processor.savePreset (2, "Acid Rain"));

    ContentMenus::PresetList shown;
    const auto text = dump (host.menus.presetMenuItems (2, shown));

    EXPECT_TRUE (text.startsWith ("# Bank: Factory\n"));
    EXPECT_TRUE (text.contains ("100 Acid Rain *\n"));
    EXPECT_TRUE (text.contains ("2 Save as... (into User)\n"));
    EXPECT_FALSE (text.contains ("Delete"));

    // Saving from it switches the lane to its own folder first, and writes there.
    host.menus.presetChosen (shown, ContentMenus::saveId);
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. Bank: User");
    host.answer ("Acid Rain");
    EXPECT_FALSE (host.ask.replacePending); // no such file in the lane's own folder yet

    // An empty bankName is the User bank: the save moved the lane out of Factory before writing.
    EXPECT_TRUE (processor.bankName[2].isEmpty());
    EXPECT_TRUE (KlonkarProcessor::presetFolder (2).getChildFile ("Acid Rain.klpreset").existsAsFile());
    EXPECT_TRUE (host.alerts.empty());
}

TEST_F (Menus, ChoosingAPresetLoadsItIntoItsLane)
{
    setReal ("s_tune", 5.0f);
    ASSERT_TRUE (processor.savePreset (1, "Crack"));
    setReal ("s_tune", -7.0f);
    // b_tune changes after the save and must survive the load, so a lane's preset leaves other
    // lanes' parameters alone.
    setReal ("b_tune", 3.0f);

    ContentMenus::PresetList shown;
    host.menus.presetMenuItems (1, shown);
    // presetBase is the ID of the list's first preset.
    host.menus.presetChosen (shown, ContentMenus::presetBase);

    EXPECT_FLOAT_EQ (real ("s_tune"), 5.0f);
    EXPECT_FLOAT_EQ (real ("b_tune"), 3.0f);
    EXPECT_EQ (processor.presetName[1], "Crack");
    // A preset load raises onInfoChanged once and never onKitLoaded.
    EXPECT_EQ (host.events, juce::StringArray ("info"));

    // The list shown is the one chosen from, even when the folder changed meanwhile.
    ASSERT_TRUE (processor.savePreset (1, "Aaa"));
    setReal ("s_tune", 0.0f);
    // The choice resolves against the list captured when the menu was built, so Aaa, which would
    // sort first in a fresh list, does not shift it.
    host.menus.presetChosen (shown, ContentMenus::presetBase);
    EXPECT_EQ (processor.presetName[1], "Crack");
    EXPECT_FLOAT_EQ (real ("s_tune"), 5.0f);
}

TEST_F (Menus, InitAndBankChoicesAndTheFolder)
{
    ASSERT_TRUE (KlonkarProcessor::presetFolder (3).getChildFile ("Bells").createDirectory().wasOk());
    setReal ("decay", 0.9f);

    ContentMenus::PresetList shown;
    host.menus.presetMenuItems (3, shown);

    // Bank IDs start at shown.bankBase with User; plus one is the first other bank, here Bells.
    host.menus.presetChosen (shown, shown.bankBase + 1);
    EXPECT_EQ (processor.bankName[3], "Bells");

    host.menus.presetChosen (shown, ContentMenus::initId);
    EXPECT_EQ (processor.presetName[3], "Init");

    host.menus.presetChosen (shown, ContentMenus::revealId);
    EXPECT_EQ (host.revealed, juce::StringArray (processor.bankFolder (3).getFullPathName()));

    // ID 0 changes nothing and raises no event, so four choices give three events.
    host.menus.presetChosen (shown, 0);
    EXPECT_EQ (host.events, juce::StringArray ("info", "info", "info"));
}

TEST_F (Menus, PresetAndBankIdsNeverMeet)
{
    // 905 presets: the 901st takes ID 1000, so the banks move up past the last preset.
    const auto folder = KlonkarProcessor::presetFolder (4);
    ASSERT_TRUE (folder.getChildFile ("Kits").createDirectory().wasOk());

    // Empty files are enough to be listed; p 900 is skipped here and saved for real below, so that
    // choosing it can load it.
    for (int i = 0; i < 905; ++i)
        if (i != 900)
            ASSERT_TRUE (folder.getChildFile ("p " + juce::String (i).paddedLeft ('0', 3) + ".klpreset").create());

    ASSERT_TRUE (processor.savePreset (4, "p 900"));
    processor.presetName[4] = {};

    ContentMenus::PresetList shown;
    const auto menu = host.menus.presetMenuItems (4, shown);
    // With 905 presets from ID 100 the last takes 1004, so bankBase moves from 1000 up to 1005.
    EXPECT_EQ (shown.bankBase, 1005);
    EXPECT_TRUE (dump (menu).contains ("\n1000 p 900\n"));
    EXPECT_EQ (dumpSubMenu (menu), lines ({ "1005 User *", "1006 Kits", "-", "4 New bank..." }));

    // 1000 resolves to a preset, not a bank, because bankBase lies past it.
    host.menus.presetChosen (shown, 1000);
    EXPECT_EQ (processor.presetName[4], "p 900");
    EXPECT_TRUE (processor.bankName[4].isEmpty());

    host.menus.presetChosen (shown, 1006);
    EXPECT_EQ (processor.bankName[4], "Kits");
}

TEST_F (Menus, SavingUnderANewName)
{
    processor.presetName[0] = "Init";
    // Init is not offered as starting text, so the field opens empty.
    host.menus.savePresetAs (0);

    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_EQ (host.ask.title, "Save the BODY sound");
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. Bank: User");
    EXPECT_EQ (host.ask.editor.getText(), ""); // "Init" is not offered
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Save");

    // Spaces around the name are trimmed before the file is written.
    host.answer ("  Deep One ");
    EXPECT_FALSE (host.ask.isVisible());
    EXPECT_TRUE (KlonkarProcessor::presetFolder (0).getChildFile ("Deep One.klpreset").existsAsFile());
    EXPECT_EQ (processor.presetName[0], "Deep One");
    EXPECT_EQ (host.events, juce::StringArray ("info"));
    EXPECT_TRUE (host.alerts.empty());

    // The next save offers the current name.
    host.menus.savePresetAs (0);
    EXPECT_EQ (host.ask.editor.getText(), "Deep One");
}

TEST_F (Menus, SavingOverAnExistingPresetAsksFirst)
{
    ASSERT_TRUE (processor.setBank (1, "Drums"));
    setReal ("s_tune", 2.0f);
    ASSERT_TRUE (processor.savePreset (1, "Crack"));
    const auto file = processor.bankFolder (1).getChildFile ("Crack.klpreset");
    // The file's text before the second save tells whether the first OK wrote anything.
    const auto before = file.loadFileAsString();

    setReal ("s_tune", -4.0f);
    host.menus.savePresetAs (1);
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. Bank: Drums");
    host.answer ("Crack");

    // An existing name turns the dialog into a confirmation: it stays open with a Replace button,
    // and only the second OK writes.
    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Replace");
    EXPECT_EQ (file.loadFileAsString(), before);

    host.ask.okButton.onClick();
    EXPECT_FALSE (host.ask.isVisible());
    EXPECT_NE (file.loadFileAsString(), before);

    setReal ("s_tune", 0.0f);
    // Loading the replaced file gives -4, the value at the time of Replace.
    ASSERT_TRUE (processor.loadPreset (1, file));
    EXPECT_FLOAT_EQ (real ("s_tune"), -4.0f);
}

TEST_F (Menus, SavingAKit)
{
    processor.kitName = {};
    // Lane -1 stands for the whole kit in savePresetAs.
    host.menus.savePresetAs (-1);
    EXPECT_EQ (host.ask.title, "Save the kit (the whole Klonkar)");
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. Every lane, the effects, the pattern.");
    host.answer ("Night Shift");

    EXPECT_TRUE (KlonkarProcessor::kitFolder().getChildFile ("Night Shift.klkit").existsAsFile());
    EXPECT_EQ (processor.kitName, "Night Shift");

    host.menus.savePresetAs (-1);
    EXPECT_EQ (host.ask.editor.getText(), "Night Shift");
    host.answer ("Night Shift");
    // The same name again asks to replace, as with presets.
    EXPECT_TRUE (host.ask.replacePending);
}

TEST_F (Menus, AFailedSaveSaysSo)
{
    // A file where the kits folder should be: nothing can be written below it.
    ASSERT_TRUE (KlonkarProcessor::kitFolder().create().wasOk());
    // The save fails because the kits path is a plain file; the alert is the only report, and
    // onInfoChanged still fires once.
    host.menus.savePresetAs (-1);
    host.answer ("Lost");

    ASSERT_EQ (host.alerts.size(), 1u);
    const auto& o = host.alerts[0].options;
    EXPECT_EQ (o.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (o.getTitle(), "Klonkar");
    EXPECT_EQ (o.getMessage(), "Could not save \"Lost\".");
    EXPECT_EQ (o.getNumButtons(), 1);
    EXPECT_EQ (o.getButtonText (0), "OK");
    EXPECT_EQ (host.events, juce::StringArray ("info"));
}

TEST_F (Menus, NewBank)
{
    // Lane 1's title names SNARE, and the field opens empty.
    host.menus.newBank (1);
    EXPECT_EQ (host.ask.title, "New SNARE bank");
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. New presets go into this bank.");
    EXPECT_EQ (host.ask.editor.getText(), "");
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Create");

    // Surrounding spaces are trimmed, so the folder is Rooms.
    host.answer (" Rooms ");
    EXPECT_EQ (processor.bankName[1], "Rooms");
    EXPECT_TRUE (KlonkarProcessor::presetFolder (1).getChildFile ("Rooms").isDirectory());

    // An existing folder is simply chosen.
    ASSERT_TRUE (processor.setBank (1, "User"));
    // An existing bank is selected with no alert; each accepted answer raises one info event.
    host.menus.newBank (1);
    host.answer ("Rooms");
    EXPECT_EQ (processor.bankName[1], "Rooms");
    EXPECT_TRUE (host.alerts.empty());
    EXPECT_EQ (host.events, juce::StringArray ("info", "info"));
}

TEST_F (Menus, ABankNamedLikeADotFolderIsRefused)
{
    // Names that trim to a dot folder or start with a dot are refused, and the message quotes the
    // trimmed name: " .. " appears as "..".
    for (auto* name : { ".", "..", ".hidden", " .. ", "..:" })
    {
        host.alerts.clear();
        // Each round starts from bank Kept, so a refused name must leave it unchanged.
        ASSERT_TRUE (processor.setBank (1, "Kept"));

        host.menus.newBank (1);
        host.answer (name);

        ASSERT_EQ (host.alerts.size(), 1u) << name;
        EXPECT_EQ (host.alerts[0].options.getMessage(),
                   "Could not create the bank " + juce::String (name).trim().quoted() + ".");
        EXPECT_EQ (host.alerts[0].options.getTitle(), "Klonkar");
        EXPECT_EQ (processor.bankName[1], "Kept") << name;
    }

    EXPECT_FALSE (KlonkarProcessor::presetFolder (1).getChildFile (".hidden").exists());
}

TEST_F (Menus, ABankThatCannotBeMadeSaysSo)
{
    // With lane 0's preset path a plain file, no bank folder can be made below it, and bankName
    // stays empty, the User bank.
    ASSERT_TRUE (KlonkarProcessor::presetFolder (0).create().wasOk()); // a file, not a folder
    host.menus.newBank (0);
    host.answer ("Drums");

    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0].options.getMessage(), "Could not create the bank \"Drums\".");
    EXPECT_TRUE (processor.bankName[0].isEmpty());
}

TEST_F (Menus, DeleteAsksThenMovesThePresetToTheTrash)
{
    // A fresh machine: no Trash folder yet.
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    // The Trash follows the freedesktop layout under HOME, with files and info folders made on
    // first use.
    ASSERT_FALSE (trash.exists());

    ASSERT_TRUE (processor.savePreset (3, "Gone"));
    const auto file = KlonkarProcessor::presetFolder (3).getChildFile ("Gone.klpreset");

    ContentMenus::PresetList shown;
    ASSERT_TRUE (dump (host.menus.presetMenuItems (3, shown)).contains ("5 Delete \"Gone\"..."));
    host.menus.presetChosen (shown, ContentMenus::deletePresetId);

    ASSERT_EQ (host.alerts.size(), 1u);
    const auto& o = host.alerts[0].options;
    EXPECT_EQ (o.getIconType(), juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (o.getTitle(), "Delete the preset?");
    EXPECT_EQ (o.getMessage(), "\"Gone\" goes to the Trash (you can take it back from there). What is playing now "
                               "stays as it is.");
    EXPECT_EQ (o.getButtonText (0), "Delete");
    EXPECT_EQ (o.getButtonText (1), "Cancel");
    EXPECT_EQ (o.getAssociatedComponent(), &host);

    // done gets the alert's result code, not a button index: 0, as from Cancel, keeps the file; 1,
    // from the first button, Delete, moves it.
    host.alerts[0].done (0);
    EXPECT_TRUE (file.existsAsFile());

    host.alerts[0].done (1);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trash.getChildFile ("files").getChildFile ("Gone.klpreset").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info").isDirectory());
    EXPECT_TRUE (processor.presetFiles (3).isEmpty());
    EXPECT_EQ (processor.presetName[3], "Gone"); // what plays keeps its name
    // A successful delete adds no further alert.
    EXPECT_EQ (host.alerts.size(), 1u);

    host.menus.presetMenuItems (3, shown);
    // With the file gone, the current name matches no file, so Delete is no longer offered.
    EXPECT_FALSE (dump (host.menus.presetMenuItems (3, shown)).contains ("Delete"));
}

TEST_F (Menus, AFailedDeleteSaysSoAndAVanishedFileDoesNothing)
{
    // A file where the Trash folder should be: the move cannot succeed.
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    // A plain file where the Trash folder goes makes the move fail.
    ASSERT_TRUE (trash.create().wasOk());

    const auto file = kit ("Stuck", false);
    processor.kitName = "Stuck";

    ContentMenus::KitList shown;
    ASSERT_TRUE (dump (host.menus.kitMenuItems (shown)).contains ("4 Delete \"Stuck\"..."));
    host.menus.kitChosen (shown, ContentMenus::deleteKitId);
    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0].options.getTitle(), "Delete the kit?");
    host.alerts[0].done (1);

    // The failure gets its own alert, the second, with a warning icon.
    ASSERT_EQ (host.alerts.size(), 2u);
    EXPECT_EQ (host.alerts[1].options.getMessage(), "Could not delete the kit.");
    EXPECT_EQ (host.alerts[1].options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (file.existsAsFile());

    ASSERT_TRUE (file.deleteFile());
    // Delete chosen after the file has vanished asks nothing: no third alert.
    host.menus.kitChosen (shown, ContentMenus::deleteKitId);
    EXPECT_EQ (host.alerts.size(), 2u);
}

TEST_F (Menus, KitMenuListsFactoryThenUserKits)
{
    // Two factory kits and no user kits, so the USER section shows only the placeholder.
    kit ("Broken Clock", true);
    kit ("Acid Rain", true);
    processor.kitName = "Acid Rain";

    ContentMenus::KitList shown;
    EXPECT_EQ (dump (host.menus.kitMenuItems (shown)),
               lines ({ "# FACTORY", "100 Acid Rain *", "101 Broken Clock", "-", "# USER",
                        "-1 No kits of yours yet (off)", "-", "2 Save kit as...", "3 Show the kits folder" }));

    // A user kit of the same name as the current factory one is the only one Delete names.
    kit ("Acid Rain", false);
    kit ("Mine", false);
    processor.kitName = "Acid Rain";
    // Factory and user items share one run of IDs from 100, factory first, so the user's Acid Rain
    // takes 102.
    EXPECT_EQ (dump (host.menus.kitMenuItems (shown)),
               lines ({ "# FACTORY", "100 Acid Rain *", "101 Broken Clock", "-", "# USER", "102 Acid Rain *",
                        "103 Mine", "-", "2 Save kit as...", "4 Delete \"Acid Rain\"...", "3 Show the kits folder" }));

    // presetBase + 1 is Broken Clock; a kit load raises seq before info.
    host.menus.kitChosen (shown, ContentMenus::presetBase + 1);
    EXPECT_EQ (processor.kitName, "Broken Clock");
    EXPECT_EQ (host.events, juce::StringArray ("seq", "info"));

    host.menus.kitChosen (shown, ContentMenus::revealId);
    EXPECT_EQ (host.revealed, juce::StringArray (KlonkarProcessor::kitFolder().getFullPathName()));
}

TEST_F (Menus, AnEmptyKitsFolderHasOnlyTheUserPart)
{
    ContentMenus::KitList shown;
    EXPECT_EQ (dump (host.menus.kitMenuItems (shown)), lines ({ "# USER", "-1 No kits of yours yet (off)", "-",
                                                                "2 Save kit as...", "3 Show the kits folder" }));
    // Stepping with no kits at all does nothing and raises no event.
    host.menus.stepKit (1);
    EXPECT_TRUE (host.events.isEmpty());
}

TEST_F (Menus, KitArrowsWalkTheKitsAndWrap)
{
    kit ("Acid Rain", true);
    kit ("Broken Clock", true);
    kit ("Mine", false);
    // From a name that matches no file, stepping forward starts at the first kit.
    processor.kitName = "Generated Techno"; // names no file

    juce::StringArray walked;
    for (int step : { 1, 1, 1, 1, -1, -1 })
    {
        host.menus.stepKit (step);
        walked.add (processor.kitName);
    }

    // Factory kits come before user kits, and stepping wraps at both ends: Mine forward gives Acid
    // Rain, and Acid Rain back gives Mine.
    EXPECT_EQ (walked.joinIntoString (","), "Acid Rain,Broken Clock,Mine,Acid Rain,Mine,Broken Clock");
    // Each kit step raises two events, seq and info, so six steps give 12.
    EXPECT_EQ (host.events.size(), 12);
    EXPECT_EQ (host.events[0], "seq");
    EXPECT_FLOAT_EQ (real ("bpm"), 100.0f + 12.0f); // "Broken Clock" brought its own tempo

    // From an empty name, a step back lands on the last kit.
    processor.kitName = {};
    host.menus.stepKit (-1);
    EXPECT_EQ (processor.kitName, "Mine");
}

TEST_F (Menus, PresetArrowsWalkTheBankAndWrap)
{
    host.menus.stepPreset (0, 1);
    EXPECT_TRUE (host.events.isEmpty()); // no presets: nothing at all

    for (auto* name : { "C", "A", "B" })
        ASSERT_TRUE (processor.savePreset (0, name));

    // From Init, one step back goes to the last preset; the presets sort A, B, C whatever the
    // order they were saved in.
    processor.presetName[0] = "Init";
    host.menus.stepPreset (0, -1);
    EXPECT_EQ (processor.presetName[0], "C");

    processor.presetName[0] = "Init";
    juce::StringArray walked;
    for (int step : { 1, 1, 1, 1, -1 })
    {
        host.menus.stepPreset (0, step);
        walked.add (processor.presetName[0]);
    }

    EXPECT_EQ (walked.joinIntoString (","), "A,B,C,A,C");
    // One event per step: the single step back plus the five steps here make 6.
    EXPECT_EQ (host.events.size(), 6);
}

// Real menus, alerts and dialogs, left open while their window closes.
class OpenWhenClosing : public Menus
{
protected:
    // A second Host, shown on the desktop, whose showAlert comes from a temporary ContentMenus so
    // that real alert windows appear; the fixture's own host still records.
    void SetUp() override
    {
        Menus::SetUp();
        owner = std::make_unique<Host> (processor);
        owner->menus.showAlert = ContentMenus (processor, *owner, owner->ask).showAlert; // the real alert
        owner->addToDesktop (0);
        owner->setVisible (true);
        owner->toFront (true); // a process in the background has its menus closed
        pumpMessages (100);
    }

    // Counts the modal components of the whole process; each test expects 0 once its window is
    // gone.
    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    std::unique_ptr<Host> owner;
};

TEST_F (OpenWhenClosing, AMenu)
{
    ASSERT_TRUE (processor.savePreset (0, "Kick"));
    // Closed at once: a test window on a shared display may lose the focus, and the framework
    // closes the menus of a process in the background by itself.
    owner->menus.presetMenu (0, &owner->button);
    // An open menu counts as one modal component.
    EXPECT_EQ (modalCount(), 1);

    // Destroying the owner must close its menu; pumpPosted lets the closing messages run.
    owner.reset();
    pumpPosted (3);
    EXPECT_EQ (modalCount(), 0);

    // A fresh Host that is never put on the desktop: its kit menu must close with it too.
    owner = std::make_unique<Host> (processor);
    owner->menus.kitMenu (&owner->button);
    owner.reset();
    pumpPosted (3);
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (OpenWhenClosing, TheDeleteQuestion)
{
    ASSERT_TRUE (processor.savePreset (0, "Kick"));
    const auto file = KlonkarProcessor::presetFolder (0).getChildFile ("Kick.klpreset");

    owner->menus.deleteUserFile (file, "preset");
    pumpUntil ([] { return modalCount() == 1; });
    ASSERT_EQ (modalCount(), 1);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete the preset?");
    EXPECT_EQ (alert->getNumButtons(), 2);

    // The owner goes first, and only then is Delete clicked on the alert still open.
    owner.reset();
    alert->triggerButtonClick ("Delete");
    pumpUntil ([] { return modalCount() == 0; });
    pumpPosted(); // the answer's callback, which would delete

    EXPECT_EQ (modalCount(), 0);
    EXPECT_TRUE (file.existsAsFile()); // the window was gone: nothing happened
}

TEST_F (OpenWhenClosing, TheDeleteQuestionAnsweredWhileOpen)
{
    ASSERT_TRUE (processor.savePreset (0, "Kick"));
    const auto file = KlonkarProcessor::presetFolder (0).getChildFile ("Kick.klpreset");

    owner->menus.deleteUserFile (file, "preset");
    pumpUntil ([] { return modalCount() == 1; });
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);

    alert->triggerButtonClick ("Delete");
    // Waits for the deletion and the info event both, since the answer's callback runs after the
    // click.
    pumpUntil ([&] { return !file.exists() && !owner->events.isEmpty(); });
    pumpPosted();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (modalCount(), 0);
    EXPECT_EQ (owner->events, juce::StringArray ("info"));
}

TEST_F (OpenWhenClosing, TheNameDialog)
{
    // The dialog is showing when its owner is destroyed; pumping messages afterwards must not
    // touch it.
    owner->menus.savePresetAs (2);
    EXPECT_TRUE (owner->ask.isShowing());
    owner.reset();
    pumpMessages (50);
}
