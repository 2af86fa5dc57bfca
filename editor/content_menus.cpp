// The preset and kit menus and the previous / next stepping.

#include "editor/content_menus.h"

#include "editor/name_ask.h"
#include "plugin/klonkar_processor.h"
#include "sounds/content_names.h"

namespace
{
bool validLane (int lane)
{
    // Valid lanes run from 0 to numLanes - 1.
    return lane >= 0 && lane < KlonkarProcessor::numLanes;
}

juce::String bankShown (const KlonkarProcessor& processor, int lane)
{
    const auto bank = processor.bankNameOf (lane);
    // A lane with no bank name is shown as the "User" bank.
    return bank.isEmpty() ? juce::String ("User") : bank;
}

// The neighbour of `current` in a list of `count`, wrapping; with no current entry, the last
// one going back and the first going forward.
int neighbour (int current, int count, int step, bool backFromNone)
{
    // The double modulo keeps a negative step inside 0..count-1. With count 5: current 0, step -1
    // gives ((-1 % 5) + 5) % 5 = 4, and current 4, step +1 gives 0.
    if (current >= 0)
        return ((current + step) % count + count) % count;

    // current is -1 when the loaded item is not in the list; stepping back then lands on the last
    // item and stepping forward on the first.
    return backFromNone ? count - 1 : 0;
}
} // namespace

// The default alert and reveal use the framework's async alert window and the system file browser;
// tests may assign other functions after construction.
ContentMenus::ContentMenus (KlonkarProcessor& p, juce::Component& h, NameAsk& n)
    : showAlert ([] (const juce::MessageBoxOptions& options, std::function<void (int)> done)
                 { juce::AlertWindow::showAsync (options, std::move (done)); }),
      reveal ([] (const juce::File& folder) { folder.revealToUser(); }), processor (p), host (h), nameAsk (n)
{
}

