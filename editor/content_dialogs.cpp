// The dialogs behind the preset and kit menus: a new bank, saving under a name, deleting a file.

#include "editor/content_menus.h"

#include "editor/name_ask.h"
#include "plugin/klonkar_processor.h"
#include "sounds/content_names.h"

void ContentMenus::warn (const juce::String& text)
{
    // A single OK button and a null callback: the alert only informs, and nothing runs when it
    // closes.
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::WarningIcon)
                   .withTitle ("Klonkar")
                   .withMessage (text)
                   .withButton ("OK")
                   .withAssociatedComponent (&host),
               nullptr);
}

void ContentMenus::newBank (int lane)
{
    // An out-of-range lane returns before any dialog opens.
    if (lane < 0 || lane >= KlonkarProcessor::numLanes)
        return;

    // No starting text and no exists-check; the name goes to the guarded callback, which runs only
    // while this object and the host still exist.
    nameAsk.ask ("New " + KlonkarProcessor::laneName (lane) + " bank",
                 "Type a name, press Enter. New presets go into this bank.", {}, "Create", nullptr,
                 guarded (
                     [lane] (ContentMenus& self, const juce::String& name)
                     {
                         // A name that cleans up to ".", ".." or a hidden folder would be the lane
                         // folder, its parent, or a bank that never lists: no bank of that name.
                         const auto cleaned = juce::File::createLegalFileName (name.trim());

                         // The cleaned form is used only for this check; setBank gets the name as
                         // typed. A name such as ".x" is refused here, without calling setBank.
                         if (cleaned.startsWithChar ('.') || !self.processor.setBank (lane, name))
                             self.warn ("Could not create the bank " + name.quoted() + ".");

                         // Runs on success and on failure alike, so the shown names are refreshed
                         // either way.
                         self.infoChanged();
                     }));
}

void ContentMenus::savePresetAs (int lane)
{
    // Lane -1 selects the kit path; every other out-of-range lane returns before the dialog.
    const bool kit = lane == -1;

    if (!kit && (lane < 0 || lane >= KlonkarProcessor::numLanes))
        return;

    const auto current = kit ? processor.kitNameNow() : processor.presetNameOf (lane);
    const auto bank = kit ? juce::String() : processor.bankNameOf (lane);
    // Factory is never a save target. The bank label below shows "User" for the factory bank or an
    // empty bank, and the callback switches the bank to "User" before saving.
    const bool factory = !kit && bank == "Factory";

    const auto title = kit ? juce::String ("Save the kit (the whole Klonkar)")
                           : "Save the " + KlonkarProcessor::laneName (lane) + " sound";
    const auto hint =
        kit ? juce::String ("Type a name, press Enter. Every lane, the effects, the pattern.")
            : "Type a name, press Enter. Bank: " + (factory || bank.isEmpty() ? juce::String ("User") : bank);
    // "Init" and an empty name both start the field empty, so the user types a fresh name instead
    // of saving over a placeholder.
    const auto initial = current.isEmpty() || current == "Init" ? juce::String() : current;

    // Saving from the factory bank writes into the lane's own folder.
    const auto folder = kit       ? KlonkarProcessor::kitFolder()
                        : factory ? KlonkarProcessor::presetFolder (lane)
                                  : processor.bankFolder (lane);
    // Together with folder, decides which file the exists check probes.
    const auto extension = kit ? ".klkit" : ".klpreset";

    // Captures folder and extension by value, so the check stays valid after this method returns.
    // A name whose legal form is empty never counts as existing.
    auto exists = [folder, extension] (const juce::String& name)
    {
        const auto fileName = klonkar::sounds::legalName (name);
        return fileName.isNotEmpty() && folder.getChildFile (fileName + extension).exists();
    };

    nameAsk.ask (title, hint, initial, "Save", exists,
                 guarded (
                     [lane, kit, factory] (ContentMenus& self, const juce::String& name)
                     {
                         // Switches the bank before saving, so a factory preset is saved into the
                         // user folder rather than the factory bank.
                         if (factory)
                             self.processor.setBank (lane, "User");

                         const bool saved =
                             kit ? self.processor.saveKit (name) : self.processor.savePreset (lane, name);

                         if (!saved)
                             self.warn ("Could not save " + name.quoted() + ".");

                         self.infoChanged();
                     }));
}

void ContentMenus::deleteUserFile (const juce::File& file, const juce::String& what)
{
    // Only an existing plain file gets the question; a folder or a vanished file is passed over
    // silently.
    if (!file.existsAsFile())
        return;

    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::QuestionIcon)
                   .withTitle ("Delete the " + what + "?")
                   .withMessage (file.getFileNameWithoutExtension().quoted() +
                                 " goes to the Trash (you can take it back from there). What is playing now "
                                 "stays as it is.")
                   .withButton ("Delete")
                   .withButton ("Cancel")
                   .withAssociatedComponent (&host),
               guarded (
                   [file, what] (ContentMenus& self, int result)
                   {
                       // Result 1 is the first button, Delete; Cancel or closing the alert gives
                       // another value and leaves the file alone.
                       if (result != 1)
                           return;

                       // A failed move keeps the file and shows a warning; the names are refreshed
                       // either way.
                       if (!moveToTrash (file))
                           self.warn ("Could not delete the " + what + ".");

                       self.infoChanged();
                   }));
}

bool ContentMenus::moveToTrash (const juce::File& file)
{
    // Success is judged by the file being gone, not by the call's result alone.
    if (file.moveToTrash() && !file.exists())
        return true;

#if JUCE_LINUX || JUCE_BSD
    // The framework's move on these systems needs the user's Trash folder to be there already,
    // which a fresh or headless machine may not have yet: make it, then try once more.
    const juce::File trash ("~/.local/share/Trash");

    // Both Trash subfolders must be created or already exist before the single retry; otherwise
    // the move counts as failed.
    if (trash.getChildFile ("files").createDirectory().wasOk() && trash.getChildFile ("info").createDirectory().wasOk())
        return file.moveToTrash() && !file.exists();
#endif

    return false;
}
