#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KlonkarProcessor;
class NameAsk;

// The window's lane preset menus, the kit menu, the previous / next stepping, and the dialogs
// behind them (new bank, save as, delete). It works on the processor's content folder and asks
// for names through the window's NameAsk. Menus and alerts are asynchronous: every callback
// checks that this object and its host component still exist, and does nothing otherwise.
// Message thread only.
class ContentMenus
{
public:
    // `host` is the component the menus serve (the main panel): alerts are attached to it.
    // A menu still open when this goes (the window closed under it) is closed with it.
    ContentMenus (KlonkarProcessor&, juce::Component& host, NameAsk&);
    ~ContentMenus();

    // After anything that may change the names the window shows.
    std::function<void()> onInfoChanged;

    // After a kit has loaded, before onInfoChanged: the pattern changed with it.
    std::function<void()> onKitLoaded;

    // How an alert is shown and a folder revealed; tests replace them to answer for the user.
    std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)> showAlert;
    std::function<void (const juce::File&)> reveal;

    // Fixed menu item IDs. Presets take presetBase + their index; the banks of the sub-menu
    // take the IDs after the last preset's, from 1000 on, so the two never meet.
    enum : int
    {
        initId = 1,
        saveId = 2,
        revealId = 3,
        newBankId = 4,
        deletePresetId = 5,
        deleteKitId = 4,
        presetBase = 100,
        firstBankBase = 1000
    };

    // What a menu showed: a chosen ID always refers to these lists, even when the folder
    // changed while the menu was open.
    struct PresetList
    {
        int lane = 0;
        juce::StringArray banks;
        juce::Array<juce::File> files;
        juce::File current; // the lane's preset file, or none
        int bankBase = firstBankBase;
    };

    struct KitList
    {
        juce::Array<juce::File> kits;
        juce::String current; // the file-name form of the kit name
    };

    juce::PopupMenu presetMenuItems (int lane, PresetList& shown) const;
    void presetChosen (const PresetList& shown, int id);
    juce::PopupMenu kitMenuItems (KitList& shown) const;
    void kitChosen (const KitList& shown, int id);

    // Builds the menu and shows it attached to `button`.
    void presetMenu (int lane, juce::Component* button);
    void kitMenu (juce::Component* button);

    // Loads the neighbouring preset or kit; step is -1 or +1, wrapping at both ends.
    void stepPreset (int lane, int step);
    void stepKit (int step);

    void newBank (int lane);

    // Asks for a name and saves the lane's preset; lane -1 saves a kit.
    void savePresetAs (int lane);

    // Asks first, then moves the file to the Trash; what is "preset" or "kit".
    void deleteUserFile (const juce::File& file, const juce::String& what);

    // The file's move to the system Trash, making the user's Trash folders first where the
    // framework needs them and they are missing. True when the file is gone.
    static bool moveToTrash (const juce::File& file);

    // The last file of the list whose name without extension is `name`, or none.
    static juce::File lastNamed (const juce::Array<juce::File>& files, const juce::String& name);

private:
    void useHostLook (juce::PopupMenu& menu) const;

    // Shows the menu in the host's look, attached to `button`; `chosen` gets the item's ID (0
    // when the menu was dismissed) while this object and its host still exist.
    void showMenu (juce::PopupMenu& menu, juce::Component* button, std::function<void (ContentMenus&, int)> chosen);
    void warn (const juce::String& text);
    void infoChanged();
    juce::String presetFileName (int lane) const;

    // Wraps a callback so that it runs only while this object and its host still exist; the
    // wrapped function gets this object first.
    template <typename Fn> auto guarded (Fn fn)
    {
        return [self = juce::WeakReference<ContentMenus> (this),
                owner = juce::Component::SafePointer<juce::Component> (&host), fn] (auto&&... args)
        {
            if (self != nullptr && owner != nullptr)
                fn (*self, args...);
        };
    }

    KlonkarProcessor& processor;
    juce::Component& host;
    NameAsk& nameAsk;
    bool menuShowing = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ContentMenus)
    JUCE_DECLARE_NON_COPYABLE (ContentMenus)
};
