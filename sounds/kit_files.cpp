// Kits: the whole instrument as the state document, written as plain multi-line XML into the kits
// folder and loaded through the same reader as the host's state. Message thread.

#include "plugin/klonkar_processor.h"
#include "sounds/checked_xml.h"
#include "sounds/content_names.h"
#include "sounds/whole_file_write.h"

bool KlonkarProcessor::saveKit (const juce::String& name)
{
    const auto trimmed = name.trim();
    const auto fileName = klonkar::sounds::legalName (trimmed);

    if (fileName.isEmpty() || !kitFolder().createDirectory().wasOk())
        return false;

    // The document names the kit it is saved as.
    juce::String previous;
    {
        const juce::ScopedLock sl (messageLock);
        previous = kitName;
        kitName = trimmed;
    }

    const auto document = writeState();
    const auto text = document != nullptr ? document->toString() : juce::String();

    if (text.isNotEmpty() &&
        klonkar::sounds::writeWholeFile (kitFolder().getChildFile (fileName + ".klkit"), text.toRawUTF8(),
                                         text.getNumBytesAsUTF8(), klonkar::sounds::IfExists::replace))
        return true;

    const juce::ScopedLock sl (messageLock);
    kitName = previous;
    return false;
}

bool KlonkarProcessor::loadKit (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!klonkar::sounds::readWholeFile (file, klonkar::sounds::maxDocumentBytes, bytes))
        return false;

    auto document = klonkar::sounds::parseCheckedXml (bytes.getData(), bytes.getSize());

    // A preset offered as a kit, or any other document, changes nothing.
    if (document == nullptr || !readState (std::move (*document)))
        return false;

    {
        const juce::ScopedLock sl (messageLock);
        if (kitName.isEmpty())
            kitName = file.getFileNameWithoutExtension();
    }

    // The lanes' undo steps belong to the sounds from before the kit.
    clearLaneUndo();

    if (listener)
        listener();

    return true;
}