ContentMenus::~ContentMenus()
{
    // The framework notices a menu's lost button only at the next mouse move; until then the
    // menu would stay on screen, pointing at nothing.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}

// Searching from the end means that when several files share a name, the last one in the list is
// returned.
juce::File ContentMenus::lastNamed (const juce::Array<juce::File>& files, const juce::String& name)
{
    // No name names no file, not even one called only by its extension.
    if (name.isEmpty())
        return {};

    for (int i = files.size(); --i >= 0;)
        if (files.getReference (i).getFileNameWithoutExtension() == name)
            return files.getReference (i);

    return {};
}

juce::String ContentMenus::presetFileName (int lane) const
{
    // The preset name in legal file-name form, so it can be compared with file names without their
    // extension.
    return klonkar::sounds::legalName (processor.presetNameOf (lane));
}

void ContentMenus::infoChanged()
{
    if (onInfoChanged)
        onInfoChanged();
}

juce::PopupMenu ContentMenus::presetMenuItems (int lane, PresetList& shown) const
{
    // Resets every field first, so an invalid lane leaves an empty list with only the lane set.
    shown = {};
    shown.lane = lane;

    if (!validLane (lane))
        return {};

    shown.banks = processor.banks (lane);
    shown.files = processor.presetFiles (lane);
    // Keeps bank IDs above every preset ID. With 950 presets, the presets take 100..1049 and the
    // banks start at 1050 instead of 1000.
    shown.bankBase = juce::jmax ((int) firstBankBase, presetBase + shown.files.size());

    const auto bank = bankShown (processor, lane);
    const auto current = presetFileName (lane);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Bank: " + bank);

    juce::PopupMenu bankMenu;
    for (int k = 0; k < shown.banks.size(); ++k)
        bankMenu.addItem (shown.bankBase + k, shown.banks[k], true, shown.banks[k] == bank);

    bankMenu.addSeparator();
    bankMenu.addItem (newBankId, "New bank...");
    menu.addSubMenu ("Change bank", bankMenu);

    menu.addSeparator();
    menu.addItem (initId, "Init (every knob at its default)");
    menu.addSeparator();

    // The placeholder gets ID -1 and is disabled, so it can never be chosen.
    if (shown.files.isEmpty())
        menu.addItem (-1, "No presets in this bank yet", false);

    for (int j = 0; j < shown.files.size(); ++j)
    {
        const auto text = shown.files.getReference (j).getFileNameWithoutExtension();
        // Ticks the file whose name matches the current preset; two files with the same name would
        // both be ticked.
        menu.addItem (presetBase + j, text, true, text == current);
    }

    menu.addSeparator();
    menu.addItem (saveId, "Save as... (into " + (bank == "Factory" ? juce::String ("User") : bank) + ")");

    // shown.current stays an empty File when the lane has no preset name, so the Delete item below
    // is left out.
    if (current.isNotEmpty())
        shown.current = lastNamed (shown.files, current);

    // Factory presets cannot be deleted from here, and neither can a name that no longer has a
    // file behind it.
    if (bank != "Factory" && shown.current.existsAsFile())
        menu.addItem (deletePresetId, "Delete " + shown.current.getFileNameWithoutExtension().quoted() + "...");

    menu.addItem (revealId, "Show the bank's folder");
    return menu;
}

void ContentMenus::presetChosen (const PresetList& shown, int id)
{
    const auto lane = shown.lane;

    // ID 0 means the menu was dismissed; nothing changes and infoChanged is not called.
    if (id == 0 || !validLane (lane))
        return;

    // Fixed IDs are tested first. Banks and presets come after, and their ranges cannot overlap,
    // because bankBase is at least presetBase plus the number of files.
    if (id == initId)
        processor.initLane (lane);
    else if (id == saveId)
        savePresetAs (lane);
    else if (id == revealId)
    {
        // Creates the bank's folder first, so a bank that has no files yet can still be revealed.
        const auto folder = processor.bankFolder (lane);
        folder.createDirectory();
        reveal (folder);
    }
    else if (id == newBankId)
        newBank (lane);
    else if (id == deletePresetId)
        deleteUserFile (shown.current, "preset");
    else if (id >= shown.bankBase && id - shown.bankBase < shown.banks.size())
        processor.setBank (lane, shown.banks[id - shown.bankBase]);
    else if (id >= presetBase && id - presetBase < shown.files.size())
        processor.loadPreset (lane, shown.files[id - presetBase]); // a file that fails is passed over

    // Called for every handled ID, including reveal, save and delete, whose changes arrive later
    // through their own callbacks.
    infoChanged();
}

juce::PopupMenu ContentMenus::kitMenuItems (KitList& shown) const
{
    shown = {};
    shown.kits = processor.kitFiles();
    // Kept in legal file-name form, so it can be compared with file names and used to build the
    // user kit path.
    shown.current = klonkar::sounds::legalName (processor.kitNameNow());

    juce::PopupMenu menu;
    bool anyFactory = false, anyUser = false;

    for (const auto& kit : shown.kits)
        (KlonkarProcessor::isFactoryKit (kit) ? anyFactory : anyUser) = true;

    // Each item's ID is presetBase plus its index in the full kit list. Splitting the list into
    // factory and user sections therefore does not break the lookup in kitChosen.
    const auto addKits = [&] (bool factory)
    {
        for (int j = 0; j < shown.kits.size(); ++j)
        {
            const auto& kit = shown.kits.getReference (j);

            if (KlonkarProcessor::isFactoryKit (kit) == factory)
            {
                const auto text = kit.getFileNameWithoutExtension();
                menu.addItem (presetBase + j, text, true, text == shown.current);
            }
        }
    };

    if (anyFactory)
    {
        menu.addSectionHeader ("FACTORY");
        addKits (true);
        menu.addSeparator();
    }

    menu.addSectionHeader ("USER");

    // The USER header always appears; when there are no user kits it gets a disabled placeholder.
    if (!anyUser)
        menu.addItem (-1, "No kits of yours yet", false);

    addKits (false);

    menu.addSeparator();
    menu.addItem (saveId, "Save kit as...");

    // Only ever a user kit file, even while a factory kit of the same name is current.
    if (shown.current.isNotEmpty() &&
        KlonkarProcessor::kitFolder().getChildFile (shown.current + ".klkit").existsAsFile())
        menu.addItem (deleteKitId, "Delete " + shown.current.quoted() + "...");

    menu.addItem (revealId, "Show the kits folder");
    return menu;
}

void ContentMenus::kitChosen (const KitList& shown, int id)
{
    // A dismissed menu (ID 0) matches none of these branches and does nothing.
    if (id == saveId)
        savePresetAs (-1);
    else if (id == revealId)
    {
        const auto folder = KlonkarProcessor::kitFolder();
        folder.createDirectory();
        reveal (folder);
    }
    else if (id == deleteKitId)
        deleteUserFile (KlonkarProcessor::kitFolder().getChildFile (shown.current + ".klkit"), "kit");
    else if (id >= presetBase && id - presetBase < shown.kits.size())
    {
        // Both callbacks run only when the kit loads. A failed load leaves the shown names
        // untouched.
        if (processor.loadKit (shown.kits[id - presetBase]))
        {
            if (onKitLoaded)
                onKitLoaded();

            infoChanged();
        }
    }
}

void ContentMenus::useHostLook (juce::PopupMenu& menu) const
{
    // A menu window takes the framework's default look unless it is given one: without this
    // the lists would ignore the colour theme and the window's menu font.
    menu.setLookAndFeel (&host.getLookAndFeel());
}

void ContentMenus::showMenu (juce::PopupMenu& menu, juce::Component* button,
                             std::function<void (ContentMenus&, int)> chosen)
{
    // Sets the host's look on the menu before it is shown.
    useHostLook (menu);

    // Stays true until the guarded callback runs; if this object goes first, the destructor uses
    // the flag to close the open menu.
    menuShowing = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                        guarded (
                            [chosen] (ContentMenus& self, int id)
                            {
                                // Cleared before chosen runs, so a menu opened from inside chosen
                                // keeps its own flag.
                                self.menuShowing = false;
                                chosen (self, id);
                            }));
}

