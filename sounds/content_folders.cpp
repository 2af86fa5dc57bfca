/*
 * Locates the processor's preset, bank and kit folders and reads back each lane's current preset,
 * bank and kit names. All folders hang off one root in the user's application-data directory: a
 * folder per lane named by laneName, bank sub-folders inside it, and KITS beside the lane folders
 * with a Factory sub-folder. The name reads and writes here hold messageLock.
 */
#include "plugin/klonkar_processor.h"

#include "sounds/content_names.h"
#include "sounds/whole_file_write.h"

#include <algorithm>

namespace
{
bool validLane (int lane)
{
    return lane >= 0 && lane < KlonkarProcessor::numLanes;
}

juce::File contentRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("TORVU AUDIO")
        .getChildFile ("Klonkar")
        .getChildFile ("Presets");
}

juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& pattern)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
    klonkar::sounds::sortForListing (files);
    return files;
}
} // namespace

juce::String KlonkarProcessor::laneName (int lane)
{
    static const char* const names[]{ "BODY", "SNARE", "MACHINE", "METAL", "HIHAT" };
    // Clamped rather than checked: -1 gives "BODY", and any lane at numLanes or above gives the
    // last lane's name.
    return names[std::clamp (lane, 0, numLanes - 1)];
}

juce::File KlonkarProcessor::presetFolder (int lane)
{
    return contentRoot().getChildFile (laneName (lane));
}

juce::File KlonkarProcessor::bankFolder (int lane) const
{
    if (!validLane (lane))
        return {};

    // A bank name from a state or kit may name no real sub-folder ("..", a path): the lane's own folder then.
    const auto bank = bankNameOf (lane);
    return klonkar::sounds::isPlainFolderName (bank) ? presetFolder (lane).getChildFile (bank) : presetFolder (lane);
}

juce::String KlonkarProcessor::presetNameOf (int lane) const
{
    const juce::ScopedLock sl (messageLock);
    return validLane (lane) ? presetName[(size_t) lane] : juce::String();
}

juce::String KlonkarProcessor::bankNameOf (int lane) const
{
    const juce::ScopedLock sl (messageLock);
    return validLane (lane) ? bankName[(size_t) lane] : juce::String();
}

juce::String KlonkarProcessor::kitNameNow() const
{
    const juce::ScopedLock sl (messageLock);
    return kitName;
}

juce::Array<juce::File> KlonkarProcessor::presetFiles (int lane) const
{
    if (!validLane (lane))
        return {};

    return listFiles (bankFolder (lane), "*.klpreset");
}

juce::StringArray KlonkarProcessor::banks (int lane) const
{
    // Not recursive, so only folders directly in the lane folder are listed, each after "User",
    // which setBank stores as an empty bank name.
    auto folders = presetFolder (lane).findChildFiles (juce::File::findDirectories, false, "*");
    klonkar::sounds::sortForListing (folders);

    juce::StringArray names{ "User" };

    for (const auto& folder : folders)
        names.add (folder.getFileName());

    return names;
}

bool KlonkarProcessor::setBank (int lane, const juce::String& name)
{
    if (!validLane (lane))
        return false;

    const auto bank = klonkar::sounds::legalName (name);

    // Empty or "User" clears the bank and creates no folder.
    if (bank.isEmpty() || bank == "User")
    {
        const juce::ScopedLock sl (messageLock);
        bankName[(size_t) lane] = {};
        return true;
    }

    // The folder is made before the name is stored, so a failure keeps the previous bank; the lock
    // covers only the assignment.
    if (!klonkar::sounds::makeFolder (presetFolder (lane).getChildFile (bank)))
        return false;

    const juce::ScopedLock sl (messageLock);
    bankName[(size_t) lane] = bank;
    return true;
}

juce::File KlonkarProcessor::kitFolder()
{
    // The parent of a lane folder is the content root, so KITS sits beside the lane folders.
    return presetFolder (0).getParentDirectory().getChildFile ("KITS");
}

juce::Array<juce::File> KlonkarProcessor::kitFiles() const
{
    // Factory kits come first; the user listing is not recursive, so it does not repeat them.
    auto kits = listFiles (kitFolder().getChildFile ("Factory"), "*.klkit");
    kits.addArray (listFiles (kitFolder(), "*.klkit"));
    return kits;
}

bool KlonkarProcessor::isFactoryKit (const juce::File& file)
{
    // Only the direct parent counts: a kit in a folder below Factory is not a factory kit.
    return file.getParentDirectory() == kitFolder().getChildFile ("Factory");
}