void ContentMenus::presetMenu (int lane, juce::Component* button)
{
    PresetList shown;
    auto menu = presetMenuItems (lane, shown);
    // The lists are captured by value, so the chosen ID is resolved against what this menu showed.
    showMenu (menu, button, [shown] (ContentMenus& self, int id) { self.presetChosen (shown, id); });
}

void ContentMenus::kitMenu (juce::Component* button)
{
    KitList shown;
    auto menu = kitMenuItems (shown);
    showMenu (menu, button, [shown] (ContentMenus& self, int id) { self.kitChosen (shown, id); });
}

void ContentMenus::stepPreset (int lane, int step)
{
    if (!validLane (lane))
        return;

    const auto files = processor.presetFiles (lane);

    if (files.isEmpty())
        return;

    // indexOf gives -1 when the current name has no file here, and neighbour then chooses an end
    // of the list.
    const auto current = files.indexOf (lastNamed (files, presetFileName (lane)));
    // A step of 0 or less counts as going back when there is no current entry. The load's result
    // is not checked, and the names are refreshed anyway.
    processor.loadPreset (lane, files[neighbour (current, files.size(), step, step <= 0)]);
    infoChanged();
}

void ContentMenus::stepKit (int step)
{
    const auto kits = processor.kitFiles();

    if (kits.isEmpty())
        return;

    // Matched the same way as in kitMenuItems: by the legal file-name form of the kit name, last
    // match winning.
    const auto current = kits.indexOf (lastNamed (kits, klonkar::sounds::legalName (processor.kitNameNow())));

    // step < 1 here is the same test as step <= 0 in stepPreset.
    if (processor.loadKit (kits[neighbour (current, kits.size(), step, step < 1)]))
    {
        if (onKitLoaded)
            onKitLoaded();

        infoChanged();
    }
}
